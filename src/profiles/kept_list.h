#pragma once
// The file list kept across runs of the program, in a file of its own beside
// the settings file: every row with its edits, its check and the outcome of
// its last conversion. It is written whole and atomically whenever it
// changes. Before a run writes its outputs, its rows are marked as being
// written, with the partial file each output is written into; a run cut short
// by a crash or power loss leaves them so, and the next start removes those
// partial files (only those: the very file made for the row) and shows the
// rows as not converted. At most kMaxKeptRows rows are kept.
#include <cstdint>
#include <string>
#include <vector>

#include "profiles/file_record.h"
#include "profiles/ini_file.h"

namespace tavo {

inline constexpr char kKeptListBaseName[] = "tavo-filelist.ini";
// More rows than anyone lists: rows past this are not read.
inline constexpr size_t kMaxKeptRows = 100000;

// The partial file a row's output was claimed as: its name, and the device,
// inode and size it had when the row was written.
struct TRowClaim {
  std::string PartialFile;
  uint64_t Device = 0;
  uint64_t Inode = 0;
  int64_t Size = 0;
  bool operator==(const TRowClaim&) const = default;
};

// The outcome of a row's last conversion.
enum class TRowState { rsNone, rsDone, rsFailed, rsStopped, rsInterrupted };

struct TKeptRow {
  TlvFilesRecord Record;
  bool Checked = true;
  TRowState State = TRowState::rsNone;
  std::string Failure;  // why it failed (rsFailed)
  // Queued or being converted since WritingSince (seconds since 1970), into
  // the claimed partial file; it becomes Record.DestFile when whole.
  bool Writing = false;
  int64_t WritingSince = 0;
  TRowClaim Claim;
  // Submitted to a cluster: the job folder and the row's task in it.
  std::string FarmJob;
  int32_t FarmTask = -1;
};

// The kept list's file beside the settings file.
std::string KeptListFileName(const std::string& settingsFileName);

// Rows as read; a missing, unreadable or foreign file gives none, a row
// without a source is left out, and a value that does not parse keeps the
// record's default.
std::vector<TKeptRow> ReadKeptList(const TIniFile& file);
// The file's content for these rows (what WriteKeptList writes).
std::vector<std::pair<std::string, TIniFile::TSectionValues>> KeptListSections(const std::vector<TKeptRow>& rows);
// False with the file's LastErrMsg when it could not be written; the file
// then stays as it was.
bool WriteKeptList(TIniFile& file, const std::vector<TKeptRow>& rows);

// After a run that never ended, for each row still marked as being written:
// an output that took its final name is whole (the row is done); otherwise
// the row reads as interrupted and loses its partial file when that is still
// the very file claimed for it (same device and inode, a regular file, under
// a partial name in the output's folder, no source of the list). Anything
// else at that name is kept, and the row's Failure says so ("partial file
// kept: PATH"). Texts for the log come back.
std::vector<std::string> RecoverInterruptedRows(std::vector<TKeptRow>& rows);

// The texts a row in state rsInterrupted shows: "Not converted", with what
// was kept in brackets.
std::string InterruptedText(const std::string& kept);

// A text as a value the INI file keeps exactly (line breaks, blanks at its
// ends, backslashes), and back.
std::string EscapeKeptValue(const std::string& text);
std::string UnescapeKeptValue(const std::string& value);

}  // namespace tavo
