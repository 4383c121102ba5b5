/*
 * Hands file names to the media libraries either as they are or as "unicode:utf8:" URLs, and opens
 * those URLs and local named pipes through TUnicodeFile instead of the libraries' own file opener.
 * OpenInput and OpenIO build an AVIOContext whose callbacks forward to a TUnicodeFile held as its
 * opaque pointer; the context owns that file from OpenOurIO until CloseIO. Contexts of ours are
 * recognised by their seek callback, so every context opened here must be closed with CloseIO or
 * CloseInput.
 */
#include "media/unicode_io.h"

#include <fcntl.h>
#include <iconv.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <memory>
#include <stdexcept>

#include "media/assert.h"
#include "media/ffapi.h"

namespace tavo {
namespace {

bool IsAscii(std::string_view s) {
  for (unsigned char c : s)
    if (c >= 0x80) return false;
  return true;
}

// Converts between character sets; false when the text cannot be represented.
bool Convert(std::string_view in, const char* from, const char* to, std::string& out) {
  // Any failure, including a character the target set lacks or an unknown set name, gives false,
  // and out is then not to be used.
  iconv_t cd = iconv_open(to, from);
  if (cd == iconv_t(-1)) return false;
  std::unique_ptr<void, int (*)(iconv_t)> guard(cd, iconv_close);
  // Room for four output bytes per input byte plus 16; the whole text goes through a single iconv
  // call.
  out.assign(in.size() * 4 + 16, '\0');
  char* src = const_cast<char*>(in.data());
  size_t srcLeft = in.size();
  char* dst = out.data();
  size_t dstLeft = out.size();
  if (iconv(cd, &src, &srcLeft, &dst, &dstLeft) == size_t(-1)) return false;
  out.resize(out.size() - dstLeft);
  return true;
}

// The part before the first colon is a scheme the libraries would act on.
bool LooksLikeScheme(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.')) return false;
  return true;
}

int ReadPacket(void* opaque, uint8_t* buf, int size) {
  auto* f = static_cast<TUnicodeFile*>(opaque);
  int n = f->Read(buf, size);
  // The libraries expect AVERROR_EOF rather than 0 at the end; AVERROR_EXIT for a cancelled pipe
  // read tells them the stop was asked for.
  if (n == 0) return AVERROR_EOF;
  if (n < 0 && f->LastErrno() == ECANCELED) return AVERROR_EXIT;
  return n < 0 ? AVERROR(f->LastErrno()) : n;
}

// A local path that is a named pipe ("file:" prefix or none).
bool IsNamedPipe(const std::string& url) {
  std::string path = url;
  if (path.rfind("file:", 0) == 0) path.erase(0, 5);
  const size_t colon = path.find(':');
  // A colon before the first slash, or a colon with no slash at all, marks a protocol such as
  // "http:"; "/tmp/a:b" is still checked.
  if (colon != std::string::npos && colon < path.find('/')) return false;  // another protocol
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISFIFO(st.st_mode);
}

int WritePacket(void* opaque, uint8_t* buf, int size) {
  auto* f = static_cast<TUnicodeFile*>(opaque);
  int n = f->Write(buf, size);
  return n < 0 ? AVERROR(f->LastErrno()) : n;
}

int64_t SeekPacket(void* opaque, int64_t offset, int whence) {
  auto* f = static_cast<TUnicodeFile*>(opaque);
  // AVSEEK_FORCE is dropped, and AVSEEK_SIZE becomes TUnicodeFile's own size request so it never
  // reaches lseek.
  whence &= ~AVSEEK_FORCE;
  int64_t r = f->Seek(offset, whence == AVSEEK_SIZE ? TUnicodeFile::kSizeRequest : whence);
  return r < 0 ? AVERROR(f->LastErrno() ? f->LastErrno() : EIO) : r;
}

// Only OpenOurIO installs SeekPacket, for reading and writing alike, so the seek callback is what
// marks a context as ours.
bool IsOurIO(const AVIOContext* pb) { return pb && pb->seek == &SeekPacket; }

constexpr int kIOBufferSize = 64 * 1024;

}  // namespace

std::string LocaleCodeset() {
  const char* cs = nl_langinfo(CODESET);
  // An empty or missing answer falls back to the name of the ASCII character set.
  return cs && *cs ? cs : "ANSI_X3.4-1968";
}

bool NeedsUnicodeURL(std::string_view name) { return NeedsUnicodeURL(name, LocaleCodeset()); }

bool NeedsUnicodeURL(std::string_view name, const std::string& codeset) {
  size_t colon = name.find(':');
  if (colon != std::string_view::npos) {
    std::string token = ":" + std::string(name.substr(0, colon)) + ":";
    if (kPassThroughProtocols.find(token) != std::string_view::npos) return false;
    // "name:rest" would be taken for a protocol the libraries do not know.
    if (LooksLikeScheme(name.substr(0, colon))) return true;
  }
  if (IsAscii(name)) return false;
  std::string narrow, back;
  // A name needs the prefix when it cannot go to the locale's character set and come back
  // unchanged; in a UTF-8 locale every valid UTF-8 name comes back and passes as it is.
  if (!Convert(name, "UTF-8", codeset.c_str(), narrow)) return true;
  if (!Convert(narrow, codeset.c_str(), "UTF-8", back)) return true;
  return back != name;
}

std::string EncodeUnicodeURL(std::string_view name) { return std::string(kUnicodeURLPrefix) + std::string(name); }

std::string FileNameToURL(std::string_view name) {
  std::string url = NeedsUnicodeURL(name) ? EncodeUnicodeURL(name) : std::string(name);
  if (url.size() > kMaxURLLength) throw std::length_error("File name too long");
  return url;
}

bool IsUnicodeURL(std::string_view url) {
  return url.size() > kUnicodeURLPrefix.size() && url.substr(0, kUnicodeURLPrefix.size()) == kUnicodeURLPrefix;
}

std::string DecodeUnicodeURL(std::string_view url) {
  // Drops the first two colon-ended parts, "unicode:" and "utf8:"; later colons stay, so
  // "unicode:utf8:a:b" gives "a:b".
  for (int i = 0; i < 2; ++i) {
    size_t colon = url.find(':');
    if (colon == std::string_view::npos) break;
    url.remove_prefix(colon + 1);
  }
  return std::string(url);
}

std::string URLToFileName(std::string_view url) {
  return IsUnicodeURL(url) ? DecodeUnicodeURL(url) : std::string(url);
}

void RegisterUnicodeProtocol() {
  // Nothing is registered; this only checks that the I/O context functions the opener needs were
  // bound.
  TAVO_ASSERT(ff::avio_alloc_context && ff::avio_context_free, "UnicodeProtocol");
}

int TUnicodeFile::Open(std::string_view url, int flags) {
  Close();
  std::string name = IsUnicodeURL(url) ? DecodeUnicodeURL(url) : std::string(url);
  int mode = O_RDONLY;
  // Read-write wins when both bits are set; either writing mode creates the file (0666 less the
  // umask) and empties it.
  if (flags & kReadWrite)
    mode = O_RDWR | O_CREAT | O_TRUNC;
  else if (flags & kWrite)
    mode = O_WRONLY | O_CREAT | O_TRUNC;
  fd_ = ::open(name.c_str(), mode | O_CLOEXEC, 0666);
  if (fd_ < 0) {
    lastErrno_ = errno;
    return -2;
  }
  struct stat st {};
  // Opening a directory read-only succeeds, so it is refused here with EISDIR.
  if (::fstat(fd_, &st) == 0 && S_ISDIR(st.st_mode)) {
    Close();
    lastErrno_ = EISDIR;
    return -2;
  }
  return 0;
}

int TUnicodeFile::OpenPipe(const std::string& path, int (*interrupt)(void*), void* opaque) {
  Close();
  // Not waiting for a writer here: that wait could not be interrupted.
  fd_ = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd_ < 0) {
    lastErrno_ = errno;
    return -2;
  }
  pipe_ = true;
  interrupt_ = interrupt;
  interruptOpaque_ = opaque;
  return 0;
}

