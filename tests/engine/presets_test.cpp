// Presets: the built-in table, look-up by name, preset files and their
// failures, and what the device presets make the encoder produce.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/preset_table.h"
#include "support/engine.h"
#include "support/ffprobe.h"
#include "support/temp_dir.h"

using namespace tavo;

namespace {

// Splits on '\n' with getline, so text that ends in a line feed gives no empty last element; a
// '\r' stays inside its line.
std::vector<std::string> Lines(std::string_view text) {
  std::vector<std::string> lines;
  std::istringstream in{std::string(text)};
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// When the name is missing, this records a test failure and returns an empty view, so the calling
// test keeps running.
std::string_view TextOf(const char* name) {
  const TOptionsPreset* p = FindBuiltinPreset(name);
  EXPECT_NE(p, nullptr) << name;
  return p ? p->Text : std::string_view();
}

// Encodes the source with libx264 through the ffmpeg CLI, each preset line
// given as the option of that name. Returns the CLI's exit status.
int EncodeWithCli(std::string_view presetText, const std::string& source, const std::string& out, std::string& log) {
  std::string args;
  for (const std::string& line : Lines(presetText)) {
    const size_t eq = line.find('=');
    const std::string key = line.substr(0, eq);
    // "b" becomes "b:v" so the bit rate applies only to the video stream; for example "refs=5"
    // adds " -refs" and the quoted 5.
    args += " -" + (key == "b" ? std::string("b:v") : key) + " " + ShellQuote(line.substr(eq + 1));
  }
  int status = -1;
  // source is inserted without quoting because it holds several CLI arguments; status stays -1
  // unless RunCommand sets it.
  log = RunCommand("ffmpeg -nostdin -hide_banner -loglevel error -y " + source + " -c:v libx264" + args + " " +
                       ShellQuote(out) + " 2>&1",
                   &status);
  return status;
}

// --- the table itself ---

TEST(PresetTable, HoldsTheFortyPresetsInOrder) {
  // The expected order is not alphabetical at the end: psp, ps3, ipod and mp4 come after the other
  // 36.
  const char* const kNames[] = {
      "libx264-baseline", "libx264-default", "libx264-fast", "libx264-fast_firstpass", "libx264-faster",
      "libx264-faster_firstpass", "libx264-fastfirstpass", "libx264-hq", "libx264-ipod320", "libx264-ipod640",
      "libx264-lossless_fast", "libx264-lossless_max", "libx264-lossless_medium", "libx264-lossless_slow",
      "libx264-lossless_slower", "libx264-lossless_ultrafast", "libx264-main", "libx264-max", "libx264-medium",
      "libx264-medium_firstpass", "libx264-normal", "libx264-placebo", "libx264-placebo_firstpass", "libx264-slow",
      "libx264-slow_firstpass", "libx264-slower", "libx264-slower_firstpass", "libx264-slowfirstpass",
      "libx264-superfast", "libx264-superfast_firstpass", "libx264-ultrafast", "libx264-ultrafast_firstpass",
      "libx264-veryfast", "libx264-veryfast_firstpass", "libx264-veryslow", "libx264-veryslow_firstpass",
      "libx264-psp", "libx264-ps3", "libx264-ipod", "libx264-mp4"};
  const auto table = BuiltinPresets();
  // The counts must match exactly (40), so an added or dropped preset fails here before the names
  // are compared.
  ASSERT_EQ(table.size(), std::size(kNames));
  for (size_t i = 0; i < table.size(); ++i) EXPECT_EQ(table[i].Name, kNames[i]) << i;
}

// data() pointers are compared, not contents, so each pair must share one stored text, not just
// equal texts.
TEST(PresetTable, PairsShareOneText) {
  const std::pair<const char*, const char*> kShared[] = {
      {"libx264-medium_firstpass", "libx264-fast_firstpass"}, {"libx264-placebo_firstpass", "libx264-placebo"},
      {"libx264-slower_firstpass", "libx264-slow_firstpass"}, {"libx264-ultrafast_firstpass", "libx264-ultrafast"},
      {"libx264-mp4", "libx264-psp"}};
  for (const auto& [a, b] : kShared) EXPECT_EQ(TextOf(a).data(), TextOf(b).data()) << a << " / " << b;
}

TEST(PresetTable, EveryTextIsKeyValueLinesEndedByLineFeeds) {
  for (const TOptionsPreset& p : BuiltinPresets()) {
    ASSERT_FALSE(p.Text.empty()) << p.Name;
    EXPECT_EQ(p.Text.back(), '\n') << p.Name;
    EXPECT_EQ(p.Text.find('\r'), std::string_view::npos) << p.Name;
    for (const std::string& line : Lines(p.Text)) {
      const size_t eq = line.find('=');
      // eq > 0 requires a key and eq + 1 < size requires a value, so "=5" and "b=" both fail.
      EXPECT_TRUE(eq != std::string::npos && eq > 0 && eq + 1 < line.size()) << p.Name << ": " << line;
      EXPECT_EQ(line.find(' '), std::string::npos) << p.Name << ": " << line;
    }
  }
}

// ps3 is built from psp: drop the "b=1250000" line, raise maxrate from 1500000 to 3500000, and
// keep every other line in order.
TEST(PresetTable, Ps3IsPspWithoutTheBitRateAndAHigherMaximum) {
  std::vector<std::string> expected;
  for (const std::string& line : Lines(TextOf("libx264-psp"))) {
    if (line == "b=1250000") continue;
    expected.push_back(line == "maxrate=1500000" ? "maxrate=3500000" : line);
  }
  EXPECT_EQ(Lines(TextOf("libx264-ps3")), expected);
}

// Case is ignored, but a shorter name ("libx264-ipo"), a longer name ("libx264-ipod3") and the
// empty name all find nothing.
TEST(PresetTable, LookUpIgnoresCaseButNotLength) {
  const TOptionsPreset* p = FindBuiltinPreset("LIBX264-IPOD");
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->Name, "libx264-ipod");
  EXPECT_EQ(FindBuiltinPreset("libx264-ipo"), nullptr);
  EXPECT_EQ(FindBuiltinPreset("libx264-ipod3"), nullptr);
  EXPECT_EQ(FindBuiltinPreset(""), nullptr);
}

// --- applying presets to a job ---

class Presets : public EngineTest {
 protected:
  // Returns the message that ApplyPreset raised, as reported by RaisedBy; the tests expect empty
  // text on success.
  std::string Apply(const std::string& kind, const std::string& value) {
    return RaisedBy([&] { Job().ApplyPreset(kind, value); });
  }
  // Scans the names the job records as set, so this shows that an option was applied, not just
  // that it has a value.
  bool WasSet(const std::string& name) {
    for (const std::string& n : Job().SetOptionNames())
      if (n == name) return true;
    return false;
  }
  std::string WriteFile(const std::string& name, const std::string& bytes) {
    const std::string path = dir_ / name;
    WriteBytes(path, bytes);
    return path;
  }

