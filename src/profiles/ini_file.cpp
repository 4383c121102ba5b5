/*
 * Reads and edits INI-style files while keeping every other line as the user wrote it. Each call
 * reads the whole file from disk and parses it into classified lines; names match ignoring ASCII
 * case, and reads take the first match. Every write goes through ModifyFile: it follows symbolic
 * links, refuses to replace a file it cannot read or that is read-only, keeps the byte order mark
 * and the permission bits, and writes a temporary file that is renamed over the target. The
 * writers and LastErrMsg hold one process-wide mutex; readers do not, and rely on the rename to
 * see either the old or the new file whole.
 */
#include "profiles/ini_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <memory>
#include <optional>
#include <random>
#include <system_error>
#include <unordered_map>
#include <utility>

namespace tavo {

std::mutex& IniFileLock() {
  // A function-local static: one mutex shared by every TIniFile in the process, built on first
  // use.
  static std::mutex lock;
  return lock;
}

namespace {

constexpr std::string_view kBlanks = " \t";
// The UTF-8 byte order mark, kept apart from the lines so it survives a rewrite.
constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

// Only spaces and tabs count as blanks; an all-blank input gives an empty view.
std::string_view Trim(std::string_view s) {
  const auto first = s.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return {};
  const auto last = s.find_last_not_of(kBlanks);
  return s.substr(first, last - first + 1);
}

// Only ASCII letters fold, so bytes of other characters, UTF-8 included, must match exactly.
char FoldAscii(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (FoldAscii(a[i]) != FoldAscii(b[i])) return false;
  return true;
}

std::string ErrnoText(int err) { return std::system_category().message(err); }

// ---- parsing ---------------------------------------------------------------

enum class TLineKind { lkOther, lkSection, lkKey };

struct TLine {
  std::string Text;  // without its line terminator
  TLineKind Kind = TLineKind::lkOther;
  std::string Name;  // section or key name, trimmed
};

// The original text is kept verbatim so unchanged lines are written back as they were. A '['
// without a closing ']' falls through to the key check, so "[a=b" is the key "[a"; text after the
// ']' of a section header is ignored.
TLine ClassifyLine(std::string text) {
  TLine line{std::move(text), TLineKind::lkOther, {}};
  const std::string_view body = Trim(line.Text);
  if (body.empty() || body.front() == ';' || body.front() == '#') return line;
  if (body.front() == '[') {
    const auto close = body.find(']');
    if (close != std::string_view::npos) {
      line.Kind = TLineKind::lkSection;
      line.Name = std::string(Trim(body.substr(1, close - 1)));
      return line;
    }
  }
  const auto eq = body.find('=');
  if (eq == std::string_view::npos) return line;
  const std::string_view name = Trim(body.substr(0, eq));
  if (name.empty()) return line;
  line.Kind = TLineKind::lkKey;
  line.Name = std::string(name);
  return line;
}

std::string_view ValueOf(const TLine& line) {
  const std::string_view text = line.Text;
  // Used only on key lines, which always hold '='; everything after the first '=' is the value, so
  // "a = b=c " gives "b=c".
  return Trim(text.substr(text.find('=') + 1));
}

struct TDocument {
  bool Bom = false;
  std::vector<TLine> Lines;
};

// Splits on '\n' and drops a trailing '\r', so CRLF files parse like LF ones. A final newline adds
// no empty line: "a\n" gives one line, "a\n\n" gives "a" and an empty line.
TDocument Parse(std::string_view content) {
  TDocument doc;
  if (content.substr(0, kUtf8Bom.size()) == kUtf8Bom) {
    doc.Bom = true;
    content.remove_prefix(kUtf8Bom.size());
  }
  while (!content.empty()) {
    const auto nl = content.find('\n');
    std::string_view text = content.substr(0, nl);
    if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
    doc.Lines.push_back(ClassifyLine(std::string(text)));
    if (nl == std::string_view::npos) break;
    content.remove_prefix(nl + 1);
  }
  return doc;
}

// Every line ends in '\n', so a CRLF file is written back with LF endings and a file without a
// final newline gains one.
std::string Serialize(const TDocument& doc) {
  std::string out;
  if (doc.Bom) out += kUtf8Bom;
  for (const TLine& line : doc.Lines) {
    out += line.Text;
    out += '\n';
  }
  return out;
}

// Calls fn(index, line) for every key line of every section named `section`.
template <typename Fn>
void ForEachKeyIn(const TDocument& doc, std::string_view section, Fn fn) {
  // Repeated sections of the same name are all visited; fn returns false to stop early.
  bool inSection = false;
  for (std::size_t i = 0; i < doc.Lines.size(); ++i) {
    const TLine& line = doc.Lines[i];
    if (line.Kind == TLineKind::lkSection)
      inSection = SameName(line.Name, section);
    else if (inSection && line.Kind == TLineKind::lkKey && !fn(i, line))
      return;
  }
}

std::optional<std::size_t> FindKey(const TDocument& doc, std::string_view section,
                                   std::string_view key) {
  std::optional<std::size_t> found;
  // The first matching key in file order wins, even across repeated sections.
  ForEachKeyIn(doc, section, [&](std::size_t i, const TLine& line) {
    if (!SameName(line.Name, key)) return true;
    found = i;
    return false;
  });
  return found;
}

// ---- editing ---------------------------------------------------------------

bool IsBlank(const TLine& line) { return Trim(line.Text).empty(); }

// The editors return whether they changed anything.
bool SetValue(TDocument& doc, std::string_view section, std::string_view key,
              std::string_view value) {
  if (const auto at = FindKey(doc, section, key)) {
    TLine& line = doc.Lines[*at];
    // Returning false for an unchanged value lets ModifyFile skip the write entirely.
    if (ValueOf(line) == value) return false;
    // The name keeps the spelling already in the file; spacing around '=' is dropped.
    line.Text = line.Name + "=" + std::string(value);
    return true;
  }
  auto& lines = doc.Lines;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].Kind != TLineKind::lkSection || !SameName(lines[i].Name, section)) continue;
    // After the section's last non-blank line, so blank separators stay put.
    std::size_t insertAt = i + 1;
    // Only the first section of that name receives the new key.
    for (std::size_t j = i + 1; j < lines.size() && lines[j].Kind != TLineKind::lkSection; ++j)
      if (!IsBlank(lines[j])) insertAt = j + 1;
    lines.insert(lines.begin() + std::ptrdiff_t(insertAt),
                 ClassifyLine(std::string(key) + "=" + std::string(value)));
    return true;
  }
  // A section is added at the end, set off by a blank line unless the file is empty or already
  // ends blank.
  if (!lines.empty() && !IsBlank(lines.back())) lines.push_back(ClassifyLine(""));
  lines.push_back(ClassifyLine("[" + std::string(section) + "]"));
  lines.push_back(ClassifyLine(std::string(key) + "=" + std::string(value)));
  return true;
}

