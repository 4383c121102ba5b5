// Files with one damaged stream convert what can be converted, and encoders
// get a time base they accept from real frame rates.
#include <filesystem>
#include <fstream>

#include "transcode_fixture.h"

namespace fs = std::filesystem;

namespace {

// A one-second clip (a small H.264 picture, AAC sound) in Matroska, and the
// same with its sound damaged in one way.
class DamagedSources : public TranscodeCommand {
 protected:
  void SetUp() override {
    ASSERT_EQ(RunCommand("ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=160x120:rate=25 -f lavfi -i "
                         "sine=frequency=440:sample_rate=44100 -t 1 -c:v libx264 -preset ultrafast -pix_fmt yuv420p "
                         "-c:a aac -b:a 48k " + ShellQuote(Out("good.mkv")) + " 2>&1"),
              "");
    good_ = ReadBytes(Out("good.mkv"));
    ASSERT_FALSE(good_.empty());
  }

  // The sound's codec named as none the libraries know.
  std::string UnknownCodec() {
    std::string bytes = good_;
    const size_t at = bytes.find("A_AAC");
    EXPECT_NE(at, std::string::npos);
    bytes.replace(at, 5, "A_ZZZ");
    return Save("unknown_codec.mkv", bytes);
  }
  // The sound's decoder setup (AudioSpecificConfig) zeroed.
  std::string ZeroedHeader() {
    std::string bytes = good_;
    const size_t codec = bytes.find("A_AAC");
    const size_t priv = bytes.find("\x63\xa2", codec);
    EXPECT_NE(priv, std::string::npos);
    const size_t size = static_cast<unsigned char>(bytes[priv + 2]) & 0x7f;
    for (size_t k = 0; k < size; ++k) bytes[priv + 3 + k] = 0;
    return Save("zeroed_header.mkv", bytes);
  }
  // Every sound chunk of an AVI (MP3 sound) cut to its first bytes.
  std::string TruncatedPackets() {
    const std::string avi = Out("good.avi");
    EXPECT_EQ(RunCommand("ffmpeg -nostdin -v error -y -i " + ShellQuote(Out("good.mkv")) +
                         " -c:v mpeg4 -c:a libmp3lame -b:a 64k " + ShellQuote(avi) + " 2>&1"),
              "");
    const std::string in = ReadBytes(avi);
    auto u32 = [&](size_t at) {
      return uint32_t(uint8_t(in[at])) | uint32_t(uint8_t(in[at + 1])) << 8 | uint32_t(uint8_t(in[at + 2])) << 16 |
             uint32_t(uint8_t(in[at + 3])) << 24;
    };
    auto le = [](size_t v) {
      std::string b(4, '\0');
      for (int k = 0; k < 4; ++k) b[size_t(k)] = char((v >> (8 * k)) & 0xff);
      return b;
    };
    auto chunk = [&](const std::string& id, const std::string& data) {
      return id + le(data.size()) + data + (data.size() % 2 ? std::string(1, '\0') : std::string());
    };
    // The top-level chunks again, the movie list's sound chunks cut, no index.
    std::string body;
    for (size_t at = 12; at + 8 <= in.size();) {
      const std::string id = in.substr(at, 4);
      const size_t size = u32(at + 4);
      if (id == "LIST" && in.compare(at + 8, 4, "movi") == 0) {
        std::string movi = "movi";
        for (size_t c = at + 12; c + 8 <= at + 8 + size;) {
          const size_t length = u32(c + 4);
          std::string data = in.substr(c + 8, length);
          if (in.compare(c, 4, "01wb") == 0) data.resize(std::min<size_t>(data.size(), 4));
          movi += chunk(in.substr(c, 4), data);
          c += 8 + length + (length % 2);
        }
        body += chunk("LIST", movi);
      } else if (id != "idx1") {
        body += in.substr(at, 8 + size + (size % 2));
      }
      at += 8 + size + (size % 2);
    }
    return Save("truncated_packets.avi", "RIFF" + le(body.size() + 4) + "AVI " + body);
  }
  std::string Save(const std::string& name, const std::string& bytes) {
    WriteBytes(Out(name), bytes);
    return Out(name);
  }

  std::string good_;
};

}  // namespace

