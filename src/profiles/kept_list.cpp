/*
 * Turns the kept list of rows into INI sections and back, and tidies rows that a run left marked
 * as being written. A single table of fields ties each INI key to one field of a row, with a
 * getter and a setter. The Text and Parse overloads turn those fields into text and back.
 * KeptListSections writes a "list" section carrying the version, then one "row<i>" section per row
 * that holds only the values differing from a fresh row. ReadKeptList rebuilds rows in order of
 * their section numbers, but only from a file whose version matches. RecoverInterruptedRows uses
 * lstat identities (device, inode, link count, size) to decide whether a row finished, and whether
 * its partial file may be removed.
 */
#include "profiles/kept_list.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <utility>

#include "media/partial_output.h"

namespace tavo {
namespace {

constexpr char kListSection[] = "list";
constexpr char kVersionKey[] = "Version";
// ReadKeptList returns no rows unless the "list" section holds Version with exactly this text.
constexpr char kVersion[] = "1";
constexpr char kRowSectionPrefix[] = "row";

// ---- values ----------------------------------------------------------------

std::string Text(const std::string& v) { return EscapeKeptValue(v); }
// Bools are stored as "1" or "0", the only two texts Parse accepts for them.
std::string Text(bool v) { return v ? "1" : "0"; }
template <typename N>
std::string Text(N v) {
  // Numbers are written in decimal and read back by the std::from_chars overload below.
  return std::to_string(v);
}

void Parse(const std::string& value, std::string& out) { out = UnescapeKeptValue(value); }
void Parse(const std::string& value, bool& out) {
  // Any other text, such as "true", leaves out at the value it already had.
  if (value == "1" || value == "0") out = value == "1";
}
template <typename N>
void Parse(const std::string& value, N& out) {
  // Parsing goes into a temporary so a failed read leaves out unchanged: "12x" stops at 'x' and is
  // rejected, and so are an empty value and an out-of-range number.
  N parsed{};
  const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), parsed);
  if (ec == std::errc() && end == value.data() + value.size() && !value.empty()) out = parsed;
}

// One key of a row's section and the record field it holds.
struct TField {
  // Key is the INI key; Get renders the field as stored text; Set parses stored text into the
  // field.
  const char* Key;
  std::function<std::string(const TKeptRow&)> Get;
  std::function<void(TKeptRow&, const std::string&)> Set;
};

// access returns a reference to one field of a row, and both lambdas share it. Get passes a
// const_cast row because access takes a non-const row, but Get only reads through it.
template <typename Access>
TField Field(const char* key, Access access) {
  return {key, [access](const TKeptRow& row) { return Text(access(const_cast<TKeptRow&>(row))); },
          [access](TKeptRow& row, const std::string& value) { Parse(value, access(row)); }};
}

// #name makes the key the field's own name (DestFile is stored as "DestFile"); font fields get the
// prefix, so Size is stored as "MarkFontSize".
#define TAVO_RECORD_FIELD(name) Field(#name, [](TKeptRow& r) -> auto& { return r.Record.name; })
#define TAVO_FONT_FIELD(name) Field("MarkFont" #name, [](TKeptRow& r) -> auto& { return r.Record.MarkFont.name; })