// Removes the header and every line up to the next header, for every section of that name,
// comments included.
bool RemoveSection(TDocument& doc, std::string_view section) {
  std::vector<TLine> kept;
  bool inSection = false;
  for (TLine& line : doc.Lines) {
    if (line.Kind == TLineKind::lkSection) inSection = SameName(line.Name, section);
    if (!inSection) kept.push_back(std::move(line));
  }
  const bool changed = kept.size() != doc.Lines.size();
  doc.Lines = std::move(kept);
  return changed;
}

// Every copy of the key in every section of that name goes, so a duplicate cannot resurface as the
// new first match.
bool RemoveKey(TDocument& doc, std::string_view section, std::string_view key) {
  std::vector<TLine> kept;
  bool inSection = false;
  for (TLine& line : doc.Lines) {
    if (line.Kind == TLineKind::lkSection) inSection = SameName(line.Name, section);
    if (inSection && line.Kind == TLineKind::lkKey && SameName(line.Name, key)) continue;
    kept.push_back(std::move(line));
  }
  const bool changed = kept.size() != doc.Lines.size();
  doc.Lines = std::move(kept);
  return changed;
}

// ---- name checks -----------------------------------------------------------

bool HasLineBreak(std::string_view s) { return s.find_first_of("\r\n") != std::string_view::npos; }

std::optional<std::string> CheckSection(std::string_view section) {
  if (Trim(section).empty()) return "empty section name";
  // A ']' would end the header early and a line break would split it, so the section could not be
  // read back.
  if (HasLineBreak(section) || section.find(']') != std::string_view::npos)
    return "invalid section name";
  return std::nullopt;
}

std::optional<std::string> CheckKey(std::string_view key) {
  const std::string_view name = Trim(key);
  if (name.empty()) return "empty key name";
  // Each of these would make the line read back as something else: '=' splits the name, and a
  // leading '[', ';' or '#' turns it into a header or comment.
  if (HasLineBreak(name) || name.find('=') != std::string_view::npos || name.front() == '[' ||
      name.front() == ';' || name.front() == '#')
    return "invalid key name";
  return std::nullopt;
}

