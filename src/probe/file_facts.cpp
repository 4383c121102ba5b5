/*
 * Turns what a probe reports about a file into the short texts of TFileFacts. DescribeFile takes
 * the file's name, duration and container from fileProbe and picks the first video and audio
 * stream there, then reads those streams' details from streamProbe when one is given. The helpers
 * above it each format one value and give empty text for an unknown one. Characters are counted as
 * UTF-8, so any byte that is not a continuation byte starts a new character.
 */
#include "probe/file_facts.h"

#include <cmath>
#include <cstdio>

#include "media/logger.h"

namespace tavo {

namespace {

// True for every byte except UTF-8 continuation bytes (10xxxxxx), so counting these bytes counts
// characters.
bool IsLeadByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }

std::size_t CharacterCount(const std::string& text) {
  std::size_t count = 0;
  for (char c : text) count += IsLeadByte(c) ? 1 : 0;
  return count;
}

// Bytes of the first `count` characters.
std::size_t PrefixBytes(const std::string& text, std::size_t count) {
  std::size_t seen = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Stops at the lead byte of character number count, counting from 0. For "héllo" and count 2
    // that is byte 3, so the prefix "hé" is 3 bytes; a shorter text gives its whole size.
    if (IsLeadByte(text[i]) && seen++ == count) return i;
  }
  return text.size();
}

std::string BaseName(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::string ShortDisplayName(const std::string& name) {
  if (CharacterCount(name) < 46) return name;
  const std::size_t dot = name.rfind('.');
  const std::string extension = dot == std::string::npos ? std::string() : name.substr(dot);
  // A 50-character name ending in ".mkv" becomes its first 40 characters, "..", ".mkv" and two
  // blanks, and a name without a dot gets no extension. The cut is counted in characters, so it
  // never falls inside a UTF-8 sequence.
  return name.substr(0, PrefixBytes(name, 40)) + ".." + extension + "  ";
}

std::string DurationText(int64_t microseconds) {
  if (microseconds < 0) return {};
  // For 83500000 µs this gives 83 whole seconds, then 83500 % 1000 = 500 milliseconds padded to
  // three digits.
  return Format("%lld.%.3d Second", static_cast<long long>(microseconds / 1000000), int(microseconds / 1000 % 1000));
}

std::string FramesPerSecondText(int num, int den) {
  if (num <= 0 || den <= 0) return {};
  // 30000/1001 prints as "29.970" and loses its trailing zero; 25/1 prints as "25.000" and loses
  // the zeros and then the dot.
  std::string text = Format("%.3f", double(num) / den);
  while (text.back() == '0') text.pop_back();
  if (text.back() == '.') text.pop_back();
  return text;
}

std::string TotalFrameText(const TVideoStreamInfo& video, int64_t fileDurationUs) {
  if (video.FrameCount > 0) return std::to_string(video.FrameCount);
  if (video.FrameRateNum <= 0 || video.FrameRateDen <= 0) return {};
  const int64_t duration = video.DurationUs > 0 ? video.DurationUs : fileDurationUs;
  if (duration <= 0) return {};
  // Rounded to the nearest frame, so 10 s at 30000/1001 is 299.7 and is given as 300.
  const double frames = double(duration) / 1e6 * video.FrameRateNum / video.FrameRateDen;
  return std::to_string(std::llround(frames));
}

std::string FirstAudioFormat(const std::string& infoText) {
  static constexpr char kMark[] = "Audio:";
  const std::size_t at = infoText.find(kMark);
  if (at == std::string::npos) return {};
  const std::size_t start = at + sizeof kMark;  // the mark and one blank
  // A mark at the very end of the text leaves start one past the end, which gives empty text.
  if (start > infoText.size()) return {};
  std::size_t end = infoText.find_first_of(",\n", start);
  if (end == std::string::npos) end = infoText.size();
  return infoText.substr(start, end - start);
}

std::string PositiveNumberText(int64_t value) { return value > 0 ? std::to_string(value) : std::string(); }

TFileFacts DescribeFile(TCustomAVProbe& fileProbe, TCustomAVProbe* streamProbe) {
  // Stream indices still come from fileProbe; only the streams' details are read from this probe.
  TCustomAVProbe& streams = streamProbe ? *streamProbe : fileProbe;
  TFileFacts facts;
  const std::string name = BaseName(fileProbe.FileName());
  facts.SourceName = ShortDisplayName(name);
  facts.NameShortened = facts.SourceName != name;
  TFileStreamInfo file;
  fileProbe.GetFileStreamInfo(file);
  facts.FileLength = DurationText(file.Duration);
  facts.Format = fileProbe.FormatName();

  const int v = fileProbe.FirstVideoStreamIndex();
  if (fileProbe.IsVideoStream(v)) {
    TVideoStreamInfo video;
    streams.GetVideoStreamInfo(v, video);
    // The size it is seen at, and how the stored picture is turned for that.
    const TVideoDescription& picture = video.Picture;
    if (picture.Width > 0 && picture.Height > 0) {
      facts.Resolution = std::to_string(picture.Width) + "x" + std::to_string(picture.Height);
      if (!picture.Turn.None()) facts.Resolution += " (" + DisplayTurnText(picture.Turn) + ")";
    }
    facts.BitRate = PositiveNumberText(video.BitRate);
    facts.FrameRate = FramesPerSecondText(video.FrameRateNum, video.FrameRateDen);
    facts.TotalFrame = TotalFrameText(video, file.Duration);
    facts.Colour = ColourSummary(picture.Colour);
    facts.ColourDetails = ColourText(picture.Colour);
    if (const std::string hdr = HdrMetadataText(picture.Colour); !hdr.empty()) facts.ColourDetails += "; " + hdr;
  }

  const int a = fileProbe.FirstAudioStreamIndex();
  if (fileProbe.IsAudioStream(a)) {
    TAudioStreamInfo audio;
    streams.GetAudioStreamInfo(a, audio);
    facts.AudioBitRate = PositiveNumberText(audio.BitRate);
    facts.SampleRate = PositiveNumberText(audio.SampleRate);
    facts.Channel = PositiveNumberText(audio.Channels);
    facts.AudioFormat = FirstAudioFormat(fileProbe.GetInfoText());
  }
  return facts;
}

}  // namespace tavo
