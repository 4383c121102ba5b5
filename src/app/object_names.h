#pragma once
// Gives window controls their documented names, by which tests and other
// windows find them.
#include <QWidget>
#include <initializer_list>
#include <utility>

namespace tavo {

inline void NameControls(std::initializer_list<std::pair<QWidget*, const char*>> controls) {
  for (const auto& [control, name] : controls) control->setObjectName(name);
}

}  // namespace tavo