// ---- file access -----------------------------------------------------------

class TUniqueFd {
 public:
  // Owns one descriptor and closes it on destruction; moving hands it over and leaves the source
  // empty.
  explicit TUniqueFd(int fd = -1) : FFd(fd) {}
  TUniqueFd(const TUniqueFd&) = delete;
  TUniqueFd& operator=(const TUniqueFd&) = delete;
  TUniqueFd(TUniqueFd&& other) noexcept : FFd(std::exchange(other.FFd, -1)) {}
  TUniqueFd& operator=(TUniqueFd&& other) noexcept {
    if (this != &other) {
      Reset();
      FFd = std::exchange(other.FFd, -1);
    }
    return *this;
  }
  ~TUniqueFd() { Reset(); }
  int Get() const { return FFd; }
  explicit operator bool() const { return FFd >= 0; }
  // Closes now so that a failing close can be reported.
  int Close() {
    // The descriptor is forgotten even when close fails, so it is never closed twice.
    const int rc = FFd >= 0 ? ::close(FFd) : 0;
    FFd = -1;
    return rc;
  }

 private:
  void Reset() {
    if (FFd >= 0) ::close(FFd);
    FFd = -1;
  }
  int FFd;
};

struct TLoaded {
  bool Exists = false;
  std::optional<std::string> Error;  // set when the file exists but cannot be read
  std::string Content;
  mode_t Mode = 0;
};

// Exists is false only when the path or one of its folders is missing; any other open failure
// counts as an existing file that cannot be read.
TLoaded LoadFile(const std::string& path) {
  TLoaded result;
  // O_NONBLOCK: a FIFO in place of the file must not hang us.
  TUniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (!fd) {
    if (errno == ENOENT || errno == ENOTDIR) return result;
    result.Exists = true;
    result.Error = ErrnoText(errno);
    return result;
  }
  result.Exists = true;
  struct stat st {};
  if (::fstat(fd.Get(), &st) != 0) {
    result.Error = ErrnoText(errno);
    return result;
  }
  if (S_ISDIR(st.st_mode)) {
    result.Error = ErrnoText(EISDIR);
    return result;
  }
  if (!S_ISREG(st.st_mode)) {
    result.Error = "not a regular file";
    return result;
  }
  // Only the permission bits are kept, to give the replacement file the same mode.
  result.Mode = st.st_mode & 07777;
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd.Get(), buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      result.Error = ErrnoText(errno);
      return result;
    }
    if (n == 0) break;
    // Checked before appending, so Content never grows past kMaxIniFileSize.
    if (result.Content.size() + std::size_t(n) > kMaxIniFileSize) {
      result.Error = "file too large";
      return result;
    }
    result.Content.append(buffer, std::size_t(n));
  }
  return result;
}

