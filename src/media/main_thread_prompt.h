#pragma once
// A prompt for workers: each warning or question is put to the user on the
// main thread (where message boxes live), the worker waiting for the answer.
#include "media/main_thread.h"
#include "media/prompt.h"

namespace tavo {

class TMainThreadPrompt : public IPrompt {
 public:
  explicit TMainThreadPrompt(IPrompt& prompt) : prompt_(prompt) {}
  void Warning(const std::string& caption, const std::string& text) override {
    RunInMainThread([&] { prompt_.Warning(caption, text); });
  }
  bool Question(const std::string& caption, const std::string& text) override {
    bool answer = false;
    RunInMainThread([&] { answer = prompt_.Question(caption, text); });
    return answer;
  }

 private:
  IPrompt& prompt_;
};

}  // namespace tavo
