/*
 * Runs the probing of a batch on up to four threads. Each thread takes the next unclaimed index
 * under mutex_ and opens that file outside the lock, with a probe of its own. It writes the
 * outcome back at the same index, so the results keep the order the files were given in.
 */
#include "probe/probe_batch.h"

#include <algorithm>
#include <exception>

#include "probe/av_probe.h"

namespace tavo {

namespace {
constexpr size_t kThreads = 4;
}  // namespace

TProbeBatch::TProbeBatch(std::vector<std::string> files, std::function<void()> onDone)
    : onDone_(std::move(onDone)), left_(files.size()) {
  for (std::string& f : files) results_.push_back(TProbedFile{std::move(f)});
  if (results_.empty()) {
    // An empty list is done at once, on the constructor's thread, and no threads are started.
    if (onDone_) onDone_();
    return;
  }
  for (size_t i = 0; i < std::min(kThreads, results_.size()); ++i) threads_.emplace_back([this] { Work(); });
}

TProbeBatch::~TProbeBatch() {
  Cancel();
  for (std::thread& t : threads_) t.join();
}

std::vector<TProbedFile> TProbeBatch::Results() const {
  std::lock_guard lock(mutex_);
  return results_;
}

void TProbeBatch::Work() {
  for (;;) {
    size_t index;
    std::string name;
    {
      std::lock_guard lock(mutex_);
      if (next_ >= results_.size()) return;
      index = next_++;
      name = results_[index].FileName;
    }
    TProbedFile found{name};
    if (cancelled_) {
      found.Error = "not looked at";
    } else {
      TAVProbe probe;
      // The probe checks this to give up an open that is waiting for data.
      probe.SetInterrupt([this] { return cancelled_.load(); });
      try {
        found.Opened = probe.LoadFile(name);
        if (found.Opened) {
          TFileStreamInfo info;
          probe.GetFileStreamInfo(info);
          found.Duration = info.Duration;
        } else {
          found.Error = probe.LastErrMsg();
        }
      } catch (const std::exception& e) {
        found.Error = e.what();
      }
    }
    {
      std::lock_guard lock(mutex_);
      results_[index] = std::move(found);
    }
    // The atomic decrement lets exactly one thread see zero, so onDone runs once.
    if (--left_ == 0 && onDone_) onDone_();
  }
}

}  // namespace tavo
