#pragma once
// One running program owns a kept list: a lock file beside it, held locked
// by its owner for as long as it runs and naming the owner's process. A
// second program started on the same settings does not own the list: it must
// leave the list's rows and their files alone. A lock whose owner has gone
// (killed, crashed, the computer switched off) is taken over.
#include <sys/types.h>

#include <string>

namespace tavo {

class TKeptListLock {
 public:
  // Tries to take the lock of the list kept in keptListFile.
  explicit TKeptListLock(const std::string& keptListFile);
  ~TKeptListLock();  // gives the lock back
  TKeptListLock(const TKeptListLock&) = delete;
  TKeptListLock& operator=(const TKeptListLock&) = delete;

  bool Owned() const { return owned_; }
  // Not owned: the process that owns the list (0 when it cannot be told),
  // and why the lock could not be taken when no process holds it.
  pid_t Owner() const { return owner_; }
  const std::string& Problem() const { return problem_; }
  const std::string& FileName() const { return fileName_; }

 private:
  std::string fileName_;
  int fd_ = -1;
  bool owned_ = false;
  pid_t owner_ = 0;
  std::string problem_;
};

}  // namespace tavo