  TTempDir dir_;
};

// "refs" tells which preset was applied: slow 5, slower 8, medium 3, veryslow 16, faster and fast
// 2.
TEST_F(Presets, LookUpByNameAndByCodecPrefix) {
  const struct {
    const char* VideoCodec;
    const char* AudioCodec;
    const char* SubtitleCodec;
    const char* Kind;
    const char* Value;
    int64_t Refs;  // "refs" of the preset that must have been applied
  } cases[] = {
      {"libx264", "", "", "vpre", "slow", 5},
      {"", "", "", "vpre", "LIBX264-SLOWER", 8},
      {"", "", "", "vpre", "libx264-medium", 3},
      {"LibX264", "", "", "vpre", "Veryslow", 16},
      {"", "libx264", "", "apre", "faster", 2},
      {"", "", "libx264", "spre", "fast", 2},
      // Without a video codec name, "vpre" falls back to the subtitle prefix.
      {"", "", "libx264", "vpre", "slow", 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.Kind) + " " + c.Value);
    // Reset before each case, so codecs and options from the previous case cannot affect the refs
    // value read here.
    Job().Reset();
    Job().SetVideoCodec(c.VideoCodec);
    Job().SetAudioCodec(c.AudioCodec);
    Job().SetSubtitleCodec(c.SubtitleCodec);
    EXPECT_EQ(Apply(c.Kind, c.Value), "");
    EXPECT_EQ(CodecInt(AVMEDIA_TYPE_VIDEO, "refs"), c.Refs);
  }
}

