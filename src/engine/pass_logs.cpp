// Two-pass statistics of a run: one log per encoded stream, named from the
// job's prefix; the first pass writes it, the second reads it, and it goes
// when no pass needs it any more.
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "engine/ffmpeg.h"

namespace tavo {
namespace {

// Encoders that keep their statistics in a file of their own (libx264) take
// its name as their "stats" option.
bool KeepsOwnStatistics(AVCodecContext* enc) {
  return enc->priv_data && ff::av_opt_find(enc->priv_data, "stats", nullptr, 0, 0);
}

std::string ReadLog(const std::string& name) {
  FILE* f = std::fopen(name.c_str(), "rb");
  if (!f) Raise(Format("Cannot read file: Error reading log file \"%s\" for pass-2 encoding", name.c_str()));
  std::string text;
  char buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
  const bool failed = std::ferror(f);
  std::fclose(f);
  if (failed) Raise(Format("Cannot read file: Error reading log file \"%s\" for pass-2 encoding", name.c_str()));
  return text;
}

}  // namespace

void TCustomFFmpeg::SetupPassLog(TOutputStreamRun& ost) {
  AVCodecContext* enc = ost.Enc();
  const bool pass1 = enc->flags & AV_CODEC_FLAG_PASS1, pass2 = enc->flags & AV_CODEC_FLAG_PASS2;
  if (!pass1 && !pass2) return;
  int position = 0;
  for (size_t k = 0; k < runOutputs_.size(); ++k)
    if (runOutputs_[k].get() == &ost) position = int(k);
  std::string name = (opt_.PassLogFileName.empty() ? std::string("ffmpeg2pass") : opt_.PassLogFileName) + "-" +
                     std::to_string(position) + ".log";
  if (name.size() > 1023) name.resize(1023);

  TPassLogFiles logs;
  logs.FirstPass = pass1;
  logs.Files.push_back(name);
  if (KeepsOwnStatistics(enc)) {
    // Not the working folder's one shared file: this job's own name.
    if (pass2) ReadLog(name);  // there, and readable, before the encoder says it less clearly
    if (ff::av_opt_set(enc->priv_data, "stats", name.c_str(), 0) < 0)
      Raise(Format("Cannot write log file %s for pass-1 encoding", name.c_str()));
    for (const char* suffix : {".mbtree", ".temp", ".mbtree.temp"}) logs.Files.push_back(name + suffix);
  } else if (pass1) {
    ost.PassLog = std::fopen(name.c_str(), "wb");
    ost.PassLogName = name;
    if (!ost.PassLog) Raise(Format("Cannot write log file %s for pass-1 encoding", name.c_str()));
  } else {
    const std::string text = ReadLog(name);
    enc->stats_in = static_cast<char*>(ff::av_malloc(text.size() + 1));
    if (!enc->stats_in)
      Raise(Format("Could not allocate file buffer: Error reading log file \"%s\" for pass-2 encoding", name.c_str()));
    std::memcpy(enc->stats_in, text.c_str(), text.size() + 1);
  }
  passLogs_.push_back(std::move(logs));
}

void TCustomFFmpeg::FinishPassLogs() {
  for (auto& o : runOutputs_) {
    if (!o->PassLog) continue;
    // Statistics cut short by a full disk would mislead the second pass.
    if (std::fflush(o->PassLog) != 0 || std::ferror(o->PassLog))
      Raise(Format("Cannot write log file %s for pass-1 encoding: %s", o->PassLogName.c_str(), std::strerror(errno)));
  }
}

void TCustomFFmpeg::EndPassLogs() {
  // A first pass that did not finish leaves statistics no second pass can
  // use; a second pass that finished needs them no more.
  for (const TPassLogFiles& logs : passLogs_) {
    if (logs.FirstPass == bool(completed_)) continue;
    for (const std::string& file : logs.Files) {
      if (::unlink(file.c_str()) != 0 && errno != ENOENT)
        Log(llWarning, Format("Cannot remove log file %s: %s", file.c_str(), std::strerror(errno)));
    }
  }
  passLogs_.clear();
}

}  // namespace tavo
