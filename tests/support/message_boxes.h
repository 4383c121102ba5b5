#pragma once
// Answers the message boxes a window test provokes: each modal QMessageBox
// that opens is recorded (caption and text) and closed with its first button.
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <vector>

namespace tavo::test {

struct TShownMessage {
  QString Caption;
  QString Text;
  QMessageBox::Icon Icon;
};

class TMessageBoxAnswerer {
 public:
  TMessageBoxAnswerer() {
    FTimer.setInterval(5);
    QObject::connect(&FTimer, &QTimer::timeout, [this] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (!box || !box->isVisible()) return;
      Shown.push_back({box->windowTitle(), box->text(), box->icon()});
      box->buttons().isEmpty() ? box->reject() : box->buttons().first()->click();
    });
    FTimer.start();
  }
  QStringList Texts() const {
    QStringList texts;
    for (const TShownMessage& m : Shown) texts << m.Text;
    return texts;
  }

  std::vector<TShownMessage> Shown;

 private:
  QTimer FTimer;
};

}  // namespace tavo::test
