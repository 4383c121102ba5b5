// What is kept of a stopped conversion, and its row's words.
#include "media/stopped_part.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "support/temp_dir.h"

using namespace tavo;
namespace fs = std::filesystem;

namespace {

// Replaces the file's contents; failures are not checked.
void Write(const std::string& path, const std::string& text) { std::ofstream(path) << text; }
// Reads the whole file, giving an empty string when it cannot be opened.
std::string Read(const std::string& path) {
  std::ifstream in(path);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

TEST(StoppedPart, NamesSayItIsAPart) {
  const struct {
    const char* Output;
    int K;
    const char* Part;
  } cases[] = {{"/out/holiday_(new).mp4", 0, "/out/holiday_(new).part.mp4"},
               {"/out/holiday_(new).mp4", 1, "/out/holiday_(new)_2.part.mp4"},
               {"/out/a.b/clip", 0, "/out/a.b/clip.part"},
               {"/out/.hidden", 0, "/out/.hidden.part"},
               {"clip.tar.gz", 0, "clip.tar.part.gz"},
               {"/out/x.mkv", 4, "/out/x_5.part.mkv"}};
  // ".part" goes before the last extension of the final name component, or at the end when that
  // component has none ("clip", ".hidden"). For K of 1 or more, "_K+1" is added first, so K=1
  // gives "_2" and K=4 gives "_5".
  for (const auto& c : cases) EXPECT_EQ(PartFileName(c.Output, c.K), c.Part) << c.Output << " " << c.K;
}

TEST(StoppedPart, KeptUnderAFreePartNameNeverReplacingAFile) {
  TTempDir dir;
  const std::string output = dir / "clip_(new).mp4";
  Write(dir / "clip_(new).part.mp4", "an earlier part");
  Write(output, "converted so far");
  std::string kept, error;
  // The first part name is already taken, so the next one, with "_2", is used. The existing file
  // is never replaced.
  ASSERT_TRUE(KeepStoppedPart(output, output, kept, error)) << error;
  EXPECT_EQ(kept, dir / "clip_(new)_2.part.mp4");
  // The stopped output is moved, not copied, so its old name is gone.
  EXPECT_FALSE(fs::exists(output));
  EXPECT_EQ(Read(kept), "converted so far");
  EXPECT_EQ(Read(dir / "clip_(new).part.mp4"), "an earlier part");
  // Written under another name (a partial name) it still takes the output's part name.
  Write(dir / "other.mp4.partial", "x");
  // The part name comes from the output name, not from the name the file was written under.
  ASSERT_TRUE(KeepStoppedPart(dir / "other.mp4.partial", dir / "other.mp4", kept, error)) << error;
  EXPECT_EQ(kept, dir / "other.part.mp4");
  // Nothing to keep: the reason, and nothing made.
  EXPECT_FALSE(KeepStoppedPart(dir / "gone.mp4", dir / "gone.mp4", kept, error));
  EXPECT_NE(error.find("gone.mp4"), std::string::npos) << error;
  EXPECT_FALSE(fs::exists(dir / "gone.part.mp4"));
}

TEST(StoppedPart, RowText) {
  const int64_t s = 1000000;
  // Seconds are cut to one decimal place, not rounded, so 16.29 s shows as 16.2. A negative total
  // leaves out "of", and a position of zero shows only "Stopped".
  EXPECT_EQ(StoppedAtText(16290000, 44600000), "Stopped at 16.2 s of 44.6 s");
  EXPECT_EQ(StoppedAtText(3 * s, -1), "Stopped at 3.0 s");
  EXPECT_EQ(StoppedAtText(0, 10 * s), "Stopped");
}
