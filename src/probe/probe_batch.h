#pragma once
// Files looked at off the caller's thread, a few at a time, each by a probe of
// its own and without the codec lock: a source that is slow to open, or
// stalls, holds up only itself, and the caller's thread (the window's) stays
// free meanwhile.
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tavo {

struct TProbedFile {
  std::string FileName;
  bool Opened = false;    // a media file the libraries could open
  std::string Error;      // why not
  int64_t Duration = -1;  // microseconds, -1 when unknown
};

class TProbeBatch {
 public:
  // onDone is called once, on one of the batch's threads, when every file
  // has been looked at (or given up on after Cancel).
  TProbeBatch(std::vector<std::string> files, std::function<void()> onDone);
  ~TProbeBatch();  // cancels what is left and waits for the threads
  TProbeBatch(const TProbeBatch&) = delete;
  TProbeBatch& operator=(const TProbeBatch&) = delete;

  // Files still being opened give up (a pipe waiting for data); files not
  // yet begun are not looked at.
  void Cancel() { cancelled_ = true; }
  bool Done() const { return left_.load() == 0; }
  // In the order given; complete once Done.
  std::vector<TProbedFile> Results() const;

 private:
  void Work();

  std::function<void()> onDone_;
  mutable std::mutex mutex_;
  std::vector<TProbedFile> results_;  // under mutex_
  size_t next_ = 0;                   // under mutex_
  std::atomic<size_t> left_;
  std::atomic<bool> cancelled_{false};
  std::vector<std::thread> threads_;
};

}  // namespace tavo
