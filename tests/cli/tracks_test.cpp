// Everything in a file besides its picture and first sound: subtitles kept,
// burned in or left out, sound tracks chosen, tags, chapters and covers kept
// where the container holds them, optional streams that never fail or delay
// a conversion, and the newer profiles' sizes that never upscale.
#include <gtest/gtest.h>

#include <strings.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cli/profile_run.h"
#include "engine/ffmpeg.h"
#include "profiles/track_plan.h"
#include "support/track_fixtures.h"

using namespace tavo;
using namespace tavo::test;

namespace {

using TProbe = std::map<std::string, std::string>;

std::string Value(const TProbe& p, const std::string& key) {
  const auto it = p.find(key);
  return it == p.end() ? "" : it->second;
}

// A tag, whatever case the container stores its name in ("COMMENT" in MKV).
std::string Tag(const TProbe& p, const std::string& prefix, const std::string& name) {
  for (const auto& [key, value] : p)
    if (key.size() == prefix.size() + name.size() && strncasecmp(key.c_str(), prefix.c_str(), prefix.size()) == 0 &&
        strcasecmp(key.c_str() + prefix.size(), name.c_str()) == 0)
      return value;
  return "";
}

// "type:codec:language" of every stream but data (the MP4 chapter track), in
// order; covers marked "cover".
std::vector<std::string> StreamList(const TProbe& p) {
  std::vector<std::string> list;
  for (int i = 0; i < 16; ++i) {
    const std::string base = "streams.stream." + std::to_string(i) + ".";
    if (!p.count(base + "codec_type")) break;
    if (Value(p, base + "codec_type") == "data" && Value(p, base + "codec_name") != "klv") continue;
    std::string entry = Value(p, base + "codec_type") + ":" + Value(p, base + "codec_name");
    const std::string language = Tag(p, base + "tags.", "language");
    if (!language.empty() && language != "und") entry += ":" + language;
    if (Value(p, base + "disposition.attached_pic") == "1") entry += ":cover";
    list.push_back(entry);
  }
  return list;
}

std::string Joined(const std::vector<std::string>& items) {
  std::string text;
  for (const std::string& s : items) text += (text.empty() ? "" : " ") + s;
  return text;
}

int ChapterCount(const std::string& file) {
  const std::string out = RunCommand("ffprobe -v error -show_chapters -of csv=p=0 " + ShellQuote(file));
  int lines = 0;
  for (char c : out) lines += c == '\n';
  return lines;
}

// The grey levels of the frame shown at `seconds`.
std::vector<uint8_t> GreyFrame(const std::string& file, double seconds, int w, int h) {
  const std::string out = RunCommand("ffmpeg -nostdin -v error -ss " + std::to_string(seconds) + " -i " +
                                     ShellQuote(file) + " -frames:v 1 -f rawvideo -pix_fmt gray -");
  if (out.size() != size_t(w) * h) return {};
  return std::vector<uint8_t>(out.begin(), out.end());
}

// Mean difference of two grey frames over rows [top, bottom), columns
// [left, right) (every column when right is 0).
double RowsDiffer(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, int w, int top, int bottom, int left = 0,
                  int right = 0) {
  if (right <= left) right = w;
  double sum = 0;
  for (int y = top; y < bottom; ++y)
    for (int x = left; x < right; ++x) sum += std::abs(int(a[size_t(y) * w + x]) - int(b[size_t(y) * w + x]));
  return sum / (double(right - left) * (bottom - top));
}

class TracksTest : public TProfileRunTest {
 protected:
  static void SetUpTestSuite() {
    TProfileRunTest::SetUpTestSuite();
    dir_ = new TTempDir;
    MakeFilm(dir_->Path(), Film());
    MakeSongWithCover(Song());
    // Kept for trying the sources by hand when asked.
    if (const char* keep = std::getenv("TAVO_KEEP_TRACK_FIXTURES"))
      for (const std::string& f : {Film(), Song()})
        std::filesystem::copy_file(f, std::string(keep) + "/" + f.substr(f.rfind('/') + 1),
                                   std::filesystem::copy_options::overwrite_existing);
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }
  static std::string Film() { return *dir_ / "film.mkv"; }
  static std::string Song() { return *dir_ / "song.mp3"; }

