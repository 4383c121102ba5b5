// The named options of a job: ParseOption and the value parsers behind it.
#include <cerrno>
#include <cmath>
#include <cstring>
#include <span>
#include <ctime>
#include <string_view>

#include "engine/ffmpeg.h"
#include "media/paths.h"

namespace tavo {
namespace {

// Accepts only a string that strtol consumes to its end as a base-10 number that fits an int. For
// example "12" gives 12, while "12a" and "12 " are rejected because end stops short of the
// terminator. An empty string is rejected explicitly, since strtol would return 0 for it with end
// already at the terminator. Leading blanks pass, because strtol skips them.
int ParseInt(const std::string& value) {
  char* end = nullptr;
  // strtol sets ERANGE on overflow but never clears errno, so an error left over from an earlier
  // call would otherwise reject a good number.
  errno = 0;
  const long v = std::strtol(value.c_str(), &end, 10);
  if (value.empty() || *end || errno == ERANGE || v < INT_MIN || v > INT_MAX)
    Raise("'" + value + "' is not a valid integer value");
  return int(v);
}

// Same rules as ParseInt, but the value is returned at the full width strtoll produced, with no
// narrower range check.
int64_t ParseInt64(const std::string& value) {
  char* end = nullptr;
  errno = 0;
  const long long v = std::strtoll(value.c_str(), &end, 10);
  if (value.empty() || *end || errno == ERANGE) Raise("'" + value + "' is not a valid integer value");
  return v;
}

// The whole string must be a number; the double result is narrowed to float on return.
float ParseFloat(const std::string& value) {
  char* end = nullptr;
  const double v = std::strtod(value.c_str(), &end);
  if (value.empty() || *end) Raise("'" + value + "' is not a valid floating point value");
  return float(v);
}

// Only the exact text "0" turns a flag off; "", "false" and "no" all count as on.
bool ParseFlag(const std::string& value) { return value != "0"; }

// Reads integers separated by exactly one character each ("0:1", "0.1:2.0").
std::vector<int> ReadSeparatedInts(const std::string& value, size_t most) {
  // strtol with base 0 reads "0x10" as 16 and "010" as 8. After each number exactly one character
  // is skipped, whatever it is. Tracing "0.1:2.0" with most = 4: 0, skip '.', 1, skip ':', 2, skip
  // '.', 0, giving {0,1,2,0}. Text that is not a number reads as 0, so the result always holds at
  // least one value, even for "".
  std::vector<int> out;
  const char* p = value.c_str();
  while (out.size() < most) {
    char* end = nullptr;
    out.push_back(int(std::strtol(p, &end, 0)));
    if (!*end) break;
    p = end + 1;
  }
  return out;
}

}  // namespace

// av_parse_time writes microseconds; the duration flag selects its duration syntax over its date
// syntax. A negative return is reported with the option's name and the text as given.
int64_t TCustomFFmpeg::ParseTime(const std::string& name, const std::string& value, bool duration) const {
  int64_t us = 0;
  if (ff::av_parse_time(&us, value.c_str(), duration) < 0)
    Raise(Format("Invalid %s specification for %s: %s", duration ? "duration" : "date", name.c_str(), value.c_str()));
  return us;
}

// Fields are file, stream, sync file and sync stream, and missing ones are filled from those
// before them. For example "1:2" gives {1,2,1,2} and "3" gives {3,0,3,0}.
void TCustomFFmpeg::AddStreamMap(const std::string& value) {
  const std::vector<int> v = ReadSeparatedInts(value, 4);
  TStreamMap m;
  m.File = v[0];
  m.Stream = v.size() > 1 ? v[1] : 0;
  m.SyncFile = v.size() > 2 ? v[2] : m.File;
  m.SyncStream = v.size() > 3 ? v[3] : m.Stream;
  // The count is checked before the push, so the list stops at kMaxStreamMaps and a rejected map
  // adds nothing.
  if (opt_.StreamMaps.size() >= size_t(kMaxStreamMaps)) Raise("Too many stream maps");
  opt_.StreamMaps.push_back(m);
}

// "out:in" text, where a missing input file number means 0; the count is capped at
// kMaxMetaDataMaps, as with stream maps.
void TCustomFFmpeg::AddMetaDataMap(const std::string& value) {
  const std::vector<int> v = ReadSeparatedInts(value, 2);
  if (opt_.MetaDataMaps.size() >= size_t(kMaxMetaDataMaps)) Raise("Too many metadata maps");
  opt_.MetaDataMaps.push_back({v[0], v.size() > 1 ? v[1] : 0});
}

// "index:scale" text; an index with nothing after it stores 0, which means no scale. The index is
// range-checked before the scale is read.
void TCustomFFmpeg::SetTsScale(const std::string& value) {
  char* end = nullptr;
  const long index = std::strtol(value.c_str(), &end, 0);
  if (index < 0 || index >= kMaxStreams) Raise(Format("stream index over MAX_STREAMS(%d)", kMaxStreams));
  const double scale = *end ? std::strtod(end + 1, nullptr) : 0;
  // The row is the number of inputs already opened, which is the index of the next input, clamped
  // to the last row once kMaxFiles inputs exist. For example "1:0.5" after two inputs sets
  // TsScale[2][1] to 0.5.
  opt_.TsScale[inputs_.size() < size_t(kMaxFiles) ? inputs_.size() : kMaxFiles - 1][size_t(index)] = scale;
}

// "index:value" text, for example "0:256", sets StreamIdMap[0] to 256. The colon may be neither
// first nor last, and each side must pass ParseInt.
void TCustomFFmpeg::SetStreamId(const std::string& name, const std::string& value) {
  const size_t colon = value.find(':');
  if (colon == std::string::npos || colon == 0 || colon + 1 == value.size())
    Raise(Format("Invalid value \"%s\" for option \"%s\", required syntax is \"index:value\"", value.c_str(),
                 name.c_str()));
  const int index = ParseInt(value.substr(0, colon));
  const int id = ParseInt(value.substr(colon + 1));
  // The index is checked only after both halves parse, so a malformed id is reported before an
  // out-of-range index.
  if (index < 0 || index >= kMaxStreams) Raise(Format("stream index over MAX_STREAMS(%d)", kMaxStreams));
  opt_.StreamIdMap[size_t(index)] = id;
}

// Empty names or values are ignored. When SetGenericOption reports failure, the warning check is
// skipped.
void TCustomFFmpeg::SetBitRate(const std::string& name, const std::string& value) {
  if (name.empty() || value.empty()) return;
  if (!SetGenericOption(name, value)) return;
  int64_t rate = 0;
  // A name beginning with 'a' ("ab") reads back the audio option set; "b" and "vb" read the video
  // one. The value checked is the stored "b" after SetGenericOption has applied it, so "128" warns
  // because 128 < 1000.
  AVCodecContext* set = codecOptSets_[name[0] == 'a' ? AVMEDIA_TYPE_AUDIO : AVMEDIA_TYPE_VIDEO].get();
  if (ff::av_opt_get_int(set, "b", 0, &rate) >= 0 && rate < 1000)
    Log(llWarning, "WARNING: The bitrate parameter is set too low. It takes bits/s as argument, not kbits/s");
}

// Builds all 64 coefficients in a local vector and assigns it only at the end, so a syntax error
// leaves the previous matrix as it was.
void TCustomFFmpeg::SetMatrix(std::vector<uint16_t>& matrix, const std::string& value) {
  std::vector<uint16_t> m(64, 0);
  const char* p = value.c_str();
  for (int i = 0; i < 64; ++i) {
    m[size_t(i)] = uint16_t(std::strtol(p, nullptr, 10));
    const char* comma = std::strchr(p, ',');
    // Each of the first 63 values must be followed by a comma. For example "1,2,3" fails at coeff
    // 2, and anything after the 64th value is ignored.
    if (!comma && i < 63) Raise(Format("Syntax error in matrix \"%s\" at coeff %d", value.c_str(), i));
    if (comma) p = comma + 1;
  }
  matrix = std::move(m);
}

void TCustomFFmpeg::AddBitstreamFilter(const std::string& name, const std::string& value) {
  // A value with an empty filter name, such as "=x", is ignored without an error.
  if (!value.empty() && value[0] == '=') return;
  // Only the name before the first '=' is looked up and queued; any text after it is dropped.
  const std::string filter = value.substr(0, value.find('='));
  if (!ff::av_bsf_get_by_name(filter.c_str())) {
    std::string trimmed = value;
    trimmed.erase(0, trimmed.find_first_not_of(" \t"));
    trimmed.erase(trimmed.find_last_not_of(" \t") + 1);
    Raise(Format("Unknown bitstream filter %s", trimmed.c_str()));
  }
  (name[0] == 'v'   ? opt_.VideoBitstreamFilters
   : name[0] == 'a' ? opt_.AudioBitstreamFilters
                    : opt_.SubtitleBitstreamFilters)
      .push_back(filter);
}

// Pixel formats are listed by walking the descriptor chain from null until it returns null. Sample
// formats are listed by index from 0 up to AV_SAMPLE_FMT_NB, each formatted into a 128-byte
// buffer.
void TCustomFFmpeg::ListFormats(bool pixel) {
  if (pixel) {
    Log(llInfo, "Pixel formats:");
    for (const AVPixFmtDescriptor* d = nullptr; (d = ff::av_pix_fmt_desc_next(d));)
      Log(llInfo, Format("%-16s %d components, %d bits per pixel", d->name, d->nb_components,
                         ff::av_get_bits_per_pixel(d)));
  } else {
    Log(llInfo, "Sample formats:");
    for (int f = 0; f < AV_SAMPLE_FMT_NB; ++f) {
      char buf[128];
      ff::av_get_sample_fmt_string(buf, sizeof buf, AVSampleFormat(f));
      Log(llInfo, buf);
    }
  }
}

// Options the command line takes that have nothing to do here.
void TCustomFFmpeg::IgnoreOption(TCustomFFmpeg& f, const std::string& name, const std::string&) {
  // Only the name is logged at info level; the value is discarded.
  f.Log(llInfo, "Do nothing: option - " + name);
}

// -newvideo, -newaudio, -newsubtitle: one more stream of the last output.
void TCustomFFmpeg::NewStreamOption(TCustomFFmpeg& f, const std::string& name, const std::string&) {
  // The new stream is added to the most recently created output, so this must come after
  // AddOutputFile. Any name other than newvideo or newaudio adds a subtitle stream.
  if (f.outputs_.empty()) Raise("At least one output file must be specified");
  TOutputFile& out = *f.outputs_.back();
  if (name == "newvideo")
    f.NewVideoStream(out);
  else if (name == "newaudio")
    f.NewAudioStream(out);
  else
    f.NewSubtitleStream(out);
}

// Options of the whole job: files, times, logging, sync, threads.
std::span<const TCustomFFmpeg::TOptionEntry> TCustomFFmpeg::JobOptions() {
  // Built once, on the first call. Each entry pairs an exact option name with the code that
  // applies it.
  static const TOptionEntry kTable[] = {
      {"L", IgnoreOption}, {"h", IgnoreOption}, {"version", IgnoreOption}, {"formats", IgnoreOption},
      {"codecs", IgnoreOption}, {"bsfs", IgnoreOption}, {"protocols", IgnoreOption}, {"filters", IgnoreOption},
      {"loglevel", [](TCustomFFmpeg&, const std::string&, const std::string& v) { FFLogger().ParseLogLevel(v); }},
      {"f", [](TCustomFFmpeg& f, const std::string&, const std::string& v) { f.SetFormat(v); }},
      {"i", IgnoreOption}, {"y", IgnoreOption},
      {"map", [](TCustomFFmpeg& f, const std::string&, const std::string& v) { f.AddStreamMap(v); }},
      {"map_meta_data", [](TCustomFFmpeg& f, const std::string&, const std::string& v) { f.AddMetaDataMap(v); }},
      {"t", [](TCustomFFmpeg& f, const std::string& n, const std::string& v) { f.SetRecordingTime(f.ParseTime(n, v, true)); }},
      {"fs", [](TCustomFFmpeg& f, const std::string&, const std::string& v) { f.opt_.LimitFileSize = ParseInt64(v); }},
      {"ss", [](TCustomFFmpeg& f, const std::string& n, const std::string& v) { f.opt_.StartTime = f.ParseTime(n, v, true); }},
      {"itsoffset", [](TCustomFFmpeg& f, const std::string& n, const std::string& v) { f.opt_.InputTsOffset = f.ParseTime(n, v, true); }},
      {"itsscale", [](TCustomFFmpeg& f, const std::string&, const std::string& v) { f.SetTsScale(v); }},
      {"timestamp", [](TCustomFFmpeg& f, const std::string& n, const std::string& v) {
         // The date is parsed in microseconds and rounded to the nearest second, so 1500000
         // becomes 2.
         f.opt_.RecTimestamp = int64_t(std::llround(double(f.ParseTime(n, v, false)) / 1000000.0));
       }},
      {"metadata", [](TCustomFFmpeg& f, const std::string&, const std::string& v) {
         // The split is at the first '=', so "title=a=b" stores the key "title" with the value
         // "a=b".
         const size_t eq = v.find('=');
         if (eq == std::string::npos) Raise("Missing =");
         f.AddMetadata(v.substr(0, eq), v.substr(eq + 1));
       }},
      {"dframes", [](TCustomFFmpeg& f, const std::string&, const std::string& v) { f.opt_.MaxFrames[2] = ParseInt(v); }},
      {"benchmark", IgnoreOption},
      {"timelimit", [](TCustomFFmpeg& f, const std::string&, const std::string&) {
         f.Log(llWarning, "Warning: -timelimit not implemented on Windows");
       }},
      {"dump", [](TCustomFFmpeg& f, const std::string&, const std::string& v) { f.opt_.DoPktDump = ParseFlag(v); }},
      {"hex", [](TCustomFFmpeg& f, const std::string&, const std::string& v) { f.opt_.DoHexDump = ParseFlag(v); }},
      {"re", [](TCustomFFmpeg& f, const std::string&, const std::string& v) { f.opt_.RateEmu = ParseFlag(v); }},
      {"loop_input", [](TCustomFFmpeg& f, const std::string&, const std::string& v) { f.opt_.LoopInput = ParseFlag(v); }},
      {"autorotate", [](TCustomFFmpeg& f, const std::string&, const std::string& v) { f.opt_.AutoRotate = ParseFlag(v); }},
      {"noautorotate", [](TCustomFFmpeg& f, const std::string&, const std::string& v) { f.opt_.AutoRotate = !ParseFlag(v); }},
      {"loop_output", [](TCustomFFmpeg& f, const std::string&, const std::string& v) { f.opt_.LoopOutput = ParseInt(v); }},
      {"v", [](TCustomFFmpeg& f, const std::string&, const std::string& v) { f.opt_.Verbose = ParseInt(v); }},
      {"target", [](TCustomFFmpeg& f, const std::string&, const std::string& v) {
         // Spaces and tabs are trimmed first; then at most one leading "pal-", "ntsc-" or "film-"
         // sets the norm. For example "pal-dvd" gives type "dvd" with norm "pal", and "dvd" alone
         // keeps "auto". The fallback norm passed here is always "ntsc". The prefix match is
         // case-sensitive.
         std::string type = v;
         type.erase(0, type.find_first_not_of(" \t"));
         type.erase(type.find_last_not_of(" \t") + 1);
         std::string norm = "auto";
         for (const char* prefix : {"pal-", "ntsc-", "film-"}) {
           if (type.rfind(prefix, 0) == 0) {
             // The length minus one drops the trailing '-' from the prefix to get the norm name.
             norm = std::string(prefix, std::strlen(prefix) - 1);
             type.erase(0, std::strlen(prefix));
             break;
           }
         }
         f.ApplyTarget(type, norm, "ntsc");
       }},
      // Codec threads: 0 means one per core.
      {"threads", [](TCustomFFmpeg& f, const std::string&, const std::string& v) {
         // Negative counts are rejected; 0 and above are stored as given.
         const int n = ParseInt(v);
         if (n < 0) Raise("Invalid thread count: " + v);
         f.opt_.ThreadCount = n;
       }},
      {"vsync", [](TCustomFFmpeg& f, const std::string&, const std::string& v) { f.opt_.VideoSyncMethod = ParseInt(v); }},
      {"async", [](TCustomFFmpeg& f, const std::string&, const std::string& v) { f.opt_.AudioSyncMethod = ParseInt(v); }},
      {"adrift_threshold", [](TCustomFFmpeg& f, const std::string&, const std::string& v) { f.opt_.AudioDriftThreshold = ParseFloat(v); }},
      {"vglobal", [](TCustomFFmpeg& f, const std::string&, const std::string& v) { f.opt_.VideoGlobalHeader = ParseInt(v); }},
      {"copyts", [](TCustomFFmpeg& f, const std::string&, const std::string&) { f.opt_.CopyTs = true; }},
      {"shortest", [](TCustomFFmpeg& f, const std::string&, const std::string& v) { f.opt_.OptShortest = ParseFlag(v); }},
      {"dts_delta_threshold", [](TCustomFFmpeg& f, const std::string&, const std::string& v) { f.opt_.DtsDeltaThreshold = ParseFloat(v); }},
      {"programid", [](TCustomFFmpeg& f, const std::string&, const std::string& v) { f.opt_.OptProgramId = ParseInt(v); }},
      {"xerror", [](TCustomFFmpeg& f, const std::string&, const std::string&) { f.opt_.ExitOnError = true; }},
      {"copyinkf", [](TCustomFFmpeg& f, const std::string&, const std::string& v) { f.opt_.CopyInitialNonkeyFrames = ParseInt(v); }},
  };
  // The span refers to the function-local static array, so it stays valid after the return.
  return kTable;
}

// Options of the video of the next output.
std::span<const TCustomFFmpeg::TOptionEntry> TCustomFFmpeg::VideoOptions() {
  // "b" and "vb" both go through SetBitRate, whose first-letter test sends them to the video
  // option set.
  static const TOptionEntry kTable[] = {
      {"b", [](TCustomFFmpeg& f, const std::string& n, const std::string& v) { f.SetBitRate(n, v); }},
      {"vb", [](TCustomFFmpeg& f, const std::string& n, const std::string& v) { f.SetBitRate(n, v); }},
      {"vframes", [](TCustomFFmpeg& f, const std::string&, const std::string& v) { f.opt_.MaxFrames[0] = ParseInt(v); }},
      {"r", [](TCustomFFmpeg& f, const std::string&, const std::string& v) { f.SetFrameRate(v); }},
      {"s", [](TCustomFFmpeg& f, const std::string&, const std::string& v) { f.SetFrameSize(v); }},
      {"aspect", [](TCustomFFmpeg& f, const std::string&, const std::string& v) { f.SetAspectRatio(v); }},
      {"pix_fmt", [](TCustomFFmpeg& f, const std::string&, const std::string& v) {
         // "list" only logs the pixel formats and leaves FramePixFmt unchanged.
         if (v == "list") return f.ListFormats(true);
         const AVPixelFormat fmt = ff::av_get_pix_fmt(v.c_str());
         // An unknown name raises before the field is written, so the earlier pixel format stays.
         if (fmt == AV_PIX_FMT_NONE) Raise(Format("Unknown pixel format requested: %s", v.c_str()));
         f.opt_.FramePixFmt = fmt;
       }},
      {"croptop", [](TCustomFFmpeg& f, const std::string&, const std::string& v) { f.SetCropTop(ParseInt(v)); }},
      {"cropbottom", [](TCustomFFmpeg& f, const std::string&, const std::string& v) { f.SetCropBottom(ParseInt(v)); }},
      {"cropleft", [](TCustomFFmpeg& f, const std::string&, const std::string& v) { f.SetCropLeft(ParseInt(v)); }},
      {"cropright", [](TCustomFFmpeg& f, const std::string&, const std::string& v) { f.SetCropRight(ParseInt(v)); }},
      {"padtop", [](TCustomFFmpeg&, const std::string&, const std::string&) { Raise("Please use vfilters=pad"); }},
      {"padbottom", [](TCustomFFmpeg&, const std::string&, const std::string&) { Raise("Please use vfilters=pad"); }},
      {"padleft", [](TCustomFFmpeg&, const std::string&, const std::string&) { Raise("Please use vfilters=pad"); }},
      {"padright", [](TCustomFFmpeg&, const std::string&, const std::string&) { Raise("Please use vfilters=pad"); }},
      {"padcolor", [](TCustomFFmpeg&, const std::string&, const std::string&) { Raise("Please use vfilters=pad"); }},
      {"intra", [](TCustomFFmpeg& f, const std::string&, const std::string& v) { f.opt_.IntraOnly = ParseFlag(v); }},
      {"vn", [](TCustomFFmpeg& f, const std::string&, const std::string& v) { f.opt_.VideoDisable = ParseFlag(v); }},
      {"vdt", [](TCustomFFmpeg& f, const std::string&, const std::string& v) { f.opt_.VideoDiscard = ParseInt(v); }},
      {"qscale", [](TCustomFFmpeg& f, const std::string&, const std::string& v) {
         // Accepted range is greater than 0 and at most 255.
         const float q = ParseFloat(v);
         if (q <= 0 || q > 255) Raise("qscale must be > 0.0 and <= 255");
         f.opt_.VideoQScale = q;
       }},
      {"rc_override", [](TCustomFFmpeg& f, const std::string&, const std::string& v) { f.opt_.RcOverride = v; }},
      {"vcodec", [](TCustomFFmpeg& f, const std::string&, const std::string& v) { f.SetVideoCodec(v); }},
      {"me_threshold", [](TCustomFFmpeg& f, const std::string&, const std::string& v) { f.opt_.MeThreshold = ParseInt(v); }},
      {"sameq", [](TCustomFFmpeg& f, const std::string&, const std::string& v) { f.opt_.SameQuality = ParseFlag(v); }},
      {"pass", [](TCustomFFmpeg& f, const std::string&, const std::string& v) {
         // Any pass number other than 1 or 2 is rejected.
         const int pass = ParseInt(v);
         if (pass != 1 && pass != 2) Raise("pass number can be only 1 or 2");
         f.opt_.DoPass = pass;
       }},
      {"passlogfile", [](TCustomFFmpeg& f, const std::string&, const std::string& v) { f.opt_.PassLogFileName = v; }},
      {"deinterlace", [](TCustomFFmpeg& f, const std::string&, const std::string& v) { f.opt_.DoDeinterlace = ParseFlag(v); }},
      {"psnr", [](TCustomFFmpeg& f, const std::string&, const std::string& v) { f.opt_.DoPSNR = ParseFlag(v); }},
      {"vstats", [](TCustomFFmpeg& f, const std::string&, const std::string&) {
         // The value is ignored. The file name is ExecutableDir() followed directly by "vstats_"
         // and the local time as HHMMSS, so a run at 14:03:09 gives a name ending
         // "vstats_140309.log".
         const time_t now = time(nullptr);
         struct tm local {};
         localtime_r(&now, &local);
         char hhmmss[16];
         std::strftime(hhmmss, sizeof hhmmss, "%H%M%S", &local);
         f.opt_.VStatsFileName = Format("%svstats_%s.log", ExecutableDir().c_str(), hhmmss);
       }},
      {"vstats_file", [](TCustomFFmpeg& f, const std::string&, const std::string& v) { f.opt_.VStatsFileName = v; }},
      {"vhook", [](TCustomFFmpeg& f, const std::string&, const std::string& v) {
         // An empty value is rejected; any other text is queued without a check here.
         if (v.empty()) Raise("Failed to add video hook function: " + v);
         f.opt_.VideoHooks.push_back(v);
       }},
      {"vfilters", [](TCustomFFmpeg& f, const std::string&, const std::string& v) { f.SetVideoFilters(v); }},
      {"vf", [](TCustomFFmpeg& f, const std::string&, const std::string& v) { f.SetVideoFilters(v); }},
      {"intra_matrix", [](TCustomFFmpeg& f, const std::string&, const std::string& v) { f.SetMatrix(f.opt_.IntraMatrix, v); }},
      {"inter_matrix", [](TCustomFFmpeg& f, const std::string&, const std::string& v) { f.SetMatrix(f.opt_.InterMatrix, v); }},
      {"top", [](TCustomFFmpeg& f, const std::string&, const std::string& v) { f.opt_.TopFieldFirst = ParseInt(v); }},
      {"dc", [](TCustomFFmpeg& f, const std::string&, const std::string& v) { f.opt_.IntraDcPrecision = ParseInt(v); }},
      {"vtag", [](TCustomFFmpeg& f, const std::string&, const std::string& v) { f.SetVideoTag(v); }},
      {"newvideo", NewStreamOption},
      {"vlang", [](TCustomFFmpeg& f, const std::string&, const std::string& v) { f.opt_.VideoLanguage = v; }},
      {"qphist", [](TCustomFFmpeg& f, const std::string&, const std::string& v) { f.opt_.QpHist = ParseFlag(v); }},
      {"force_fps", [](TCustomFFmpeg& f, const std::string&, const std::string& v) { f.opt_.ForceFps = ParseFlag(v); }},
      {"streamid", [](TCustomFFmpeg& f, const std::string& n, const std::string& v) { f.SetStreamId(n, v); }},
  };
  return kTable;
}

// Options of the sound of the next output.
std::span<const TCustomFFmpeg::TOptionEntry> TCustomFFmpeg::AudioOptions() {
  // "ab" reaches SetBitRate with a name starting with 'a', so its bitrate warning reads the audio
  // option set.
  static const TOptionEntry kTable[] = {
      {"ab", [](TCustomFFmpeg& f, const std::string& n, const std::string& v) { f.SetBitRate(n, v); }},
      {"aframes", [](TCustomFFmpeg& f, const std::string&, const std::string& v) { f.opt_.MaxFrames[1] = ParseInt(v); }},
      {"aq", [](TCustomFFmpeg& f, const std::string&, const std::string& v) { f.opt_.AudioQScale = ParseFloat(v); }},
      {"ar", [](TCustomFFmpeg& f, const std::string&, const std::string& v) { f.SetAudioSampleRate(ParseInt(v)); }},
      {"ac", [](TCustomFFmpeg& f, const std::string&, const std::string& v) { f.SetAudioChannels(ParseInt(v)); }},
      {"an", [](TCustomFFmpeg& f, const std::string&, const std::string& v) { f.opt_.AudioDisable = ParseFlag(v); }},
      {"acodec", [](TCustomFFmpeg& f, const std::string&, const std::string& v) { f.SetAudioCodec(v); }},
      {"atag", [](TCustomFFmpeg& f, const std::string&, const std::string& v) { f.SetAudioTag(v); }},
      {"vol", [](TCustomFFmpeg& f, const std::string&, const std::string& v) { f.opt_.AudioVolume = ParseInt(v); }},
      {"newaudio", NewStreamOption},
      {"apad", [](TCustomFFmpeg& f, const std::string&, const std::string& v) { f.opt_.AudioPad = ParseFlag(v); }},
      {"silent_audio", [](TCustomFFmpeg& f, const std::string&, const std::string& v) { f.opt_.SilentAudio = ParseFlag(v); }},
      {"keep_cover", [](TCustomFFmpeg& f, const std::string&, const std::string& v) { f.opt_.KeepCover = ParseFlag(v); }},
      {"audio_streams", [](TCustomFFmpeg& f, const std::string&, const std::string& v) { f.opt_.AudioSources = v; }},
      {"subtitle_streams", [](TCustomFFmpeg& f, const std::string&, const std::string& v) { f.opt_.SubtitleSources = v; }},
      {"burn_subtitle_stream", [](TCustomFFmpeg& f, const std::string&, const std::string& v) { f.opt_.BurnSubtitle = v; }},
      {"alang", [](TCustomFFmpeg& f, const std::string&, const std::string& v) { f.opt_.AudioLanguage = v; }},
      {"sample_fmt", [](TCustomFFmpeg& f, const std::string&, const std::string& v) {
         // "list" only logs the sample formats. Otherwise an unknown name gives the library's none
         // value, -1, which matches the field's default.
         if (v == "list") return f.ListFormats(false);
         f.opt_.AudioSampleFmt = ff::av_get_sample_fmt(v.c_str());
       }},
  };
  return kTable;
}

// Options of the subtitles, the capture device, the muxer, bitstream filters and presets.
std::span<const TCustomFFmpeg::TOptionEntry> TCustomFFmpeg::StreamOptions() {
  // All four preset names reach ApplyPreset with the option name unchanged, so ApplyPreset can
  // tell which kind of preset is asked for.
  static const TOptionEntry kTable[] = {
      {"sn", [](TCustomFFmpeg& f, const std::string&, const std::string& v) { f.opt_.SubtitleDisable = ParseFlag(v); }},
      {"scodec", [](TCustomFFmpeg& f, const std::string&, const std::string& v) { f.SetSubtitleCodec(v); }},
      {"newsubtitle", NewStreamOption},
      {"slang", [](TCustomFFmpeg& f, const std::string&, const std::string& v) { f.opt_.SubtitleLanguage = v; }},
      {"stag", [](TCustomFFmpeg& f, const std::string&, const std::string& v) { f.SetFourCC(AVMEDIA_TYPE_SUBTITLE, v); }},
      {"vc", [](TCustomFFmpeg& f, const std::string&, const std::string& v) { f.opt_.VideoChannel = ParseInt(v); }},
      {"tvstd", [](TCustomFFmpeg& f, const std::string&, const std::string& v) { f.opt_.VideoStandard = v; }},
      {"isync", [](TCustomFFmpeg& f, const std::string&, const std::string& v) { f.opt_.InputSync = ParseFlag(v); }},
      {"muxdelay", [](TCustomFFmpeg& f, const std::string&, const std::string& v) { f.opt_.MuxMaxDelay = ParseFloat(v); }},
      {"muxpreload", [](TCustomFFmpeg& f, const std::string&, const std::string& v) { f.opt_.MuxPreload = ParseFloat(v); }},
      {"absf", [](TCustomFFmpeg& f, const std::string& n, const std::string& v) { f.AddBitstreamFilter(n, v); }},
      {"vbsf", [](TCustomFFmpeg& f, const std::string& n, const std::string& v) { f.AddBitstreamFilter(n, v); }},
      {"sbsf", [](TCustomFFmpeg& f, const std::string& n, const std::string& v) { f.AddBitstreamFilter(n, v); }},
      {"apre", [](TCustomFFmpeg& f, const std::string& n, const std::string& v) { f.ApplyPreset(n, v); }},
      {"vpre", [](TCustomFFmpeg& f, const std::string& n, const std::string& v) { f.ApplyPreset(n, v); }},
      {"spre", [](TCustomFFmpeg& f, const std::string& n, const std::string& v) { f.ApplyPreset(n, v); }},
      {"fpre", [](TCustomFFmpeg& f, const std::string& n, const std::string& v) { f.ApplyPreset(n, v); }},
  };
  return kTable;
}

// The four tables are searched in a fixed order, and the first exact, case-sensitive name match
// applies the value. A name found in none of them is passed to SetGenericOption, whose result is
// discarded here.
void TCustomFFmpeg::ParseOption(const std::string& name, const std::string& value) {
  for (const auto table : {JobOptions(), VideoOptions(), AudioOptions(), StreamOptions()})
    for (const TOptionEntry& e : table)
      if (e.Name == name) return e.Apply(*this, name, value);
  SetGenericOption(name, value);  // a name no option set knows is ignored
}

}  // namespace tavo