// The table is built once, on first use. Its order sets the key order within each row section, and
// the defaults vector in KeptListSections is indexed in parallel with it.
const std::vector<TField>& Fields() {
  static const std::vector<TField> fields = {
      Field("Checked", [](TKeptRow& r) -> auto& { return r.Checked; }),
      Field("Writing", [](TKeptRow& r) -> auto& { return r.Writing; }),
      Field("WritingSince", [](TKeptRow& r) -> auto& { return r.WritingSince; }),
      Field("PartialFile", [](TKeptRow& r) -> auto& { return r.Claim.PartialFile; }),
      Field("ClaimDevice", [](TKeptRow& r) -> auto& { return r.Claim.Device; }),
      Field("ClaimInode", [](TKeptRow& r) -> auto& { return r.Claim.Inode; }),
      Field("ClaimSize", [](TKeptRow& r) -> auto& { return r.Claim.Size; }),
      Field("Failure", [](TKeptRow& r) -> auto& { return r.Failure; }),
      Field("FarmJob", [](TKeptRow& r) -> auto& { return r.FarmJob; }),
      Field("FarmTask", [](TKeptRow& r) -> auto& { return r.FarmTask; }),
      TAVO_RECORD_FIELD(SelectionIndex),
      TAVO_RECORD_FIELD(SourceFile),
      TAVO_RECORD_FIELD(DestFile),
      TAVO_RECORD_FIELD(DurationSecs),
      TAVO_RECORD_FIELD(TrimStart),
      TAVO_RECORD_FIELD(TrimLength),
      TAVO_RECORD_FIELD(ZoomMode),
      TAVO_RECORD_FIELD(FrameCropTop),
      TAVO_RECORD_FIELD(FrameCropLeft),
      TAVO_RECORD_FIELD(FrameCropBottom),
      TAVO_RECORD_FIELD(FrameCropRight),
      TAVO_RECORD_FIELD(ViewCropTop),
      TAVO_RECORD_FIELD(ViewCropLeft),
      TAVO_RECORD_FIELD(ViewCropBottom),
      TAVO_RECORD_FIELD(ViewCropRight),
      TAVO_RECORD_FIELD(MarkText),
      TAVO_FONT_FIELD(Name),
      TAVO_FONT_FIELD(Size),
      TAVO_FONT_FIELD(Color),
      TAVO_FONT_FIELD(Bold),
      TAVO_FONT_FIELD(Italic),
      TAVO_FONT_FIELD(Underline),
      TAVO_FONT_FIELD(StrikeOut),
      TAVO_RECORD_FIELD(MarkTextX),
      TAVO_RECORD_FIELD(MarkTextY),
      TAVO_RECORD_FIELD(MarkTextHorzPct),
      TAVO_RECORD_FIELD(MarkTextVertPct),
      TAVO_RECORD_FIELD(MarkImageFile),
      TAVO_RECORD_FIELD(MarkImageX),
      TAVO_RECORD_FIELD(MarkImageY),
      TAVO_RECORD_FIELD(MarkImageHorzPct),
      TAVO_RECORD_FIELD(MarkImageVertPct),
      TAVO_RECORD_FIELD(MarkImageAlpha),
      TAVO_RECORD_FIELD(MarkImageStyle),
      TAVO_RECORD_FIELD(Brightness),
      TAVO_RECORD_FIELD(Contrast),
      TAVO_RECORD_FIELD(Saturation),
      TAVO_RECORD_FIELD(Exposure),
      TAVO_RECORD_FIELD(ProcessText),
      TAVO_RECORD_FIELD(ProcessImage),
  };
  return fields;
}

#undef TAVO_RECORD_FIELD
#undef TAVO_FONT_FIELD

// rsNone maps to "" and is never written, because KeptListSections leaves State out for it.
constexpr struct {
  TRowState State;
  const char* Text;
} kStates[] = {{TRowState::rsNone, ""},
               {TRowState::rsDone, "done"},
               {TRowState::rsFailed, "failed"},
               {TRowState::rsStopped, "stopped"},
               {TRowState::rsInterrupted, "interrupted"}};

// A state missing from the table gives "".
std::string StateText(TRowState state) {
  for (const auto& s : kStates)
    if (s.State == state) return s.Text;
  return {};
}

// Unknown text, including a missing State, reads as rsNone.
TRowState StateOf(const std::string& text) {
  for (const auto& s : kStates)
    if (text == s.Text) return s.State;
  return TRowState::rsNone;
}

// "row<N>" -> N; -1 for any other section.
long RowNumber(const std::string& section) {
  // For example, "row12" gives 12. "row" alone, "row1a" and "row-3" give -1, the last because
  // from_chars accepts the sign and n >= 0 then fails.
  const size_t prefix = std::strlen(kRowSectionPrefix);
  if (section.size() <= prefix || section.compare(0, prefix, kRowSectionPrefix) != 0) return -1;
  long n = -1;
  const char* first = section.data() + prefix;
  const char* last = section.data() + section.size();
  const auto [end, ec] = std::from_chars(first, last, n);
  return ec == std::errc() && end == last && n >= 0 ? n : -1;
}

// The (device, inode) of every source of the list, looked up once.
class TSources {
 public:
  // Only a reference is kept, so rows must outlive this object.
  explicit TSources(const std::vector<TKeptRow>& rows) : rows_(rows) {}
  bool Contains(const struct stat& st) {
    // Sources are stat'ed lazily, on the first call, so a recovery that never reaches a partial
    // file makes no stat calls.
    if (!filled_) {
      for (const TKeptRow& row : rows_) {
        struct stat s {};
        // A source that cannot be stat'ed is simply not counted.
        if (::stat(row.Record.SourceFile.c_str(), &s) == 0) ids_.emplace(s.st_dev, s.st_ino);
      }
      filled_ = true;
    }
    // The match is on identity, not on name, so a hard link to a source counts as that source.
    return ids_.count({st.st_dev, st.st_ino}) != 0;
  }