  void Choose(int profile, TSubtitleMode mode, const std::string& subtitleLanguage = "",
              const std::string& audioTrack = "") {
    TTrackSettings t;
    t.Subtitles = mode;
    t.SubtitleLanguage = subtitleLanguage;
    t.AudioTrack = audioTrack;
    WriteTrackSettings(settings_->Ini(), profile, t);
  }

  // Queues and converts one row (cut from trimStart microseconds); the
  // output's name, "" on failure.
  std::string Convert(const std::string& source, int profile, std::vector<std::string>* dropped = nullptr,
                      int64_t trimStart = 0) {
    TlvFilesRecord row;
    row.TrimStart = trimStart;
    const TQueuedRow q = Queue(source, profile, &row);
    EXPECT_GE(q.Task, 0) << q.Error;
    if (q.Task < 0) return "";
    const auto ends = Run();
    const TTerminateInfo& end = ends.at(q.Task);
    EXPECT_TRUE(end.Finished && !end.Exception) << source << " -> " << profile << ": " << end.ExceptionMsg;
    if (dropped) {
      *dropped = q.Dropped;
      for (const std::string& line : component_.Tasks().Item(q.Task).DroppedStreams()) dropped->push_back(line);
    }
    component_.ClearTasks();
    return end.Finished ? q.OutputFile : "";
  }

