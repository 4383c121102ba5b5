#pragma once
// File names handed to the media libraries. A name that the libraries could
// misread (characters outside the locale's character set, or a colon that would
// look like a protocol) travels as "unicode:utf8:" + the UTF-8 name and is
// opened through our own file functions; every open of a file by the libraries
// goes through OpenInput / OpenIO below.
#include <cstdint>
#include <string>
#include <string_view>

struct AVFormatContext;
struct AVInputFormat;
struct AVIOContext;
struct AVDictionary;

namespace tavo {

inline constexpr std::string_view kUnicodeURLPrefix = "unicode:utf8:";
inline constexpr std::string_view kPassThroughProtocols = ":unicode:stream:gopher:http:pipe:rtp:tcp:udp:";
// Longest URL handed to the libraries (PATH_MAX less the terminator).
inline constexpr size_t kMaxURLLength = 4095;

// The character set of the current locale (nl_langinfo(CODESET)).
std::string LocaleCodeset();

bool NeedsUnicodeURL(std::string_view name);
bool NeedsUnicodeURL(std::string_view name, const std::string& codeset);
std::string EncodeUnicodeURL(std::string_view name);
// Throws std::length_error when the result would exceed kMaxURLLength.
std::string FileNameToURL(std::string_view name);
std::string URLToFileName(std::string_view url);
bool IsUnicodeURL(std::string_view url);
std::string DecodeUnicodeURL(std::string_view url);

// Called by the loader once avformat is bound; makes the unicode opener
// available (the libraries of this generation take no protocol registration).
void RegisterUnicodeProtocol();

// The protocol's file operations over POSIX I/O.
class TUnicodeFile {
 public:
  enum : int { kRead = 0, kWrite = 1, kReadWrite = 2 };  // flags bits as the libraries pass them
  static constexpr int kSizeRequest = 0x10000;

  TUnicodeFile() = default;
  ~TUnicodeFile() { Close(); }
  TUnicodeFile(const TUnicodeFile&) = delete;
  TUnicodeFile& operator=(const TUnicodeFile&) = delete;

  // 0, or -2 ("No such file or directory") when the file cannot be opened.
  // Writing truncates or creates the file.
  int Open(std::string_view url, int flags);
  // Takes over an open descriptor (closed by Close).
  void Adopt(int fd) {
    Close();
    fd_ = fd;
  }
  // A named pipe, opened without waiting for its writer: reads wait for data
  // a little at a time, and give up (ECANCELED) once the interrupt callback
  // says so, so that a source that stalls can still be stopped.
  int OpenPipe(const std::string& path, int (*interrupt)(void*), void* opaque);
  int Read(uint8_t* buf, int size);         // bytes read, 0 at the end, -1 on error
  int Write(const uint8_t* buf, int size);  // bytes written, -1 on error
  int64_t Seek(int64_t pos, int whence);    // new position or size; -1 on error
  int Close();
  bool IsOpen() const { return fd_ >= 0; }
  int LastErrno() const { return lastErrno_; }

 private:
  int fd_ = -1;
  int lastErrno_ = 0;
  bool pipe_ = false;
  int (*interrupt_)(void*) = nullptr;
  void* interruptOpaque_ = nullptr;
};

// Opens url as input into *ps (allocated when null), through our file
// functions for a unicode URL or a named pipe (whose reads then heed the
// interrupt callback of *ps). Returns 0 or a negative library error code;
// on failure *ps is freed and null. Close with CloseInput.
int OpenInput(AVFormatContext** ps, const std::string& url, const AVInputFormat* fmt, AVDictionary** options);
void CloseInput(AVFormatContext** ps);

// Opens an I/O context for a muxer (AVIO_FLAG_WRITE) or a reader. Close with CloseIO.
int OpenIO(AVIOContext** pb, const std::string& url, int avioFlags);
// A writing context over a copy of an open descriptor (a file created
// beforehand, written exactly there whatever its name becomes).
int OpenIOOnDescriptor(AVIOContext** pb, int fd);
void CloseIO(AVIOContext** pb);

}  // namespace tavo