// Each case names no built-in preset and no existing file, so the lookup fails with "not found"
// and must leave nothing set.
TEST_F(Presets, NamesThatAreNeitherBuiltInNorAFileAreNotFound) {
  const std::string missing = dir_ / "missing.ffpreset";
  const struct {
    const char* VideoCodec;
    const char* AudioCodec;
    std::string Kind, Value, Message;
  } cases[] = {
      // The prefix comes from the codec of the preset's own kind only.
      {"", "libx264", "vpre", "slow", "Preset \"slow\" not found"},
      {"libx264", "", "apre", "slow", "Preset \"slow\" not found"},
      {"libx264", "", "vpre", "libx264-sloww", "Preset \"libx264-sloww\" not found"},
      // "fpre" names a file, never a built-in preset.
      {"libx264", "", "fpre", "libx264-slow", "Preset \"libx264-slow\" not found"},
      {"", "", "fpre", missing, "Preset \"" + missing + "\" not found"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Kind + " " + c.Value);
    Job().Reset();
    Job().SetVideoCodec(c.VideoCodec);
    Job().SetAudioCodec(c.AudioCodec);
    EXPECT_EQ(Apply(c.Kind, c.Value), c.Message);
    EXPECT_TRUE(Job().SetOptionNames().empty());
  }
}

// An empty kind or an empty value is not an error; nothing is applied and nothing is reported.
TEST_F(Presets, EmptyKindOrValueDoesNothing) {
  EXPECT_EQ(Apply("", "libx264-slow"), "");
  EXPECT_EQ(Apply("vpre", ""), "");
  EXPECT_TRUE(Job().SetOptionNames().empty());
}

// Each case applies one device preset to a fresh job and checks that one option was set to that
// value.
TEST_F(Presets, DevicePresetsSetTheirRatesAndStructure) {
  const struct {
    const char* Preset;
    const char* Option;
    int64_t Value;
  } cases[] = {
      {"libx264-psp", "b", 1250000},      {"libx264-psp", "maxrate", 1500000}, {"libx264-psp", "bufsize", 4000000},
      {"libx264-psp", "bt", 256000},      {"libx264-psp", "g", 250},           {"libx264-psp", "keyint_min", 25},
      {"libx264-psp", "bf", 3},           {"libx264-psp", "refs", 1},          {"libx264-psp", "level", 30},
      {"libx264-psp", "trellis", 2},      {"libx264-psp", "subq", 7},          {"libx264-psp", "me_range", 16},
      {"libx264-psp", "qmin", 10},        {"libx264-psp", "qmax", 51},         {"libx264-psp", "qdiff", 4},
      {"libx264-ps3", "maxrate", 3500000}, {"libx264-ps3", "bufsize", 4000000}, {"libx264-ps3", "bf", 3},
      {"libx264-ipod", "b", 1000000},     {"libx264-ipod", "maxrate", 1250000}, {"libx264-ipod", "bf", 0},
      {"libx264-ipod", "level", 30},      {"libx264-ipod320", "level", 13},    {"libx264-ipod320", "maxrate", 768000},
      {"libx264-ipod640", "maxrate", 10000000}, {"libx264-ipod640", "refs", 1}, {"libx264-baseline", "bf", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.Preset) + " " + c.Option);
    Job().Reset();
    Job().SetVideoCodec("libx264");
    ASSERT_EQ(Apply("vpre", c.Preset), "");
    EXPECT_TRUE(WasSet(c.Option));
    EXPECT_EQ(CodecInt(AVMEDIA_TYPE_VIDEO, c.Option), c.Value);
  }
  // Flag bits are checked with a mask, so other bits the preset sets do not matter.
  for (const char* device : {"libx264-psp", "libx264-ps3", "libx264-ipod"}) {
    SCOPED_TRACE(device);
    Job().Reset();
    Job().SetVideoCodec("libx264");
    ASSERT_EQ(Apply("vpre", device), "");
    EXPECT_TRUE(CodecInt(AVMEDIA_TYPE_VIDEO, "flags") & AV_CODEC_FLAG_LOOP_FILTER);
    EXPECT_TRUE(CodecInt(AVMEDIA_TYPE_VIDEO, "cmp") & FF_CMP_CHROMA);
    // Floating-point options are read back as text and compared within 1e-6, because their text
    // form may not match "0.6" or "0.71" exactly.
    const std::pair<const char*, double> kRatios[] = {{"qcomp", 0.6}, {"i_qfactor", 0.71}};
    for (const auto& [name, value] : kRatios) {
      uint8_t* text = nullptr;
      // av_opt_get allocates the string; it is freed with av_free after the comparison.
      ASSERT_GE(ff::av_opt_get(Job().CodecOptionSet(AVMEDIA_TYPE_VIDEO), name, 0, &text), 0) << name;
      EXPECT_NEAR(std::stod(reinterpret_cast<const char*>(text)), value, 1e-6) << name;
      ff::av_free(text);
    }
  }
  // The PS3 preset leaves the bit rate to the encoder.
  Job().Reset();
  Job().SetVideoCodec("libx264");
  // The short name "ps3" gets the "libx264-" prefix from the video codec set above.
  ASSERT_EQ(Apply("vpre", "ps3"), "");
  EXPECT_FALSE(WasSet("b"));
}

