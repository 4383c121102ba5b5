// Outputs written under a partial name: claiming, naming the whole file
// without replacing anything, giving up, and the clean-up a later run does
// after a killed one, which removes only what it can prove was ours.
#include "media/partial_output.h"

#include <gtest/gtest.h>
#include <limits.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "media/partial_markers.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;
using namespace tavo;

namespace {

class PartialOutput : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(out);
    setenv("XDG_STATE_HOME", (dir / "state").c_str(), 1);
  }
  void TearDown() override { unsetenv("XDG_STATE_HOME"); }

  // clip_(new).mp4, clip_(new_1).mp4, ... in the output folder.
  TNameChoices Names() const {
    return [o = out](int k) {
      return o + (k == 0 ? "/clip_(new).mp4" : "/clip_(new_" + std::to_string(k) + ").mp4");
    };
  }
  static void Write(const TPartialOutput& p, const std::string& bytes) {
    ASSERT_EQ(::pwrite(p.Descriptor(), bytes.data(), bytes.size(), 0), ssize_t(bytes.size()));
  }
  size_t Markers() const {
    const std::string markers = PartialMarkerDir();
    if (!fs::exists(markers)) return 0;
    return size_t(std::distance(fs::directory_iterator(markers), fs::directory_iterator()));
  }
  // A marker as a writer that has died leaves it (another boot's).
  void DeadWritersMarker(const std::string& partial) {
    struct stat st {};
    ASSERT_EQ(::lstat(partial.c_str(), &st), 0);
    const std::string marker = WritePartialMarker(partial, st.st_dev, st.st_ino);
    ASSERT_FALSE(marker.empty());
    std::string text = ReadBytes(marker);
    const size_t boot = text.find("boot=");
    text.replace(boot + 5, text.find('\n', boot) - boot - 5, "00000000-another-boot");
    WriteBytes(marker, text);
  }

  TTempDir dir;
  std::string out = dir / "out";
};

}  // namespace

TEST_F(PartialOutput, AClaimIsAPartialFileAndTheWholeFileTakesTheFirstFreeName) {
  WriteBytes(out + "/clip_(new).mp4", "an older conversion");
  std::string error;
  auto first = TPartialOutput::Claim(Names(), error);
  ASSERT_TRUE(first) << error;
  EXPECT_EQ(first->FinalName(), out + "/clip_(new_1).mp4");
  EXPECT_EQ(first->PartialName(), out + "/clip_(new_1).mp4.partial");
  EXPECT_TRUE(fs::is_regular_file(first->PartialName()));
  EXPECT_FALSE(fs::exists(first->FinalName()));
  EXPECT_EQ(Markers(), 1u);
  // A second claim sees the first one's partial file and moves on.
  auto second = TPartialOutput::Claim(Names(), error);
  ASSERT_TRUE(second) << error;
  EXPECT_EQ(second->FinalName(), out + "/clip_(new_2).mp4");

  Write(*first, "whole conversion");
  // The name was taken meanwhile (another program, by hand): never replaced,
  // and a later name another run has claimed is passed over too.
  WriteBytes(out + "/clip_(new_1).mp4", "made meanwhile");
  ASSERT_TRUE(first->Publish(error)) << error;
  EXPECT_EQ(first->FinalName(), out + "/clip_(new_3).mp4");
  EXPECT_EQ(ReadBytes(out + "/clip_(new_3).mp4"), "whole conversion");
  EXPECT_EQ(ReadBytes(out + "/clip_(new_1).mp4"), "made meanwhile");
  EXPECT_EQ(ReadBytes(out + "/clip_(new).mp4"), "an older conversion");
  EXPECT_FALSE(fs::exists(out + "/clip_(new_1).mp4.partial"));

  // One given up on leaves nothing, marker included.
  second->Abandon();
  EXPECT_FALSE(fs::exists(out + "/clip_(new_2).mp4.partial"));
  EXPECT_FALSE(fs::exists(out + "/clip_(new_2).mp4"));
  EXPECT_EQ(Markers(), 0u);
}

TEST_F(PartialOutput, AReplacingClaimKeepsTheOldFileUntilTheNewOneIsWhole) {
  const std::string name = out + "/given.mp4";
  WriteBytes(name, "the old file");
  WriteBytes(name + ".partial", "someone else's file of that name");
  std::string error;
  {
    auto claim = TPartialOutput::ClaimReplacing(name, error);
    ASSERT_TRUE(claim) << error;
    EXPECT_EQ(claim->PartialName(), out + "/given.mp4.1.partial");
    Write(*claim, "half");
    EXPECT_EQ(ReadBytes(name), "the old file");
  }  // dropped unfinished
  EXPECT_EQ(ReadBytes(name), "the old file");
  EXPECT_FALSE(fs::exists(out + "/given.mp4.1.partial"));
  auto claim = TPartialOutput::ClaimReplacing(name, error);
  ASSERT_TRUE(claim) << error;
  Write(*claim, "the new file");
  ASSERT_TRUE(claim->Publish(error)) << error;
  EXPECT_EQ(ReadBytes(name), "the new file");
  EXPECT_EQ(ReadBytes(name + ".partial"), "someone else's file of that name");
}

