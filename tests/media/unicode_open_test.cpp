// Opening media through the unicode form, end to end with the libraries.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "media/ffapi.h"
#include "media/unicode_io.h"
#include "support/fixtures.h"
#include "support/libraries.h"

using namespace tavo;
namespace fs = std::filesystem;

// The context keeps the encoded URL, so URLToFileName must recover the name, and avio_size through
// the custom I/O must match the size on disk.
TEST(UnicodeOpen, InputWithColonAndNonAsciiName) {
  REQUIRE_LIBRARIES();
  const std::string name = Fixture("名前 with space: colon.mp4");
  AVFormatContext* ctx = nullptr;
  ASSERT_EQ(OpenInput(&ctx, EncodeUnicodeURL(name), nullptr, nullptr), 0);
  ASSERT_GE(ff::avformat_find_stream_info(ctx, nullptr), 0);
  EXPECT_EQ(ctx->nb_streams, 2u);
  EXPECT_EQ(URLToFileName(ctx->url), name);
  EXPECT_EQ(ff::avio_size(ctx->pb), int64_t(fs::file_size(name)));
  CloseInput(&ctx);
  EXPECT_EQ(ctx, nullptr);
}

// Run in a per-process temporary directory so that the relative name resolves there. The plain
// open fails because "take1" is taken as a protocol, while FileNameToURL wraps the name because
// that prefix is not listed. EXPECT failures do not return, so the working directory is always
// restored.
TEST(UnicodeOpen, NameThatLooksLikeAProtocol) {
  REQUIRE_LIBRARIES();
  const fs::path dir = fs::temp_directory_path() / ("tavo-proto-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  fs::copy_file(Fixture("clip.mp4"), dir / "take1: final.mp4");
  const fs::path old = fs::current_path();
  fs::current_path(dir);
  AVFormatContext* plain = nullptr;
  EXPECT_LT(ff::avformat_open_input(&plain, "take1: final.mp4", nullptr, nullptr), 0)
      << "the libraries read the name as protocol \"take1\"";
  AVFormatContext* ctx = nullptr;
  const std::string url = FileNameToURL("take1: final.mp4");
  EXPECT_TRUE(IsUnicodeURL(url));
  EXPECT_EQ(OpenInput(&ctx, url, nullptr, nullptr), 0);
  CloseInput(&ctx);
  fs::current_path(old);
  fs::remove_all(dir);
}

// A failed open must return the error and leave the context null, whether the file is missing or
// is not media.
TEST(UnicodeOpen, FailedOpenFreesEverything) {
  REQUIRE_LIBRARIES();
  AVFormatContext* ctx = nullptr;
  EXPECT_EQ(OpenInput(&ctx, EncodeUnicodeURL("/nonexistent/x: y.mp4"), nullptr, nullptr), AVERROR(ENOENT));
  EXPECT_EQ(ctx, nullptr);
  // Not media: the library refuses it and our I/O is closed again (checked by the sanitizers).
  EXPECT_LT(OpenInput(&ctx, EncodeUnicodeURL(Fixture("text.mp4")), nullptr, nullptr), 0);
  EXPECT_EQ(ctx, nullptr);
}

// The 200000-byte pattern (i * 7, cut to a byte) is larger than a small buffer. The size is
// checked only after CloseIO, which must have written everything out by then, and the data is then
// read back through the same form.
TEST(UnicodeOpen, WriteThroughTheUnicodeForm) {
  REQUIRE_LIBRARIES();
  const fs::path out = fs::temp_directory_path() / ("tavo-out: 名前-" + std::to_string(::getpid()) + ".bin");
  AVIOContext* pb = nullptr;
  ASSERT_EQ(OpenIO(&pb, EncodeUnicodeURL(out.string()), AVIO_FLAG_WRITE), 0);
  std::vector<uint8_t> data(200000);
  for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(i * 7);
  ff::avio_write(pb, data.data(), int(data.size()));
  CloseIO(&pb);
  ASSERT_EQ(fs::file_size(out), data.size());
  AVIOContext* in = nullptr;
  ASSERT_EQ(OpenIO(&in, EncodeUnicodeURL(out.string()), AVIO_FLAG_READ), 0);
  std::vector<uint8_t> back(data.size());
  EXPECT_EQ(ff::avio_read(in, back.data(), int(back.size())), int(back.size()));
  EXPECT_EQ(back, data);
  CloseIO(&in);
  fs::remove(out);
}