// Both presets must produce the same (name, value) list in the same order, with at least 15
// entries, so the lists cannot match by both being empty.
TEST_F(Presets, Mp4AndPspApplyTheSameOptions) {
  auto applied = [](const char* preset) {
    // Each call uses its own job, so the options from the first preset cannot show up in the
    // second list.
    TFFmpeg job;
    job.SetVideoCodec("libx264");
    job.ApplyPreset("vpre", preset);
    std::vector<std::pair<std::string, std::string>> values;
    for (const std::string& name : job.SetOptionNames()) {
      uint8_t* v = nullptr;
      EXPECT_GE(ff::av_opt_get(job.CodecOptionSet(AVMEDIA_TYPE_VIDEO), name.c_str(), 0, &v), 0) << name;
      // A null value is stored as empty text; av_free is still called, for null as well.
      values.emplace_back(name, v ? reinterpret_cast<const char*>(v) : "");
      ff::av_free(v);
    }
    return values;
  };
  const auto psp = applied("libx264-psp");
  EXPECT_GE(psp.size(), 15u);
  EXPECT_EQ(applied("libx264-mp4"), psp);
}

// Runs each test once for every entry of the built-in table.
class EveryBuiltinPreset : public EngineTest, public ::testing::WithParamInterface<TOptionsPreset> {};

TEST_P(EveryBuiltinPreset, AppliesToLibx264) {
  Job().SetVideoCodec("libx264");
  EXPECT_EQ(RaisedBy([&] { Job().ApplyPreset("vpre", std::string(GetParam().Name)); }), "");
}

// The texts go to the encoder only when a job runs; the ffmpeg CLI on the same
// libraries checks that libx264 takes every value and that the stream decodes.
TEST_P(EveryBuiltinPreset, LinkedEncoderAcceptsTheTextAndTheStreamDecodes) {
  // The test encodes 10 frames of a 160x120 test pattern through the CLI, then probes the result
  // with ffprobe.
  TTempDir dir;
  const std::string out = dir / "out.mp4";
  const std::string source = "-f lavfi -i testsrc=size=160x120:rate=25 -frames:v 10 -pix_fmt yuv420p";
  std::string log;
  ASSERT_EQ(EncodeWithCli(GetParam().Text, source, out, log), 0) << log;
  // Decodes every picture without a complaint.
  EXPECT_EQ(RunCommand("ffprobe -v error -count_frames -select_streams v "
                       "-show_entries stream=codec_name,nb_read_frames -of csv=p=0 " +
                       ShellQuote(out) + " 2>&1"),
            "h264,10\n");

  if (GetParam().Name.find("lossless") != std::string_view::npos) {
    // Decoded pictures must equal the source pictures.
    auto hashes = [&](const std::string& input) {
      // grep drops framemd5's comment lines, and awk keeps the last comma-separated field, which
      // is the hash of each frame.
      return RunCommand("ffmpeg -nostdin -v error " + input + " -pix_fmt yuv420p -f framemd5 - | grep -v '^#' | "
                        "awk -F, '{print $NF}'");
    };
    const std::string expected = hashes(source);
    // An empty source hash list would make the comparison below pass trivially.
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(hashes("-i " + ShellQuote(out)), expected);
  }
}

// Test names: the preset name without "libx264-".
std::string PresetTestName(const ::testing::TestParamInfo<TOptionsPreset>& info) {
  // substr(8) strips "libx264-" (8 characters); any character that is not alphanumeric becomes
  // '_', which leaves names such as "fast_firstpass" as they are.
  std::string n(info.param.Name.substr(8));
  for (char& c : n)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return n;
}