 private:
  const std::vector<TKeptRow>& rows_;
  std::set<std::pair<dev_t, ino_t>> ids_;
  bool filled_ = false;
};

std::string Parent(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  // For example, "a/b/c" gives "a/b", "c" gives "." and "/c" gives "/".
  return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

bool SameDirectory(const std::string& a, const std::string& b) {
  struct stat sa {}, sb {};
  // Folders are compared by device and inode, so "out" and "./out" match. A folder that cannot be
  // stat'ed never matches.
  return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

bool IsClaimedFile(const struct stat& st, const TRowClaim& claim) {
  // The caller uses lstat, so S_ISREG also rules out a symlink sitting at the name. The casts
  // match the claim's uint64_t fields.
  return S_ISREG(st.st_mode) && uint64_t(st.st_dev) == claim.Device && uint64_t(st.st_ino) == claim.Inode;
}

// The program's partial files have one name only: another name for the same
// file (a hard link) makes it someone else's too.
bool IsOwnPartialFile(const struct stat& st, const TRowClaim& claim) {
  // A file shorter than its size at claim time is not taken as the claimed file.
  return IsClaimedFile(st, claim) && st.st_nlink == 1 && st.st_size >= claim.Size;
}

}  // namespace

std::string EscapeKeptValue(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    // Only a blank at the very start or end is escaped, because those are the blanks the INI file
    // would otherwise lose; a single " " is escaped since i == 0.
    const bool edgeBlank = (c == ' ') && (i == 0 || i + 1 == text.size());
    if (c == '\\') {
      out += "\\\\";
    } else if (c < 0x20 || c == 0x7f || edgeBlank) {
      static const char kHex[] = "0123456789abcdef";
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += char(c);
    }
  }
  return out;
}

std::string UnescapeKeptValue(const std::string& value) {
  std::string out;
  out.reserve(value.size());
  for (size_t i = 0; i < value.size(); ++i) {
    // A lone backslash at the end is copied as it is.
    if (value[i] != '\\' || i + 1 >= value.size()) {
      out += value[i];
      continue;
    }
    if (value[i + 1] == '\\') {
      out += '\\';
      ++i;
      continue;
    }
    unsigned byte = 0;
    // Exactly two hex digits must follow "x": "\x0a" gives a newline, while "\x0" or "\xg1" falls
    // through and keeps the backslash.
    if (value[i + 1] == 'x' && i + 3 < value.size() &&
        std::from_chars(value.data() + i + 2, value.data() + i + 4, byte, 16).ptr == value.data() + i + 4) {
      out += char(byte);
      i += 3;
      continue;
    }
    out += value[i];  // not an escape we write: kept as it stands
  }
  return out;
}

std::string KeptListFileName(const std::string& settingsFileName) {
  const size_t slash = settingsFileName.find_last_of('/');
  // For example, "/a/settings.ini" gives "/a/tavo-filelist.ini". A bare name gives the base name
  // with no folder.
  return (slash == std::string::npos ? std::string() : settingsFileName.substr(0, slash + 1)) + kKeptListBaseName;
}

std::vector<std::pair<std::string, TIniFile::TSectionValues>> KeptListSections(const std::vector<TKeptRow>& rows) {
  std::vector<std::pair<std::string, TIniFile::TSectionValues>> sections;
  sections.push_back({kListSection, {{kVersionKey, kVersion}, {"Rows", std::to_string(rows.size())}}});
  // A value a new row has anyway is left out: a long list stays a small file.
  static const std::vector<std::string> defaults = [] {
    std::vector<std::string> texts;
    for (const TField& field : Fields()) texts.push_back(field.Get(TKeptRow{}));
    return texts;
  }();
  sections.reserve(rows.size() + 1);
  // Sections are numbered by position, and ReadKeptList restores rows in number order, so the
  // list's order survives a save and load.
  for (size_t i = 0; i < rows.size(); ++i) {
    TIniFile::TSectionValues values;
    // State is handled outside the fields table, since it is stored as a name rather than a
    // number.
    if (rows[i].State != TRowState::rsNone) values.emplace_back("State", StateText(rows[i].State));
    for (size_t f = 0; f < Fields().size(); ++f) {
      std::string text = Fields()[f].Get(rows[i]);
      if (text != defaults[f]) values.emplace_back(Fields()[f].Key, std::move(text));
    }
    sections.emplace_back(kRowSectionPrefix + std::to_string(i), std::move(values));
  }
  return sections;
}