std::string DirectoryOf(const std::string& path) {
  // For example "a" gives ".", "/a" gives "/" and "x/y/z" gives "x/y".
  const auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// mkdir -p; new folders are private to the user, as for a config folder.
std::optional<std::string> MakeDirectories(const std::string& dir) {
  std::size_t pos = 0;
  while (pos != std::string::npos) {
    // Each prefix up to a '/' is made in turn; searching from pos+1 skips a leading '/', so "/a/b"
    // tries "/a", then "/a/b". An existing folder is fine, an existing non-folder is ENOTDIR.
    pos = dir.find('/', pos + 1);
    const std::string prefix = dir.substr(0, pos);
    if (prefix.empty()) continue;
    if (::mkdir(prefix.c_str(), 0700) == 0) continue;
    const int err = errno;
    struct stat st {};
    if (err == EEXIST && ::stat(prefix.c_str(), &st) == 0) {
      if (S_ISDIR(st.st_mode)) continue;
      return ErrnoText(ENOTDIR);
    }
    return ErrnoText(err);
  }
  return std::nullopt;
}

// Where a write goes: through symbolic links to the file they lead to, so a
// linked settings file stays linked, also when the link leads to a file not
// made yet. Error text for a loop of links.
struct TWriteTarget {
  std::string Path;
  bool Linked = false;  // reached through a link: its folder is not ours to make
  std::optional<std::string> Error;
};

TWriteTarget ResolveTarget(const std::string& path) {
  TWriteTarget target{path};
  // At most 40 links are followed before giving up with ELOOP.
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st {};
    // A dangling link ends the walk at the path it names, so the file is created where the link
    // leads.
    if (::lstat(target.Path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return target;
    // One byte more than the link's reported size (4096 when none is reported); filling the whole
    // buffer means the target was cut short.
    std::string next(std::size_t(st.st_size > 0 ? st.st_size : 4096) + 1, '\0');
    const ssize_t n = ::readlink(target.Path.c_str(), next.data(), next.size());
    if (n < 0 || std::size_t(n) >= next.size()) {
      target.Error = ErrnoText(n < 0 ? errno : ENAMETOOLONG);
      return target;
    }
    next.resize(std::size_t(n));
    // A relative link target is taken from the link's own folder, not from the working folder.
    target.Path = next.front() == '/' ? next : DirectoryOf(target.Path) + "/" + next;
    target.Linked = true;
  }
  target.Error = ErrnoText(ELOOP);
  return target;
}

std::optional<std::string> WriteAll(int fd, std::string_view data) {
  while (!data.empty()) {
    // write may take only part of the data or be interrupted; the loop resends the rest.
    const ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return ErrnoText(errno);
    }
    data.remove_prefix(std::size_t(n));
  }
  return std::nullopt;
}

// Writes content beside target under a fresh name, flushes it and renames it
// over target, so readers see either the old or the new file, never a part.
std::optional<std::string> ReplaceFile(const std::string& target, std::string_view content,
                                       std::optional<mode_t> keepMode) {
  const std::string dir = DirectoryOf(target);
  const std::string base = target.substr(target.find_last_of('/') + 1);
  std::random_device random;
  std::string tempName;
  TUniqueFd fd;
  for (int attempt = 0; attempt < 100 && !fd; ++attempt) {
    // The hidden temporary file sits in the target's folder, so the rename stays inside one file
    // system; O_EXCL with up to 100 random names avoids reusing an existing file.
    tempName = dir + "/." + base + ".tmp-" + std::to_string(random());
    fd = TUniqueFd(::open(tempName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    if (!fd && errno != EEXIST) return ErrnoText(errno);
  }
  if (!fd) return ErrnoText(EEXIST);

  // Closes and deletes the temporary file, so a failed write leaves the target untouched.
  auto fail = [&](std::string error) -> std::optional<std::string> {
    fd.Close();
    ::unlink(tempName.c_str());
    return error;
  };
  // An existing file's mode is restored; a new file gets 0666 less the umask.
  if (keepMode && ::fchmod(fd.Get(), *keepMode) != 0) return fail(ErrnoText(errno));
  if (auto error = WriteAll(fd.Get(), content)) return fail(*error);
  // Flushed before the rename so the target name never points at data not yet on disk.
  if (::fsync(fd.Get()) != 0) return fail(ErrnoText(errno));
  if (fd.Close() != 0) return fail(ErrnoText(errno));
  if (::rename(tempName.c_str(), target.c_str()) != 0) {
    const int err = errno;
    ::unlink(tempName.c_str());
    return ErrnoText(err);
  }
  // Make the rename itself durable; failing here loses nothing already written.
  if (TUniqueFd dirFd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)); dirFd)
    ::fsync(dirFd.Get());
  return std::nullopt;
}

TDocument ReadDocument(const std::string& path) {
  TLoaded loaded = LoadFile(path);
  // A missing or unreadable file reads as empty, so every read returns its default.
  if (loaded.Error) return {};
  return Parse(loaded.Content);
}

// wholeFile: the edit replaces every line, so what was there is not parsed
// (only read, to know it could be).
template <typename Edit>
std::optional<std::string> ModifyFile(const std::string& path, Edit edit, bool wholeFile = false) {
  // An empty name is reported as a missing file rather than written as ".".
  if (path.empty()) return ErrnoText(ENOENT);
  const TWriteTarget resolved = ResolveTarget(path);
  if (resolved.Error) return resolved.Error;
  const std::string& target = resolved.Path;
  TLoaded loaded = LoadFile(target);
  // Never replace a file we could not read: its content would be lost.
  if (loaded.Error) return loaded.Error;
  // A read-only settings file is the user's way of freezing it.
  if (loaded.Exists && ::access(target.c_str(), W_OK) != 0) return ErrnoText(errno);

  TDocument doc;
  if (wholeFile)
    doc.Bom = std::string_view(loaded.Content).substr(0, kUtf8Bom.size()) == kUtf8Bom;
  else
    doc = Parse(loaded.Content);
  // An edit that changed nothing writes nothing and counts as success.
  if (!edit(doc)) return std::nullopt;
  const std::string content = Serialize(doc);
  // A link's target folder must be there already: the link is the user's.
  if (!resolved.Linked)
    if (auto error = MakeDirectories(DirectoryOf(target))) return error;
  return ReplaceFile(target, content,
                     loaded.Exists ? std::optional<mode_t>(loaded.Mode) : std::nullopt);
}

std::string WriteFailure(const std::string& path, const std::optional<std::string>& error) {
  // Empty on success, so each write clears the previous error.
  return error ? "Cannot write settings file " + path + ": " + *error : std::string();
}

}  // namespace

