#pragma once
// Answers the next modal window of a given type (a message box, a chooser)
// from the event loop it runs, so window tests can drive code that blocks in
// exec().
#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <functional>

namespace tavo::test {

template <class TWindow>
class TModalAnswer {
 public:
  explicit TModalAnswer(std::function<void(TWindow&)> action) : FAction(std::move(action)) {
    QObject::connect(&FTimer, &QTimer::timeout, [this] {
      auto* window = qobject_cast<TWindow*>(QApplication::activeModalWidget());
      if (!window || !window->isVisible()) return;
      FTimer.stop();
      ++FCount;
      FAction(*window);
    });
    FTimer.start(10);
  }
  TModalAnswer(const TModalAnswer&) = delete;
  TModalAnswer& operator=(const TModalAnswer&) = delete;

  int Count() const { return FCount; }
  // Answers the next one too.
  void Rearm() { FTimer.start(10); }

 private:
  std::function<void(TWindow&)> FAction;
  QTimer FTimer;
  int FCount = 0;
};

// What a message box showed.
struct TShownMessage {
  QString Title;
  QString Text;
  QMessageBox::Icon Icon = QMessageBox::NoIcon;
};

// Records every message box and closes it with its default button.
class TMessageRecorder {
 public:
  TMessageRecorder()
      : FAnswer([this](QMessageBox& box) {
          Messages.push_back({box.windowTitle(), box.text(), box.icon()});
          box.done(QMessageBox::Ok);
          FAnswer.Rearm();
        }) {}
  std::vector<TShownMessage> Messages;

 private:
  TModalAnswer<QMessageBox> FAnswer;
};

}  // namespace tavo::test