  static TTempDir* dir_;
};

TTempDir* TracksTest::dir_ = nullptr;

TEST_F(TracksTest, SubtitlesAndSoundTracksAreKeptChosenOrLeftOutAsChosen) {
  const struct {
    int Profile;
    TSubtitleMode Mode;
    const char* SubtitleLanguage;
    const char* AudioTrack;
    const char* Streams;   // what the output holds
    const char* Dropped;   // a word of what is said to be left out ("" nothing)
  } cases[] = {
      // MP4: text as mov_text, the DVD pictures cannot go there.
      {2303, TSubtitleMode::smKeep, "", "", "video:h264 audio:aac:eng subtitle:mov_text:eng", "not chosen"},
      {2303, TSubtitleMode::smKeep, "fre", "2", "video:h264 audio:aac:fre subtitle:mov_text:fre", "not chosen"},
      {2303, TSubtitleMode::smKeep, "all", "all",
       "video:h264 audio:aac:eng audio:aac:fre subtitle:mov_text:eng subtitle:mov_text:fre", "dvd_subtitle"},
      {2303, TSubtitleMode::smNone, "", "", "video:h264 audio:aac:eng", "sound #2"},
      // MKV keeps every kind as it is.
      {2200, TSubtitleMode::smKeep, "all", "all",
       "video:h264 audio:aac:eng audio:aac:fre subtitle:subrip:eng subtitle:ass:fre subtitle:dvd_subtitle:ger", ""},
      {2200, TSubtitleMode::smKeep, "ger", "", "video:h264 audio:aac:eng subtitle:dvd_subtitle:ger", "not chosen"},
      // WebM: WebVTT; its one sound track.
      {2702, TSubtitleMode::smKeep, "all", "all", "video:vp8 audio:vorbis:eng subtitle:webvtt:eng subtitle:webvtt:fre",
       "dvd_subtitle"},
      // Burned in: no subtitle track left.
      {2303, TSubtitleMode::smBurnIn, "eng", "", "video:h264 audio:aac:eng", "sound #2"},
      // Sound only.
      {2400, TSubtitleMode::smKeep, "", "2", "audio:mp3", "sound #1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.Profile) + " " + SubtitleModeText(c.Mode) + " " + c.SubtitleLanguage + " audio " +
                 c.AudioTrack);
    Choose(c.Profile, c.Mode, c.SubtitleLanguage, c.AudioTrack);
    std::vector<std::string> dropped;
    const std::string out = Convert(Film(), c.Profile, &dropped);
    ASSERT_FALSE(out.empty());
    const TProbe p = FFprobe(out);
    EXPECT_EQ(Joined(StreamList(p)), c.Streams);
    EXPECT_NEAR(Seconds(p), 2.0, 0.15);
    if (*c.Dropped)
      EXPECT_NE(Joined(dropped).find(c.Dropped), std::string::npos) << Joined(dropped);
    else
      EXPECT_TRUE(dropped.empty()) << Joined(dropped);
  }
}

TEST_F(TracksTest, ABurnedInSubtitleIsDrawnIntoThePicture) {
  Choose(2303, TSubtitleMode::smNone);
  const std::string plain = Convert(Film(), 2303);
  // The French ASS track: its own large yellow style.
  Choose(2303, TSubtitleMode::smBurnIn, "fre");
  const std::string burned = Convert(Film(), 2303);
  ASSERT_FALSE(plain.empty());
  ASSERT_FALSE(burned.empty());
  const TProbe p = FFprobe(burned);
  const int w = std::atoi(Value(p, "streams.stream.0.width").c_str());
  const int h = std::atoi(Value(p, "streams.stream.0.height").c_str());
  const std::vector<uint8_t> a = GreyFrame(plain, 1.0, w, h), b = GreyFrame(burned, 1.0, w, h);
  ASSERT_FALSE(a.empty());
  ASSERT_EQ(a.size(), b.size());
  // The text sits at the bottom of the picture; the top is the same clip.
  EXPECT_GT(RowsDiffer(a, b, w, h * 3 / 4, h), 8.0);
  EXPECT_LT(RowsDiffer(a, b, w, 0, h / 4), 3.0);
  // After the subtitle's end nothing is drawn any more.
  const std::vector<uint8_t> a2 = GreyFrame(plain, 1.96, w, h), b2 = GreyFrame(burned, 1.96, w, h);
  ASSERT_FALSE(a2.empty());
  EXPECT_LT(RowsDiffer(a2, b2, w, h * 3 / 4, h), 3.0);
}

TEST_F(TracksTest, PictureSubtitlesAreBurnedIntoThePictureOnTheirOwnTimes) {
  // The Film's DVD subtitles (a bar shown 0.2-1.0 s) and the same bar as a
  // Blu-ray's PGS, which states no end: an empty display set at 1.0 s ends it.
  const std::string pgs = *dir_ / "pgs_film.mkv";
  MakePgsSubtitles(*dir_ / "pgs.mkv", 320, 180);
  // -copyts: the subtitles keep their times (each input would start at 0).
  Ff("-copyts -i " + ShellQuote(Film()) + " -i " + ShellQuote(*dir_ / "pgs.mkv") +
     " -map 0:v -map 0:a:0 -map 1 -c copy " + ShellQuote(pgs));
  const std::string cues = RunCommand("ffprobe -v error -select_streams s -show_entries packet=pts_time -of csv=p=0 " +
                                      ShellQuote(pgs));
  ASSERT_EQ(cues, "0.200000\n1.000000\n");
  const struct {
    const char* Name;
    std::string Source;
    int Profile;
    int64_t TrimStart;  // microseconds
  } cases[] = {
      {"DVD into MP4, scaled and letterboxed", Film(), 2303, 0},
      {"DVD into MP4, cut at 0.3 s", Film(), 2303, 300000},
      {"PGS into MKV", pgs, 2200, 0},
      {"PGS into MP4, cut at 0.3 s", pgs, 2303, 300000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    Choose(c.Profile, TSubtitleMode::smNone);
    const std::string plain = Convert(c.Source, c.Profile, nullptr, c.TrimStart);
    Choose(c.Profile, TSubtitleMode::smBurnIn, "ger");
    std::vector<std::string> dropped;
    const std::string burned = Convert(c.Source, c.Profile, &dropped, c.TrimStart);
    ASSERT_FALSE(plain.empty());
    ASSERT_FALSE(burned.empty());
    EXPECT_EQ(Joined(dropped).find("not burned in"), std::string::npos) << Joined(dropped);
    const TProbe p = FFprobe(burned);
    EXPECT_EQ(StreamOf(p, "subtitle"), -1);
    const int w = std::atoi(Value(p, "streams.stream.0.width").c_str());
    const int h = std::atoi(Value(p, "streams.stream.0.height").c_str());
    // Where the 320x180 picture lands: the whole width, between bars.
    const double s = w / 320.0;
    const int top = int(std::lround((h - 180 * s) / 2));
    const int barTop = top + int(143 * s), barBottom = top + int(157 * s);
    const int barLeft = int(113 * s), barRight = int(207 * s);
    const double offset = c.TrimStart / 1e6;
    // The output's frame rate (29.97) takes its pictures up to a few
    // hundredths later than the source's: the times keep off the edges.
    for (const double at : {0.0, 0.4, 0.6, 0.8, 1.2, 1.5}) {
      if (at - offset < 0) continue;
      SCOPED_TRACE("source time " + std::to_string(at));
      const std::vector<uint8_t> a = GreyFrame(plain, at - offset, w, h), b = GreyFrame(burned, at - offset, w, h);
      ASSERT_FALSE(a.empty());
      ASSERT_EQ(a.size(), b.size());
      const double bar = RowsDiffer(a, b, w, barTop, barBottom, barLeft, barRight);
      if (at > 0.2 && at < 1.0)
        EXPECT_GT(bar, 30.0);
      else
        EXPECT_LT(bar, 4.0);
      // The rest of the picture, and the letterbox bars, are the same clip.
      EXPECT_LT(RowsDiffer(a, b, w, top + 4, top + int(100 * s)), 3.0);
      if (top >= 4) {
        EXPECT_LT(RowsDiffer(a, b, w, 0, top - 2), 1.5);
      }
    }
  }
}

TEST_F(TracksTest, ABurnedInPictureSubtitleLooksAsTheFfmpegCliOverlaysIt) {
  Choose(2303, TSubtitleMode::smBurnIn, "ger");
  const std::string ours = Convert(Film(), 2303);
  ASSERT_FALSE(ours.empty());
  const TProbe p = FFprobe(ours);
  const int w = std::atoi(Value(p, "streams.stream.0.width").c_str());
  const int h = std::atoi(Value(p, "streams.stream.0.height").c_str());
  const int shown = w * 180 / 320, top = (h - shown) / 2;
  const std::string cli = tmp_ / "cli_overlay.mp4";
  Ff("-i " + ShellQuote(Film()) + " -filter_complex \"[0:v][0:s:2]overlay,scale=" + std::to_string(w) + ":" +
     std::to_string(shown) + ",pad=" + std::to_string(w) + ":" + std::to_string(h) + ":0:" + std::to_string(top) +
     "\" -an -c:v libx264 -preset ultrafast -crf 16 " + ShellQuote(cli));
  for (const double at : {0.6, 1.5}) {
    SCOPED_TRACE(at);
    const std::vector<uint8_t> a = GreyFrame(cli, at, w, h), b = GreyFrame(ours, at, w, h);
    ASSERT_FALSE(a.empty());
    ASSERT_EQ(a.size(), b.size());
    EXPECT_LT(RowsDiffer(a, b, w, 0, h), 4.0);
    EXPECT_LT(RowsDiffer(a, b, w, top + shown * 143 / 180, top + shown * 157 / 180, w * 113 / 320, w * 207 / 320), 8.0);
  }
}

TEST_F(TracksTest, TagsAndChaptersAreKeptWhereTheContainerHoldsThem) {
  Choose(2303, TSubtitleMode::smNone);
  Choose(2200, TSubtitleMode::smNone);
  for (const int profile : {2303, 2200}) {
    SCOPED_TRACE(profile);
    const std::string out = Convert(Film(), profile);
    ASSERT_FALSE(out.empty());
    const TProbe p = FFprobe(out);
    EXPECT_EQ(Tag(p, "format.tags.", "title"), "A Film");
    EXPECT_EQ(Tag(p, "format.tags.", "comment"), "kept");
    EXPECT_EQ(Tag(p, "format.tags.", "date").substr(0, 4), "2021");
    EXPECT_EQ(ChapterCount(out), 2);
    // The old encoder's tag on the source's sound is not the new stream's.
    EXPECT_EQ(RunCommand("ffprobe -v error -show_entries stream_tags -of flat " + ShellQuote(out)).find("OldEncoder"),
              std::string::npos);
  }
  const std::string mp3 = Convert(Film(), 2400);
  const TProbe p = FFprobe(mp3);
  EXPECT_EQ(Tag(p, "format.tags.", "title"), "A Film");
}

TEST_F(TracksTest, ACoverIsKeptBySoundProfilesThatHoldOneAndNeverBecomesTheVideo) {
  const struct {
    int Profile;
    const char* Streams;
  } cases[] = {{2303, "audio:aac"},  // a video profile: converted as sound
               {2400, "audio:mp3 video:mjpeg:cover"},
               {2402, "audio:aac video:mjpeg:cover"},
               {3001, "audio:flac video:mjpeg:cover"},
               // Ogg keeps it as a comment, which readers show as the cover.
               {2405, "audio:vorbis video:mjpeg:cover"},
               {2404, "audio:pcm_s16le"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Profile);
    std::vector<std::string> dropped;
    const std::string out = Convert(Song(), c.Profile, &dropped);
    ASSERT_FALSE(out.empty());
    const TProbe p = FFprobe(out);
    EXPECT_EQ(Joined(StreamList(p)), c.Streams);
    EXPECT_NEAR(Seconds(p), 1.0, 0.15);
    // Ogg keeps tags with the sound.
    EXPECT_EQ(Tag(p, c.Profile == 2405 ? "streams.stream.0.tags." : "format.tags.", "title"), "Song");
    // WAV holds no cover, and says so.
    EXPECT_EQ(Joined(dropped).find("cover") != std::string::npos, c.Profile == 2404) << Joined(dropped);
  }
}

TEST_F(TracksTest, AnEarlyDataStreamNeitherDelaysNorLengthensTheOutput) {
  const std::string plain = *dir_ / "broadcast_plain.ts", early = *dir_ / "broadcast.ts";
  Ff("-f lavfi -i testsrc=size=320x180:rate=25 -f lavfi -i sine=frequency=440:sample_rate=48000 -t 1 "
     "-c:v mpeg2video -c:a mp2 -f mpegts " + ShellQuote(plain));
  AddEarlyDataStream(plain, early, 0.7);
  if (const char* keep = std::getenv("TAVO_KEEP_TRACK_FIXTURES"))
    std::filesystem::copy_file(early, std::string(keep) + "/broadcast.ts",
                               std::filesystem::copy_options::overwrite_existing);
  const TProbe source = FFprobe(early);
  ASSERT_NE(Joined(StreamList(source)).find("data:klv"), std::string::npos) << Joined(StreamList(source));
  for (const int profile : {2303, 2200, 2400}) {
    SCOPED_TRACE(profile);
    Choose(profile, TSubtitleMode::smKeep);
    const std::string a = Convert(plain, profile), b = Convert(early, profile);
    ASSERT_FALSE(a.empty());
    ASSERT_FALSE(b.empty());
    EXPECT_NEAR(Seconds(b), Seconds(a), 0.05);
    EXPECT_LT(std::atof(Value(FFprobe(b), "format.start_time").c_str()), 0.1);
  }
}

TEST_F(TracksTest, PictureSubtitlesNeverFailAConversion) {
  // Only the DVD subtitles beside the picture and sound: every container.
  const std::string source = *dir_ / "dvd_only.mkv";
  Ff("-i " + ShellQuote(Film()) + " -map 0:v -map 0:a:0 -map 0:s:2 -c copy " + ShellQuote(source));
  for (const int profile : {2303, 2200, 2502, 2702, 2304}) {
    SCOPED_TRACE(profile);
    Choose(profile, TSubtitleMode::smKeep);
    std::vector<std::string> dropped;
    const std::string out = Convert(source, profile, &dropped);
    ASSERT_FALSE(out.empty());
    const bool mkv = profile == 2200 || profile == 2502;
    EXPECT_EQ(StreamOf(FFprobe(out), "subtitle") >= 0, mkv);
    if (!mkv) {
      EXPECT_NE(Joined(dropped).find("dvd_subtitle"), std::string::npos) << Joined(dropped);
    }
  }
}

TEST_F(TracksTest, ASubtitleFileBesideTheSourceIsKeptAsATrack) {
  // An episode without subtitles and its SubRip file of the same name.
  const std::string source = *dir_ / "episode.mp4";
  Ff("-i " + ShellQuote(Film()) + " -map 0:v -map 0:a:0 -c copy " + ShellQuote(source));
  {
    std::ofstream srt(*dir_ / "episode.srt");
    srt << "1\n00:00:00,600 --> 00:00:01,500\nFROM THE FILE BESIDE\n\n";
  }
  const struct {
    int Profile;
    int64_t TrimStart;  // microseconds, -1 none
    const char* Streams;
    double FirstCue;  // seconds in the output, < 0 when no track
    const char* Dropped;
  } cases[] = {
      {2303, -1, "video:h264 audio:aac:eng subtitle:mov_text", 0.6, ""},
      {2200, -1, "video:h264 audio:aac:eng subtitle:subrip", 0.6, ""},
      // Cut as the picture is: the cue keeps its place on the pictures.
      {2200, 400000, "video:h264 audio:aac:eng subtitle:subrip", 0.2, ""},
      {2304, -1, "", -1, "subtitle file"},  // AVI holds no subtitles
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.Profile) + " trim " + std::to_string(c.TrimStart));
    Choose(c.Profile, TSubtitleMode::smKeep);
    TlvFilesRecord row;
    row.TrimStart = c.TrimStart;
    const TQueuedRow q = Queue(source, c.Profile, &row);
    ASSERT_GE(q.Task, 0) << q.Error;
    const auto ends = Run();
    ASSERT_TRUE(ends.at(q.Task).Finished) << ends.at(q.Task).ExceptionMsg;
    component_.ClearTasks();
    const TProbe p = FFprobe(q.OutputFile);
    if (*c.Streams)
      EXPECT_EQ(Joined(StreamList(p)), c.Streams);
    else
      EXPECT_EQ(Joined(StreamList(p)).find("subtitle"), std::string::npos) << Joined(StreamList(p));
    EXPECT_NEAR(Seconds(p), c.TrimStart > 0 ? 1.6 : 2.0, 0.15);
    if (c.FirstCue >= 0) {
      // The first sample with text: MP4 fills the time before it with an
      // empty one (2 bytes), as the ffmpeg CLI's output does.
      const std::string cues = RunCommand(
          "ffprobe -v error -select_streams s -show_entries packet=pts_time,size -of csv=p=0 " + ShellQuote(q.OutputFile));
      double first = -1;
      std::istringstream lines(cues);
      for (std::string line; first < 0 && std::getline(lines, line);)
        if (const size_t comma = line.find(','); comma != std::string::npos && std::atoi(line.c_str() + comma + 1) > 2)
          first = std::atof(line.c_str());
      EXPECT_NEAR(first, c.FirstCue, 0.05) << cues;
    }
    if (*c.Dropped) {
      EXPECT_NE(Joined(q.Dropped).find(c.Dropped), std::string::npos) << Joined(q.Dropped);
    }
  }
}