INSTANTIATE_TEST_SUITE_P(Presets, EveryBuiltinPreset,
                         ::testing::ValuesIn(BuiltinPresets().begin(), BuiltinPresets().end()), PresetTestName);

// What the players can decode: Main profile for PSP and PS3, Baseline for the
// iPod, at the level each preset names.
TEST(DevicePresets, EncodeToTheProfileTheDeviceDecodes) {
  // A null Level skips the level check for presets that do not name a level.
  const struct {
    const char* Preset;
    const char* Profile;
    const char* Level;
  } cases[] = {
      {"libx264-psp", "Main", "30"},
      {"libx264-mp4", "Main", "30"},
      {"libx264-ps3", "Main", "30"},
      {"libx264-ipod", "Constrained Baseline", "30"},
      {"libx264-ipod320", "Constrained Baseline", "13"},
      {"libx264-ipod640", "Constrained Baseline", "30"},
      {"libx264-baseline", "Constrained Baseline", nullptr},
      {"libx264-main", "Main", nullptr},
  };
  TTempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Preset);
    const std::string out = dir / (std::string(c.Preset) + ".mp4");
    std::string log;
    ASSERT_EQ(EncodeWithCli(TextOf(c.Preset),
                            "-f lavfi -i testsrc=size=320x240:rate=25 -frames:v 25 -pix_fmt yuv420p", out, log),
              0)
        << log;
    // FFprobe returns values keyed by flattened paths; at() throws if the key is missing, which
    // fails the test.
    const auto probe = FFprobe(out);
    EXPECT_EQ(probe.at("streams.stream.0.profile"), c.Profile);
    if (c.Level) {
      EXPECT_EQ(probe.at("streams.stream.0.level"), c.Level);
    }
  }
}

// --- preset files ---

TEST_F(Presets, FileWithCrLfBlankLinesAndSpacesApplies) {
  // The text mixes CR LF, blank lines, leading tab and spaces, spaces around '=', and a lone '\r'
  // between b and bf; all four values must still apply, so a lone CR also ends a line.
  const std::string path = WriteFile("mine.ffpreset", "\r\n  vcodec = libx264 \r\n\r\n\tg=99\r\nb=300000\rbf=2\n\n");
  ASSERT_EQ(Apply("fpre", path), "");
  // vcodec in a file sets the job's codec name, not an encoder option.
  EXPECT_EQ(Opt().VideoCodecName, "libx264");
  EXPECT_EQ(CodecInt(AVMEDIA_TYPE_VIDEO, "g"), 99);
  EXPECT_EQ(CodecInt(AVMEDIA_TYPE_VIDEO, "b"), 300000);
  EXPECT_EQ(CodecInt(AVMEDIA_TYPE_VIDEO, "bf"), 2);
}

TEST_F(Presets, FileCodecKeysIgnoreCaseAndCopyMeansStreamCopy) {
  const std::string path = WriteFile("codecs.ffpreset", "VCodec=copy\nACODEC=mp2\nsCodec=mov_text\n");
  // A path passed to "vpre" is read as a file when no built-in preset matches; keys match
  // regardless of case, and "copy" sets stream copy instead of a codec name.
  ASSERT_EQ(Apply("vpre", path), "");
  EXPECT_TRUE(Opt().VideoStreamCopy);
  EXPECT_EQ(Opt().AudioCodecName, "mp2");
  EXPECT_EQ(Opt().SubtitleCodecName, "mov_text");
}

TEST_F(Presets, EmptyFileAppliesNothing) {
  EXPECT_EQ(Apply("fpre", WriteFile("empty.ffpreset", "")), "");
  // A file with only whitespace and line breaks counts as empty: no error and nothing set.
  EXPECT_EQ(Apply("fpre", WriteFile("blank.ffpreset", " \r\n\t\n")), "");
  EXPECT_TRUE(Job().SetOptionNames().empty());
}