TIniFile::TIniFile(std::string fileName) : FFileName(std::move(fileName)) {}

std::string TIniFile::ReadString(std::string_view section, std::string_view key,
                                 std::string_view def) const {
  const TDocument doc = ReadDocument(FFileName);
  if (const auto at = FindKey(doc, Trim(section), Trim(key)))
    return std::string(ValueOf(doc.Lines[*at]));
  return std::string(def);
}

int TIniFile::ReadInteger(std::string_view section, std::string_view key, int def) const {
  // An empty default makes a missing key fail to parse and fall back to def.
  return IniInteger(ReadString(section, key, ""), def);
}

// from_chars takes no '+', so one is stripped here, while "+-5" is refused. Leading and trailing
// blanks are ignored; overflow, trailing text or nothing left gives def: " +42 " is 42, "12abc" is
// def.
int IniInteger(std::string_view text, int def) {
  std::string_view digits = Trim(text);
  if (!digits.empty() && digits.front() == '+') {
    digits.remove_prefix(1);
    if (!digits.empty() && digits.front() == '-') return def;
  }
  int value = 0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (ec != std::errc() || end != digits.data() + digits.size() || digits.empty()) return def;
  return value;
}

bool TIniFile::ReadBool(std::string_view section, std::string_view key, bool def) const {
  // Any nonzero integer is true; text that is not an integer gives def.
  return ReadInteger(section, key, def ? 1 : 0) != 0;
}

bool TIniFile::WriteString(std::string_view section, std::string_view key, std::string_view value) {
  std::lock_guard guard(IniFileLock());
  // Names are checked before the file is touched, so an invalid one changes nothing and only sets
  // the error.
  std::optional<std::string> error = CheckSection(section);
  if (!error) error = CheckKey(key);
  if (!error && HasLineBreak(value)) error = "value contains a line break";
  if (!error)
    error = ModifyFile(
        FFileName, [&](TDocument& doc) { return SetValue(doc, Trim(section), Trim(key), value); });
  FLastErrMsg = WriteFailure(FFileName, error);
  return !error;
}

bool TIniFile::WriteInteger(std::string_view section, std::string_view key, int value) {
  return WriteString(section, key, std::to_string(value));
}

bool TIniFile::WriteBool(std::string_view section, std::string_view key, bool value) {
  return WriteString(section, key, value ? "1" : "0");
}

// Distinct key names in file order, merged over repeated sections, each in its first spelling.
std::vector<std::string> TIniFile::ReadSection(std::string_view section) const {
  const TDocument doc = ReadDocument(FFileName);
  std::vector<std::string> keys;
  ForEachKeyIn(doc, Trim(section), [&](std::size_t, const TLine& line) {
    bool seen = false;
    for (const auto& k : keys) seen = seen || SameName(k, line.Name);
    if (!seen) keys.push_back(line.Name);
    return true;
  });
  return keys;
}

std::vector<std::pair<std::string, std::string>> TIniFile::ReadSectionValues(std::string_view section) const {
  const TDocument doc = ReadDocument(FFileName);
  std::vector<std::pair<std::string, std::string>> values;
  ForEachKeyIn(doc, Trim(section), [&](std::size_t, const TLine& line) {
    for (const auto& v : values)
      if (SameName(v.first, line.Name)) return true;
    // The value is the first occurrence's, the same one ReadString returns.
    if (const auto at = FindKey(doc, Trim(section), line.Name))
      values.emplace_back(line.Name, std::string(ValueOf(doc.Lines[*at])));
    return true;
  });
  return values;
}

