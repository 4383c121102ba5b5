#pragma once
// The core's questions and warnings as message boxes.
#include <QString>

#include "media/prompt.h"

class QWidget;

namespace tavo {

class TMessagePrompt : public IPrompt {
 public:
  explicit TMessagePrompt(QWidget* parent = nullptr) : parent_(parent) {}
  void Warning(const std::string& caption, const std::string& text) override;
  bool Question(const std::string& caption, const std::string& text) override;

 private:
  QWidget* parent_;
};

}  // namespace tavo
