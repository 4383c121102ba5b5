#pragma once
// Answers the core's questions with a fixed answer and remembers what was asked.
#include <string>
#include <vector>

#include "media/prompt.h"

class TPromptRecorder : public tavo::IPrompt {
 public:
  explicit TPromptRecorder(bool answer = true) : answer_(answer) {}
  void Warning(const std::string& caption, const std::string& text) override { Shown.push_back(caption + ": " + text); }
  bool Question(const std::string& caption, const std::string& text) override {
    Shown.push_back(caption + "? " + text);
    return answer_;
  }
  std::vector<std::string> Shown;

 private:
  bool answer_;
};