int TUnicodeFile::Read(uint8_t* buf, int size) {
  while (pipe_) {
    if (interrupt_ && interrupt_(interruptOpaque_)) {
      lastErrno_ = ECANCELED;
      return -1;
    }
    pollfd p{fd_, POLLIN, 0};
    // Waits at most 100 ms for data, so a stop request is noticed within about that time.
    const int ready = ::poll(&p, 1, 100);
    if (ready < 0 && errno != EINTR) {
      lastErrno_ = errno;
      return -1;
    }
    if (ready <= 0) continue;
    const ssize_t n = ::read(fd_, buf, size_t(size));
    if (n > 0) return int(n);
    if (n == 0) return 0;  // the writer has closed its end
    if (errno != EAGAIN && errno != EINTR) {
      lastErrno_ = errno;
      return -1;
    }
  }
  for (;;) {
    ssize_t n = ::read(fd_, buf, size_t(size));
    if (n >= 0) return int(n);
    if (errno != EINTR) {
      lastErrno_ = errno;
      return -1;
    }
  }
}

int TUnicodeFile::Write(const uint8_t* buf, int size) {
  int done = 0;
  // Short writes are continued until all size bytes are out, so success always returns size.
  while (done < size) {
    ssize_t n = ::write(fd_, buf + done, size_t(size - done));
    if (n < 0) {
      if (errno == EINTR) continue;
      lastErrno_ = errno;
      return -1;
    }
    done += int(n);
  }
  return done;
}

int64_t TUnicodeFile::Seek(int64_t pos, int whence) {
  // The size comes from fstat, so the file position is left where it was.
  if (whence == kSizeRequest) {
    struct stat st {};
    if (::fstat(fd_, &st) != 0) {
      lastErrno_ = errno;
      return -1;
    }
    return st.st_size;
  }
  off_t r = ::lseek(fd_, off_t(pos), whence);
  if (r < 0) {
    lastErrno_ = errno;
    return -1;
  }
  return r;
}