TEST_F(Presets, BadLinesFailAfterTheLinesBeforeThemApplied) {
  const struct {
    const char* Line;
    const char* Message;  // after "<preset name>: "
  } cases[] = {
      {"noequals", "Invalid syntax: \"noequals\""},
      {"=5", "Invalid syntax: \"=5\""},
      {"b=", "Invalid syntax: \"b=\""},
      {"b =  \t", "Invalid syntax: \"b =\""},
      {"nosuchoption=1", "Invalid option or argument: \"nosuchoption=1\", parsed as \"nosuchoption\" = \"1\""},
      {"g=twelve", "Invalid option or argument: \"g=twelve\", parsed as \"g\" = \"twelve\""},
      // Checked against the encoder already named.
      {"me_method=fastest", "Invalid option or argument: \"me_method=fastest\", parsed as \"me_method\" = \"fastest\""},
      {"nosuch=b=c", "Invalid option or argument: \"nosuch=b=c\", parsed as \"nosuch\" = \"b=c\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Line);
    Job().Reset();
    Job().SetVideoCodec("libx264");
    // g=77 comes before the bad line and bf=5 after it, so the checks below show that lines before
    // the bad one were applied and lines after it were not.
    const std::string path = WriteFile("bad.ffpreset", std::string("g=77\r\n") + c.Line + "\r\nbf=5\r\n");
    // The message is prefixed with the file path; for "b =  \t" the trailing whitespace is
    // trimmed, so the quoted text is "b =" and its value is empty.
    EXPECT_EQ(Apply("fpre", path), path + ": " + c.Message);
    EXPECT_EQ(CodecInt(AVMEDIA_TYPE_VIDEO, "g"), 77);
    EXPECT_FALSE(WasSet("bf"));
  }
}

TEST_F(Presets, MessagesNameTheLastNameLookedUp) {
  // Not built in under either name, so the file is read; its messages carry
  // the prefixed name, the last one looked up.
  const std::string path = WriteFile("slow", "junk\n");
  Job().SetVideoCodec("mpeg4");
  EXPECT_EQ(Apply("vpre", path), "mpeg4-" + path + ": Invalid syntax: \"junk\"");
  EXPECT_EQ(Apply("fpre", path), path + ": Invalid syntax: \"junk\"");
}

TEST_F(Presets, FilesThatAreNoPresetsFailClearly) {
  // 1 MiB + 1 bytes, starting with "g=7\n" and padded with line feeds, so only the size makes it
  // fail.
  const std::string big = WriteFile("big.ffpreset", std::string(1024 * 1024 + 1, '\n').replace(0, 4, "g=7\n"));
  // The length 7 is given explicitly because the text holds a NUL byte that would otherwise end
  // the string.
  const std::string binary = WriteFile("binary.ffpreset", std::string("g=7\n\0\x01\x02", 7));
  const std::string folder = dir_ / "folder";
  // A folder and /dev/null both exist but are not regular files, so both get that message.
  ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
  const struct {
    std::string Path, Message;
  } cases[] = {
      {big, "Preset file \"" + big + "\" is larger than 1 MiB"},
      {binary, "Preset file \"" + binary + "\" is not a text file"},
      {folder, "Preset file \"" + folder + "\" is not a regular file"},
      {"/dev/null", "Preset file \"/dev/null\" is not a regular file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Path);
    EXPECT_EQ(Apply("fpre", c.Path), c.Message);
    EXPECT_TRUE(Job().SetOptionNames().empty());
  }
  // Exactly the limit is still a preset.
  EXPECT_EQ(Apply("fpre", WriteFile("limit.ffpreset", std::string(1024 * 1024, '\n').replace(0, 4, "g=7\n"))), "");
  // A file of exactly 1048576 bytes is accepted and its g=7 applied.
  EXPECT_EQ(CodecInt(AVMEDIA_TYPE_VIDEO, "g"), 7);
}

TEST_F(Presets, FileThatCannotBeOpenedFailsWithTheReason) {
  const std::string loop = dir_ / "loop.ffpreset";
  // A symlink that points at itself makes opening fail with ELOOP, and the message carries the
  // system's text for that error.
  ASSERT_EQ(::symlink(loop.c_str(), loop.c_str()), 0);
  EXPECT_EQ(Apply("fpre", loop), "Preset file \"" + loop + "\" cannot be read: Too many levels of symbolic links");
}

TEST_F(Presets, UnreadableFileFailsClearly) {
  // Root can read a file even with mode 0, so the test cannot fail the open and is skipped.
  if (::geteuid() == 0) GTEST_SKIP() << "root reads every file";
  const std::string path = WriteFile("locked.ffpreset", "g=7\n");
  // Mode 0 removes all permissions, so the open fails with EACCES.
  ASSERT_EQ(::chmod(path.c_str(), 0), 0);
  EXPECT_EQ(Apply("fpre", path), "Preset file \"" + path + "\" cannot be read: Permission denied");
}

}  // namespace