TEST_F(TracksTest, ASubtitleFileThatCannotBeReadIsLeftOutNotFatal) {
  const std::string source = *dir_ / "broken_side.mp4";
  Ff("-i " + ShellQuote(Film()) + " -map 0:v -map 0:a:0 -c copy " + ShellQuote(source));
  {
    std::ofstream srt(*dir_ / "broken_side.srt", std::ios::binary);
    for (int i = 0; i < 4096; ++i) srt.put(char((i * 131 + 7) & 0xff));
  }
  for (const TSubtitleMode mode : {TSubtitleMode::smKeep, TSubtitleMode::smBurnIn}) {
    SCOPED_TRACE(SubtitleModeText(mode));
    Choose(2303, mode);
    std::vector<std::string> dropped;
    const std::string out = Convert(source, 2303, &dropped);
    ASSERT_FALSE(out.empty());
    EXPECT_EQ(Joined(StreamList(FFprobe(out))), "video:h264 audio:aac:eng");
    EXPECT_NE(Joined(dropped).find("broken_side.srt"), std::string::npos) << Joined(dropped);
  }
}

TEST_F(TracksTest, TheEngineDropsSubtitlesItsOutputCannotHold) {
  // The ffmpeg CLI's way: no track choice, the container's own subtitle codec.
  const std::string source = *dir_ / "dvd_only_engine.mkv";
  Ff("-i " + ShellQuote(Film()) + " -map 0:v -map 0:a:0 -map 0:s:2 -c copy " + ShellQuote(source));
  for (const char* ext : {"mp4", "webm", "mkv"}) {
    SCOPED_TRACE(ext);
    TFFmpeg job;
    job.Reset();
    ASSERT_TRUE(job.AddInputFile(source)) << job.LastErrMsg();
    if (std::string(ext) == "webm") {
      job.SetVideoCodec("libvpx");
      job.SetAudioCodec("libvorbis");
    }
    const std::string out = tmp_ / (std::string("engine.") + ext);
    ASSERT_GE(job.AddOutputFile(out), 0) << job.LastErrMsg();
    ASSERT_TRUE(job.Start(false));
    EXPECT_FALSE(job.HasError()) << job.ErrorText();
    // Pictures cannot become text: MKV's own subtitle codec (ASS) cannot take them either.
    EXPECT_NE(Joined(job.DroppedStreams()).find("dvd_subtitle"), std::string::npos) << Joined(job.DroppedStreams());
    EXPECT_EQ(StreamOf(FFprobe(out), "subtitle"), -1);
    EXPECT_NEAR(Seconds(FFprobe(out)), 2.0, 0.15);
  }
}

