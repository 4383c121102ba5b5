#pragma once
// A converted file is written under a partial name beside its final name and
// takes the final name only once it is whole, so that a kill, a crash or a
// power cut never leaves a broken file under a name that looks finished.
//
// The partial name is the final name plus ".partial" (players and file
// managers take it for no media file). The claim is the partial file itself,
// created exclusively; a marker recorded with it (see partial_markers.h) lets
// a later run prove the file was this program's when its run died with it.
#include <sys/types.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace tavo {

inline constexpr std::string_view kPartialSuffix = ".partial";

// The partial name of a final name: same folder, ".partial" appended (a
// name too long for that keeps its start and gets a hash instead).
std::string PartialNameFor(const std::string& finalName);
bool IsPartialName(std::string_view name);

// Names a finished file may take, tried in turn from k = 0; an empty name
// ends the choices.
using TNameChoices = std::function<std::string(int k)>;

class TPartialOutput {
 public:
  TPartialOutput(const TPartialOutput&) = delete;
  TPartialOutput& operator=(const TPartialOutput&) = delete;
  ~TPartialOutput();  // abandons the file unless it was published

  // The first choice whose final name and partial name are both free,
  // claimed by creating its partial file. A finished file never replaces
  // anything: Publish moves on to the next free choice if the name was taken
  // meanwhile. Null with the reason in error.
  static std::unique_ptr<TPartialOutput> Claim(TNameChoices names, std::string& error);
  // A name given by the user, whatever is there now replaced only when the
  // new file is whole (the command line's output names).
  static std::unique_ptr<TPartialOutput> ClaimReplacing(const std::string& finalName, std::string& error);

  const std::string& FinalName() const { return final_; }
  const std::string& PartialName() const { return partial_; }
  int Descriptor() const { return fd_; }  // the partial file, open for writing
  dev_t Device() const { return device_; }
  ino_t Inode() const { return inode_; }
  bool Published() const { return published_; }

  // The whole file to disk, then its final name (FinalName() tells which, it
  // may have moved on to a later choice). False with the reason; the partial
  // file then stays for Abandon.
  bool Publish(std::string& error);
  // Removes the partial file when it is still the one made here, and its marker.
  void Abandon();

 private:
  TPartialOutput() = default;
  bool Open(const std::string& finalName, const std::string& partialName, std::string& error);
  void Close();

  TNameChoices names_;  // empty: the final name is replaced
  int choice_ = 0;      // the choice claimed
  std::string final_;
  std::string partial_;
  std::string marker_;  // the marker file, empty when none could be written
  int fd_ = -1;
  dev_t device_ = 0;
  ino_t inode_ = 0;
  bool published_ = false;
};

}  // namespace tavo
