/*
 * Tests the unicode URL form, which is the prefix "unicode:utf8:" followed by the unchanged file
 * name, and the file object that opens such URLs. NeedsUnicodeURL decides from a name and a locale
 * codeset whether the form is needed. The encode, decode and URLToFileName helpers convert both
 * ways, and FileNameToURL enforces kMaxURLLength. TUnicodeFile is opened from such a URL and then
 * read, written and seeked, with each block of a test using a fresh object.
 */
#include "media/unicode_io.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "support/temp_dir.h"

using namespace tavo;
namespace fs = std::filesystem;

namespace {

// Codeset names handed to NeedsUnicodeURL; ANSI_X3.4-1968 is the name the C library uses for
// ASCII.
const std::string kAscii = "ANSI_X3.4-1968";
const std::string kLatin1 = "ISO-8859-1";
const std::string kUtf8 = "UTF-8";

// A name needs the form when a character does not fit the codeset, or when the text before its
// first colon is not part of a path and not a listed protocol, since the libraries would read that
// text as a protocol.
TEST(UnicodeURL, WhichNamesNeedTheUnicodeForm) {
  const struct {
    const char* Name;
    const std::string* Codeset;
    bool Needs;
  } cases[] = {
      {"/home/u/video.mp4", &kAscii, false},
      {"/home/u/café.mp4", &kLatin1, false},        // representable in the locale
      {"/home/u/café.mp4", &kAscii, true},          // not representable
      {"/home/u/名前.mp4", &kLatin1, true},
      {"/home/u/名前.mp4", &kUtf8, false},
      {"http://host/名前.mp4", &kAscii, false},    // listed protocols pass unchanged
      {"udp://239.0.0.1:1234", &kAscii, false},
      {"pipe:0", &kAscii, false},
      {"clip: take 2.mp4", &kUtf8, true},          // would be read as protocol "clip"
      {"a:b.mp4", &kAscii, true},
      {"/home/u/a: b.mp4", &kUtf8, false},          // the part before the colon is a path
      {"HTTP://host/x", &kAscii, true},             // the list is case-sensitive
  };
  for (const auto& c : cases) EXPECT_EQ(NeedsUnicodeURL(c.Name, *c.Codeset), c.Needs) << c.Name << " in " << *c.Codeset;
}

// The name after the prefix is kept byte for byte, spaces and colons included.
TEST(UnicodeURL, EncodeDecodeRoundTrip) {
  const std::string name = "/tmp/名前 with space: colon.mp4";
  const std::string url = EncodeUnicodeURL(name);
  EXPECT_EQ(url, "unicode:utf8:" + name);
  EXPECT_TRUE(IsUnicodeURL(url));
  EXPECT_EQ(DecodeUnicodeURL(url), name);
  EXPECT_EQ(URLToFileName(url), name);
  EXPECT_EQ(URLToFileName("/plain/name.mp4"), "/plain/name.mp4");
  // The bare prefix is not a unicode URL and stays as it is.
  EXPECT_FALSE(IsUnicodeURL("unicode:utf8:"));
  EXPECT_EQ(URLToFileName("unicode:utf8:"), "unicode:utf8:");
  // One character after the prefix is enough to make it a unicode URL.
  EXPECT_TRUE(IsUnicodeURL("unicode:utf8:x"));
}

// The limit is on the resulting URL: "/" plus kMaxURLLength - 1 characters is exactly the limit
// and passes, one more throws; "x:" plus kMaxURLLength - 5 characters needs the 13-character
// prefix, giving kMaxURLLength + 10.
TEST(UnicodeURL, OverlongNamesAreRejected) {
  const std::string longest = "/" + std::string(kMaxURLLength - 1, 'a');
  EXPECT_EQ(FileNameToURL(longest), longest);
  EXPECT_THROW(FileNameToURL(longest + "a"), std::length_error);
  // The prefix counts too.
  EXPECT_THROW(FileNameToURL("x:" + std::string(kMaxURLLength - 5, 'a')), std::length_error);
}

// Each test gets its own temporary directory, and Url encodes a name inside it.
class UnicodeFileTest : public ::testing::Test {
 protected:
  std::string Url(const std::string& name) { return EncodeUnicodeURL(tmp_ / name); }
  TTempDir tmp_;
  fs::path dir_{tmp_.Path()};
};

TEST_F(UnicodeFileTest, ReadWriteSeekAndTruncate) {
  const std::string url = Url("名前: a.bin");
  {
    TUnicodeFile f;
    ASSERT_EQ(f.Open(url, TUnicodeFile::kWrite), 0);
    const uint8_t data[] = "hello world";
    EXPECT_EQ(f.Write(data, 11), 11);
  }
  {
    TUnicodeFile f;
    ASSERT_EQ(f.Open(url, TUnicodeFile::kRead), 0);
    // Seek with kSizeRequest reports the file's size, the 11 bytes written above.
    EXPECT_EQ(f.Seek(0, TUnicodeFile::kSizeRequest), 11);
    EXPECT_EQ(f.Seek(6, SEEK_SET), 6);
    uint8_t buf[16] = {};
    // From offset 6 only 5 of the 11 bytes remain, so a 16-byte read returns 5.
    EXPECT_EQ(f.Read(buf, sizeof buf), 5);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), 5), "world");
    EXPECT_EQ(f.Read(buf, sizeof buf), 0) << "end of file";
    // SEEK_END counts from the size: 11 - 2 = 9.
    EXPECT_EQ(f.Seek(-2, SEEK_END), 9);
    EXPECT_EQ(f.Write(buf, 1), -1) << "a file opened for reading takes no writes";
  }
  {
    TUnicodeFile f;  // opening for writing truncates
    ASSERT_EQ(f.Open(url, TUnicodeFile::kWrite), 0);
    EXPECT_EQ(f.Seek(0, TUnicodeFile::kSizeRequest), 0);
  }
}

TEST_F(UnicodeFileTest, MissingFileAndDirectoryGiveNoSuchFile) {
  TUnicodeFile f;
  // A missing file and a directory both give -2, the no-such-file result.
  EXPECT_EQ(f.Open(Url("missing.bin"), TUnicodeFile::kRead), -2);
  EXPECT_FALSE(f.IsOpen());
  EXPECT_EQ(f.Open(EncodeUnicodeURL(dir_.string()), TUnicodeFile::kRead), -2);
  EXPECT_FALSE(fs::exists(dir_ / "missing.bin")) << "reading must not create the file";
}

TEST_F(UnicodeFileTest, SizeAboveFourGigabytes) {
  const fs::path p = dir_ / "big.bin";
  {
    std::ofstream touch(p);
  }
  // 5 GiB + 7 bytes, a size that overflows 32 bits.
  const int64_t size = (int64_t(5) << 30) + 7;
  ASSERT_EQ(::truncate(p.c_str(), size), 0);  // sparse: no disk space used
  TUnicodeFile f;
  ASSERT_EQ(f.Open(EncodeUnicodeURL(p.string()), TUnicodeFile::kRead), 0);
  EXPECT_EQ(f.Seek(0, TUnicodeFile::kSizeRequest), size);
  EXPECT_EQ(f.Seek(size - 1, SEEK_SET), size - 1);
}

}  // namespace