bool WriteKeptList(TIniFile& file, const std::vector<TKeptRow>& rows) {
  return file.WriteAll(KeptListSections(rows));
}

std::vector<TKeptRow> ReadKeptList(const TIniFile& file) {
  // Keyed by number, so rows come back in numeric order whatever the section order in the file. Of
  // two sections with the same number, emplace keeps the first.
  std::map<long, TKeptRow> numbered;
  bool ours = false;
  for (const auto& [section, values] : file.ReadAll()) {
    if (section == kListSection) {
      // Any Version key with the expected value marks the file as ours. Without one, every parsed
      // row is discarded below.
      for (const auto& [key, value] : values) ours = ours || (key == kVersionKey && value == kVersion);
      continue;
    }
    const long n = RowNumber(section);
    // The cap counts rows already accepted; row sections past it are skipped.
    if (n < 0 || numbered.size() >= kMaxKeptRows) continue;
    TKeptRow row;
    for (const auto& [key, value] : values) {
      if (key == "State") row.State = StateOf(value);
      // Keys that match no field are ignored.
      for (const TField& field : Fields())
        if (key == field.Key) field.Set(row, value);
    }
    // A row without a source file is dropped.
    if (!row.Record.SourceFile.empty()) numbered.emplace(n, std::move(row));
  }
  std::vector<TKeptRow> rows;
  if (!ours) return rows;
  for (auto& [n, row] : numbered) rows.push_back(std::move(row));
  return rows;
}

std::string InterruptedText(const std::string& kept) {
  // For example, "partial file kept: /x/o.part" gives "Not converted (partial file kept:
  // /x/o.part)".
  return kept.empty() ? "Not converted" : "Not converted (" + kept + ")";
}

std::vector<std::string> RecoverInterruptedRows(std::vector<TKeptRow>& rows) {
  std::vector<std::string> notes;
  TSources sources(rows);
  for (TKeptRow& row : rows) {
    if (!row.Writing) continue;
    row.Writing = false;
    row.Failure.clear();
    // The claim is cleared on the row whatever the outcome; the local copy drives the checks
    // below.
    const TRowClaim claim = std::exchange(row.Claim, TRowClaim{});
    const std::string& output = row.Record.DestFile;
    struct stat st {};
    // The very file claimed, under its final name: it was whole and named
    // before the program ended.
    if (claim.Inode != 0 && !output.empty() && ::lstat(output.c_str(), &st) == 0 && IsClaimedFile(st, claim)) {
      row.State = TRowState::rsDone;
      continue;
    }
    row.State = TRowState::rsInterrupted;
    // Without a claim (a row kept by an older version) nothing proves what is
    // at its output's name to be this program's: it stays.
    const std::string partial = claim.Inode != 0 ? claim.PartialFile : output;
    // Nothing at that name: the row is interrupted, with no note and nothing to remove.
    if (partial.empty() || ::lstat(partial.c_str(), &st) != 0) continue;
    // Such a row's output written in place during its run is worth a word; an
    // older file of that name is simply someone else's.
    if (claim.Inode == 0 && (row.WritingSince <= 0 || st.st_mtime < row.WritingSince - 1)) continue;
    // Every check must hold before anything is deleted. A row without a claim always fails here,
    // so it is only reported.
    const bool ours = claim.Inode != 0 && IsOwnPartialFile(st, claim) &&
                      IsPartialName(partial) && !output.empty() && SameDirectory(Parent(partial), Parent(output)) &&
                      !sources.Contains(st);
    if (!ours) {
      row.Failure = "partial file kept: " + partial;
      notes.push_back(row.Record.SourceFile + ": " + InterruptedText(row.Failure));
      continue;
    }
    // ENOENT means the file vanished after the lstat, which counts as removed.
    if (::unlink(partial.c_str()) != 0 && errno != ENOENT) {
      row.Failure = "partial file kept: " + partial;
      notes.push_back("Cannot remove the partial file " + partial + ": " + std::strerror(errno));
    }
  }
  return notes;
}

}  // namespace tavo
