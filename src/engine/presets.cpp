// Presets: named key=value lists, built in or read from a file, applied to the
// option state line by line.
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "engine/ffmpeg.h"
#include "engine/preset_table.h"

namespace tavo {
namespace {

// Presets are a few hundred bytes; anything this large is not one.
constexpr size_t kMaxPresetFileSize = 1024 * 1024;

std::string_view Trim(std::string_view s) {
  auto blank = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

[[noreturn]] void FileError(const std::string& fileName, const std::string& what) {
  throw FFmpegException("Preset file \"" + fileName + "\" " + what);
}

class TFileDescriptor {
 public:
  explicit TFileDescriptor(int fd) : fd_(fd) {}
  ~TFileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  TFileDescriptor(const TFileDescriptor&) = delete;
  TFileDescriptor& operator=(const TFileDescriptor&) = delete;
  int Get() const { return fd_; }

 private:
  int fd_;
};

// The whole file, or nothing when there is no such file.
std::optional<std::string> ReadPresetFile(const std::string& fileName) {
  // Non-blocking so that a FIFO cannot hang the open; it is refused below.
  TFileDescriptor fd(::open(fileName.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (fd.Get() < 0) {
    if (errno == ENOENT || errno == ENOTDIR) return std::nullopt;
    FileError(fileName, std::string("cannot be read: ") + std::strerror(errno));
  }
  struct stat st {};
  if (::fstat(fd.Get(), &st) != 0) FileError(fileName, std::string("cannot be read: ") + std::strerror(errno));
  if (!S_ISREG(st.st_mode)) FileError(fileName, "is not a regular file");
  if (st.st_size > static_cast<off_t>(kMaxPresetFileSize)) FileError(fileName, "is larger than 1 MiB");

  std::string text;
  char buf[16384];
  for (;;) {
    ssize_t n = ::read(fd.Get(), buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      FileError(fileName, std::string("cannot be read: ") + std::strerror(errno));
    }
    if (n == 0) break;
    text.append(buf, static_cast<size_t>(n));
    // The file may grow while it is read.
    if (text.size() > kMaxPresetFileSize) FileError(fileName, "is larger than 1 MiB");
  }
  if (text.find('\0') != std::string::npos) FileError(fileName, "is not a text file");
  return text;
}

// The name of the second look-up: the preset prefixed with the codec it is for.
std::string PrefixedName(const TOptionState& opt, const std::string& kind, const std::string& value) {
  if (kind == "vpre" && !opt.VideoCodecName.empty()) return opt.VideoCodecName + "-" + value;
  if (kind == "apre" && !opt.AudioCodecName.empty()) return opt.AudioCodecName + "-" + value;
  if (!opt.SubtitleCodecName.empty()) return opt.SubtitleCodecName + "-" + value;
  return value;
}

void ApplyPresetLine(TCustomFFmpeg& ff, const std::string& presetName, std::string_view line) {
  const size_t eq = line.find('=');
  const std::string key(Trim(line.substr(0, eq == std::string_view::npos ? 0 : eq)));
  const std::string value(eq == std::string_view::npos ? std::string_view() : Trim(line.substr(eq + 1)));
  if (key.empty() || value.empty())
    throw FFmpegException(Format("%s: Invalid syntax: \"%s\"", presetName.c_str(), std::string(line).c_str()));

  if (::strcasecmp(key.c_str(), "vcodec") == 0) {
    ff.SetVideoCodec(value);
  } else if (::strcasecmp(key.c_str(), "acodec") == 0) {
    ff.SetAudioCodec(value);
  } else if (::strcasecmp(key.c_str(), "scodec") == 0) {
    ff.SetSubtitleCodec(value);
  } else if (!ff.SetGenericOption(key, value)) {
    throw FFmpegException(Format("%s: Invalid option or argument: \"%s\", parsed as \"%s\" = \"%s\"",
                                 presetName.c_str(), std::string(line).c_str(), key.c_str(), value.c_str()));
  }
}

}  // namespace

void TCustomFFmpeg::ApplyPreset(const std::string& kind, const std::string& value) {
  if (kind.empty() || value.empty()) return;

  std::string presetName = value;
  std::string text;
  const TOptionsPreset* preset = nullptr;
  if (kind[0] != 'f') {
    preset = FindBuiltinPreset(value);
    if (!preset) {
      presetName = PrefixedName(opt_, kind, value);
      preset = FindBuiltinPreset(presetName);
    }
  }
  if (preset) {
    text = preset->Text;
  } else {
    std::optional<std::string> file = ReadPresetFile(value);
    if (!file) throw FFmpegException(Format("Preset \"%s\" not found", value.c_str()));
    text = std::move(*file);
  }

  // Lines end in LF, CRLF or a lone CR.
  std::string_view rest = Trim(text);
  while (!rest.empty()) {
    const size_t end = rest.find_first_of("\r\n");
    const std::string_view line = Trim(rest.substr(0, end));
    if (!line.empty()) ApplyPresetLine(*this, presetName, line);
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
}

}  // namespace tavo