TEST_F(PartialOutput, GivingUpRemovesOnlyTheFileItMade) {
  std::string error;
  auto claim = TPartialOutput::Claim(Names(), error);
  ASSERT_TRUE(claim) << error;
  // Swapped for another file while it was written: that one stays, and the
  // swapped-in file is never given the final name.
  const std::string partial = claim->PartialName();
  WriteBytes(out + "/theirs", "not ours");
  fs::rename(out + "/theirs", partial);
  EXPECT_FALSE(claim->Publish(error));
  EXPECT_NE(error.find("moved or replaced"), std::string::npos) << error;
  claim->Abandon();
  EXPECT_EQ(ReadBytes(partial), "not ours");
  EXPECT_FALSE(fs::exists(out + "/clip_(new).mp4"));
}

TEST_F(PartialOutput, ALaterRunRemovesOnlyPartialFilesProvedOursWhoseWriterIsGone) {
  // Proved ours, writer gone: removed.
  WriteBytes(out + "/dead.mp4.partial", "left by a killed run");
  DeadWritersMarker(out + "/dead.mp4.partial");
  // Its writer still runs (this process): another run's file, left alone.
  WriteBytes(out + "/running.mp4.partial", "being written");
  struct stat st {};
  ASSERT_EQ(::lstat((out + "/running.mp4.partial").c_str(), &st), 0);
  ASSERT_FALSE(WritePartialMarker(out + "/running.mp4.partial", st.st_dev, st.st_ino).empty());
  // A partial name with no marker: nothing proves it ours.
  WriteBytes(out + "/stranger.mp4.partial", "someone else's");
  // Marked, but the file there now is another one (the name reused).
  WriteBytes(out + "/reused.mp4.partial", "ours once");
  DeadWritersMarker(out + "/reused.mp4.partial");
  WriteBytes(out + "/theirs", "someone else's now");
  fs::rename(out + "/theirs", out + "/reused.mp4.partial");
  // Marked, but a second name for a file of someone else's.
  WriteBytes(dir / "precious.txt", "unrelated");
  fs::create_hard_link(dir / "precious.txt", out + "/linked.mp4.partial");
  DeadWritersMarker(out + "/linked.mp4.partial");
  // Marked, but not a partial name.
  WriteBytes(out + "/video.mp4", "a finished video");
  DeadWritersMarker(out + "/video.mp4");
  // Marked and dead, in another folder: not this run's to clean.
  fs::create_directories(dir / "other");
  WriteBytes(dir / "other/elsewhere.mp4.partial", "another folder");
  DeadWritersMarker(dir / "other/elsewhere.mp4.partial");
  // A symbolic link of that name.
  fs::create_symlink(dir / "precious.txt", out + "/symlink.mp4.partial");
  DeadWritersMarker(out + "/symlink.mp4.partial");

  const auto removed = SweepAbandonedPartials(out);
  ASSERT_EQ(removed.size(), 1u);
  EXPECT_EQ(removed[0], out + "/dead.mp4.partial");
  EXPECT_FALSE(fs::exists(out + "/dead.mp4.partial"));
  EXPECT_EQ(ReadBytes(out + "/running.mp4.partial"), "being written");
  EXPECT_EQ(ReadBytes(out + "/stranger.mp4.partial"), "someone else's");
  EXPECT_EQ(ReadBytes(out + "/reused.mp4.partial"), "someone else's now");
  EXPECT_EQ(ReadBytes(out + "/linked.mp4.partial"), "unrelated");
  EXPECT_EQ(ReadBytes(dir / "precious.txt"), "unrelated");
  EXPECT_EQ(ReadBytes(out + "/video.mp4"), "a finished video");
  EXPECT_EQ(ReadBytes(dir / "other/elsewhere.mp4.partial"), "another folder");
  EXPECT_TRUE(fs::is_symlink(out + "/symlink.mp4.partial"));
  // The other folder's turn comes with a run into it.
  EXPECT_EQ(SweepAbandonedPartials(dir / "other").size(), 1u);
}

TEST(PartialNames, EndInPartialAndFitTheFileSystem) {
  EXPECT_EQ(PartialNameFor("/a/b_(new).mp4"), "/a/b_(new).mp4.partial");
  EXPECT_TRUE(IsPartialName("/a/b_(new).mp4.partial"));
  EXPECT_FALSE(IsPartialName("/a/b_(new).part.mp4"));
  EXPECT_FALSE(IsPartialName(".partial"));
  const std::string longBase(250, 'x');
  const std::string longer = PartialNameFor("/a/" + longBase + ".mp4");
  EXPECT_TRUE(IsPartialName(longer));
  EXPECT_LE(longer.size() - 3, size_t(NAME_MAX));
  EXPECT_NE(longer, PartialNameFor("/a/" + longBase + ".mkv")) << "names cut to fit stay apart";
}

TEST(PartialWriters, OnlyAProcessThatStillRunsCounts) {
  const std::string host = HostName(), boot = BootId();
  ASSERT_FALSE(boot.empty());
  const unsigned long long start = ProcessStartTime(::getpid());
  ASSERT_GT(start, 0u);
  EXPECT_TRUE(WriterRunning(host, boot, ::getpid(), start));
  EXPECT_FALSE(WriterRunning(host, boot, ::getpid(), start + 1)) << "its number given to another process";
  EXPECT_FALSE(WriterRunning(host, "another boot", ::getpid(), start));
  const pid_t child = ::fork();
  if (child == 0) _exit(0);
  ::waitpid(child, nullptr, 0);
  EXPECT_FALSE(WriterRunning(host, boot, child, start));
  EXPECT_TRUE(WriterRunning("another-host", "x", 1, 1)) << "nothing to tell from here: left alone";
}