TEST_F(TracksTest, TheEngineDrawsThePictureSubtitleStreamAskedForAndOnlyThat) {
  // The Film's streams: 0 video, 1-2 sound, 3 SRT, 4 ASS, 5 DVD subtitles.
  const auto convert = [&](const char* burn, const std::string& out, std::vector<std::string>& dropped) {
    TFFmpeg job;
    job.Reset();
    ASSERT_TRUE(job.AddInputFile(Film())) << job.LastErrMsg();
    job.ParseOption("sn", "1");
    if (*burn) job.ParseOption("burn_subtitle_stream", burn);
    ASSERT_GE(job.AddOutputFile(out), 0) << job.LastErrMsg();
    ASSERT_TRUE(job.Start(false));
    EXPECT_FALSE(job.HasError()) << job.ErrorText();
    dropped = job.DroppedStreams();
  };
  std::vector<std::string> dropped;
  const std::string plain = tmp_ / "engine_plain.mkv";
  convert("", plain, dropped);
  const std::vector<uint8_t> a = GreyFrame(plain, 0.6, 320, 180);
  ASSERT_FALSE(a.empty());
  const struct {
    const char* Stream;
    bool Drawn;
    const char* Said;  // in the dropped lines ("" nothing)
  } cases[] = {{"0:5", true, ""}, {"0:3", false, "only picture subtitles"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Stream);
    const std::string out = tmp_ / (std::string("engine_burn_") + c.Stream[2] + ".mkv");
    convert(c.Stream, out, dropped);
    EXPECT_EQ(StreamOf(FFprobe(out), "subtitle"), -1);
    const std::vector<uint8_t> b = GreyFrame(out, 0.6, 320, 180);
    ASSERT_EQ(a.size(), b.size());
    EXPECT_EQ(RowsDiffer(a, b, 320, 143, 157, 113, 207) > 30, c.Drawn);
    EXPECT_LT(RowsDiffer(a, b, 320, 0, 100), 3.0);
    if (*c.Said) {
      EXPECT_NE(Joined(dropped).find(c.Said), std::string::npos) << Joined(dropped);
    } else {
      EXPECT_TRUE(dropped.empty()) << Joined(dropped);
    }
  }
}

TEST_F(TracksTest, NewerProfilesNeverUpscale) {
  const struct {
    const char* Size;
    int Profile;
    const char* Expected;
  } cases[] = {{"176x144", 2800, "176x144"}, {"480x270", 2800, "480x270"}, {"321x241", 2800, "320x240"},
               {"1280x720", 2702, "852x480"}, {"176x144", 1, "320x240"}};  // a device size stays fixed
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.Size) + " " + std::to_string(c.Profile));
    const std::string source = tmp_ / (std::string("small_") + c.Size + ".mkv");
    // Lossless 4:4:4 takes odd sizes, as some screen recordings have.
    Ff(std::string("-f lavfi -i testsrc=size=") + c.Size + ":rate=25 -t 1 -c:v ffv1 -pix_fmt yuv444p " +
       ShellQuote(source));
    const std::string out = Convert(source, c.Profile);
    ASSERT_FALSE(out.empty());
    const TProbe p = FFprobe(out);
    const int v = StreamOf(p, "video");
    EXPECT_EQ(Field(p, v, "width") + "x" + Field(p, v, "height"), c.Expected);
  }
}

}  // namespace