int TUnicodeFile::Close() {
  if (fd_ < 0) return 0;
  int r = ::close(fd_);
  fd_ = -1;
  return r;
}

namespace {

int OpenOurIO(AVIOContext** pb, std::unique_ptr<TUnicodeFile> file, bool write) {
  auto* buffer = static_cast<uint8_t*>(ff::av_malloc(kIOBufferSize));
  if (!buffer) return AVERROR(ENOMEM);
  *pb = ff::avio_alloc_context(buffer, kIOBufferSize, write ? 1 : 0, file.get(), write ? nullptr : &ReadPacket,
                               write ? &WritePacket : nullptr, &SeekPacket);
  // Without a context the buffer is freed here, and the file is closed when file goes out of
  // scope.
  if (!*pb) {
    ff::av_free(buffer);
    return AVERROR(ENOMEM);
  }
  file.release();  // owned by the context now; freed in CloseIO
  return 0;
}

}  // namespace

int OpenIO(AVIOContext** pb, const std::string& url, int avioFlags) {
  *pb = nullptr;
  if (!IsUnicodeURL(url)) return ff::avio_open2(pb, url.c_str(), avioFlags, nullptr, nullptr);
  const bool write = avioFlags & AVIO_FLAG_WRITE;
  auto file = std::make_unique<TUnicodeFile>();
  int flags = (avioFlags & AVIO_FLAG_READ) && write ? TUnicodeFile::kReadWrite
              : write                               ? TUnicodeFile::kWrite
                                                    : TUnicodeFile::kRead;
  if (file->Open(url, flags) < 0) return AVERROR(file->LastErrno() ? file->LastErrno() : ENOENT);
  return OpenOurIO(pb, std::move(file), write);
}

int OpenIOOnDescriptor(AVIOContext** pb, int fd) {
  *pb = nullptr;
  // Works on a close-on-exec copy, so the caller's descriptor stays open after CloseIO closes the
  // copy.
  const int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (copy < 0) return AVERROR(errno);
  auto file = std::make_unique<TUnicodeFile>();
  file->Adopt(copy);
  return OpenOurIO(pb, std::move(file), true);
}

void CloseIO(AVIOContext** pb) {
  if (!*pb) return;
  if (!IsOurIO(*pb)) {
    ff::avio_closep(pb);
    return;
  }
  ff::avio_flush(*pb);
  // Taking the file back first lets it close its descriptor when this function returns, after the
  // context and its current buffer are freed.
  std::unique_ptr<TUnicodeFile> file(static_cast<TUnicodeFile*>((*pb)->opaque));
  ff::av_freep(&(*pb)->buffer);
  ff::avio_context_free(pb);
}

int OpenInput(AVFormatContext** ps, const std::string& url, const AVInputFormat* fmt, AVDictionary** options) {
  // Named pipes are looked for only among plain names; a unicode name is always opened as a file.
  const bool pipe = !IsUnicodeURL(url) && IsNamedPipe(url);
  if (!IsUnicodeURL(url) && !pipe) return ff::avformat_open_input(ps, url.c_str(), fmt, options);
  AVIOContext* pb = nullptr;
  int ret;
  if (pipe) {
    auto file = std::make_unique<TUnicodeFile>();
    // The interrupt callback can only come from a context the caller allocated before the call;
    // without one, pipe reads wait until data, the end or an error.
    const AVIOInterruptCB interrupt = *ps ? (*ps)->interrupt_callback : AVIOInterruptCB{nullptr, nullptr};
    std::string path = url;
    if (path.rfind("file:", 0) == 0) path.erase(0, 5);
    ret = file->OpenPipe(path, interrupt.callback, interrupt.opaque) < 0 ? AVERROR(file->LastErrno()) : 0;
    if (ret == 0) ret = OpenOurIO(&pb, std::move(file), false);
    if (ret == 0) pb->seekable = 0;  // read once, as it comes
  } else {
    ret = OpenIO(&pb, url, AVIO_FLAG_READ);
  }
  if (ret < 0) {
    ff::avformat_free_context(*ps);
    *ps = nullptr;
    return ret;
  }
  if (!*ps) *ps = ff::avformat_alloc_context();
  if (!*ps) {
    CloseIO(&pb);
    return AVERROR(ENOMEM);
  }
  (*ps)->pb = pb;
  (*ps)->flags |= AVFMT_FLAG_CUSTOM_IO;
  // With AVFMT_FLAG_CUSTOM_IO set the library leaves pb alone on close, which is why CloseInput
  // closes it.
  ret = ff::avformat_open_input(ps, url.c_str(), fmt, options);
  if (ret < 0) CloseIO(&pb);  // the library freed the context but not our I/O
  return ret;
}

void CloseInput(AVFormatContext** ps) {
  if (!*ps) return;
  // pb is taken before the context is freed; custom I/O that is not ours is left to whoever made
  // it.
  AVIOContext* pb = ((*ps)->flags & AVFMT_FLAG_CUSTOM_IO) && IsOurIO((*ps)->pb) ? (*ps)->pb : nullptr;
  ff::avformat_close_input(ps);
  if (pb) CloseIO(&pb);
}

}  // namespace tavo