TEST_F(DamagedSources, OneDamagedSoundStreamGivesThePictureAndAWarning) {
  const struct {
    const char* What;
    std::string File;
    const char* Warning;
  } cases[] = {
      {"unknown codec", UnknownCodec(), "Input stream #0.1 (Audio) has no decoder"},
      {"zeroed header", ZeroedHeader(), "(Audio)"},
      {"truncated packets", TruncatedPackets(), "could not be decoded: the output has no sound from it"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    const std::string out = Out(std::string(c.What) + ".mp4");
    const TResult r = Run("-i " + ShellQuote(c.File) + " -vcodec mpeg4 -acodec aac " + ShellQuote(out));
    EXPECT_EQ(r.Status, 0) << r.Err;
    EXPECT_NE(r.Err.find(c.Warning), std::string::npos) << r.Err;
    EXPECT_NE(r.Err.find("the output has no sound from it"), std::string::npos) << r.Err;
    // The whole picture, and a file that decodes to its end.
    const auto probe = FFprobe(out);
    EXPECT_EQ(Field(probe, 0, "codec_name"), "mpeg4");
    ASSERT_EQ(probe.count("format.duration"), 1u);
    EXPECT_NEAR(std::stod(probe.at("format.duration")), 1.0, 0.1);
    EXPECT_EQ(RunCommand("ffmpeg -nostdin -v error -i " + ShellQuote(out) + " -f null - 2>&1"), "");

    // Without a picture the sound is all there is: the conversion fails with
    // the reason and leaves nothing.
    const std::string sound = Out(std::string(c.What) + ".m4a");
    const TResult s = Run("-i " + ShellQuote(c.File) + " -vn -acodec aac " + ShellQuote(sound));
    EXPECT_EQ(s.Status, 1) << s.Err;
    EXPECT_FALSE(fs::exists(sound));
    EXPECT_FALSE(fs::exists(sound + ".partial"));
  }
}

// tavo-cli convert says which file went without its sound, and why.
TEST_F(DamagedSources, ConvertNamesTheFileThatLostItsSound) {
  const std::string file = UnknownCodec();
  int status = -1;
  const std::string err = RunCommand(std::string(TAVO_CLI) + " convert --profile 1 --out " +
                                         ShellQuote(Out("out")) + " " + ShellQuote(file) + " 2>&1 >/dev/null",
                                     &status);
  EXPECT_EQ(status, 0) << err;
  EXPECT_NE(err.find("tavo-cli: " + file + ": Input stream #0.1 (Audio) has no decoder"), std::string::npos) << err;
  EXPECT_EQ(Field(FFprobe(Out("out/unknown_codec_(new).mp4")), 0, "codec_type"), "video");
}

// MPEG-4 part 2 writes its time base in 16 bits: a container's 90000/3749
// (an 8K phone clip) or 30000/1001 becomes a rate that fits, as the ffmpeg
// CLI does. Both sources have few frames: the point is the encoder's set-up.
TEST_F(DamagedSources, Mpeg4TakesRealFrameRates) {
  const struct {
    const char* Name;
    const char* Size;
    int Ticks;  // frame duration in 1/90000 s
  } cases[] = {{"8k_24.mp4", "7680x4320", 3749}, {"ntsc_30.mp4", "320x240", 3003}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string source = Out(c.Name);
    ASSERT_EQ(RunCommand(std::string("ffmpeg -nostdin -v error -y -f lavfi -i color=size=") + c.Size +
                         ":rate=24 -frames:v 4 -vf settb=1/90000,setpts=N*" + std::to_string(c.Ticks) +
                         " -vsync passthrough -enc_time_base 1/90000 -c:v libx264 -preset ultrafast "
                         "-video_track_timescale 90000 " + ShellQuote(source) + " 2>&1"),
              "");
    const std::string out = source + ".avi";
    const TResult r = Run("-i " + ShellQuote(source) + " -vcodec mpeg4 " + ShellQuote(out));
    EXPECT_EQ(r.Status, 0) << r.Err;
    EXPECT_EQ(r.Err.find("not supported by MPEG 4 standard"), std::string::npos) << r.Err;
    const auto probe = FFprobe(out);
    EXPECT_EQ(Field(probe, 0, "codec_name"), "mpeg4");
    EXPECT_EQ(RunCommand("ffmpeg -nostdin -v error -i " + ShellQuote(out) + " -f null - 2>&1"), "");
  }
}