std::vector<std::string> TIniFile::ReadSections() const {
  const TDocument doc = ReadDocument(FFileName);
  std::vector<std::string> names;
  for (const TLine& line : doc.Lines) {
    // A "[]" header has no name and is not listed.
    if (line.Kind != TLineKind::lkSection || line.Name.empty()) continue;
    bool seen = false;
    for (const auto& n : names) seen = seen || SameName(n, line.Name);
    if (!seen) names.push_back(line.Name);
  }
  return names;
}

bool TIniFile::SectionExists(std::string_view section) const {
  const TDocument doc = ReadDocument(FFileName);
  for (const TLine& line : doc.Lines)
    if (line.Kind == TLineKind::lkSection && SameName(line.Name, Trim(section))) return true;
  return false;
}

bool TIniFile::ValueExists(std::string_view section, std::string_view key) const {
  return FindKey(ReadDocument(FFileName), Trim(section), Trim(key)).has_value();
}

std::vector<std::pair<std::string, TIniFile::TSectionValues>> TIniFile::ReadAll() const {
  const TDocument doc = ReadDocument(FFileName);
  std::vector<std::pair<std::string, TSectionValues>> sections;
  // Sections found by their folded names: a file of many sections (the kept
  // list) reads in time that grows with its length only.
  std::unordered_map<std::string, size_t> index;
  auto folded = [](std::string_view name) {
    std::string f(name);
    for (char& c : f) c = FoldAscii(c);
    return f;
  };
  // SIZE_MAX means no section is open: keys before the first header or under "[]" are dropped.
  // Repeated sections merge into the first one's entry, and a duplicate key keeps its first value.
  size_t current = SIZE_MAX;
  for (const TLine& line : doc.Lines) {
    if (line.Kind == TLineKind::lkSection) {
      current = SIZE_MAX;
      if (line.Name.empty()) continue;
      const auto [at, added] = index.emplace(folded(line.Name), sections.size());
      if (added) sections.emplace_back(line.Name, TSectionValues{});
      current = at->second;
    } else if (line.Kind == TLineKind::lkKey && current != SIZE_MAX) {
      TSectionValues& values = sections[current].second;
      bool seen = false;
      for (const auto& v : values) seen = seen || SameName(v.first, line.Name);
      if (!seen) values.emplace_back(line.Name, std::string(ValueOf(line)));
    }
  }
  return sections;
}

// Replaces the whole file with these sections, a blank line between each, so comments and layout
// are lost. Every name and value is checked while building; the first error stops the write before
// the file is touched.
bool TIniFile::WriteAll(const std::vector<std::pair<std::string, TSectionValues>>& sections) {
  std::lock_guard guard(IniFileLock());
  std::optional<std::string> error;
  std::vector<TLine> lines;
  for (const auto& [section, values] : sections) {
    if (!error) error = CheckSection(section);
    if (!lines.empty()) lines.push_back(ClassifyLine(""));
    lines.push_back(ClassifyLine("[" + std::string(Trim(section)) + "]"));
    for (const auto& [key, value] : values) {
      if (!error) error = CheckKey(key);
      if (!error && HasLineBreak(value)) error = "value contains a line break";
      lines.push_back(ClassifyLine(std::string(Trim(key)) + "=" + value));
    }
  }
  if (!error)
    error = ModifyFile(
        FFileName,
        [&](TDocument& doc) {
          doc.Lines = std::move(lines);
          return true;
        },
        true);
  FLastErrMsg = WriteFailure(FFileName, error);
  return !error;
}

bool TIniFile::EraseSection(std::string_view section) {
  std::lock_guard guard(IniFileLock());
  // A section that is not there changes nothing, writes nothing and still returns true.
  const auto error =
      ModifyFile(FFileName, [&](TDocument& doc) { return RemoveSection(doc, Trim(section)); });
  FLastErrMsg = WriteFailure(FFileName, error);
  return !error;
}

bool TIniFile::DeleteKey(std::string_view section, std::string_view key) {
  std::lock_guard guard(IniFileLock());
  const auto error = ModifyFile(
      FFileName, [&](TDocument& doc) { return RemoveKey(doc, Trim(section), Trim(key)); });
  FLastErrMsg = WriteFailure(FFileName, error);
  return !error;
}

std::string TIniFile::LastErrMsg() const {
  // Locked because the writers assign FLastErrMsg under the same mutex.
  std::lock_guard guard(IniFileLock());
  return FLastErrMsg;
}

}  // namespace tavo
