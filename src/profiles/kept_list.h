#pragma once
// The file list kept across runs of the program, in a file of its own beside
// the settings file: every row with its edits, its check and the outcome of
// its last conversion. It is written whole and atomically whenever it
// changes. Before a run writes its outputs, its rows are marked as being
// written; a run cut short by a crash or power loss leaves them so, and the
// next start removes their partial files and shows them as not converted.
#include <cstdint>
#include <string>
#include <vector>

#include "profiles/file_record.h"
#include "profiles/ini_file.h"

namespace tavo {

inline constexpr char kKeptListBaseName[] = "tavo-filelist.ini";

// The outcome of a row's last conversion.
enum class TRowState { rsNone, rsDone, rsFailed, rsStopped, rsInterrupted };

struct TKeptRow {
  TlvFilesRecord Record;
  bool Checked = true;
  TRowState State = TRowState::rsNone;
  std::string Failure;  // why it failed (rsFailed)
  // Queued or being converted: Record.DestFile may be a partial file, made
  // no earlier than WritingSince (seconds since 1970).
  bool Writing = false;
  int64_t WritingSince = 0;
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

// After a run that never ended: each row still marked as being written loses
// its partial output (when that is a regular file made during the run and no
// source of the list) and reads as interrupted. Texts of outputs that could
// not be removed come back for the log.
std::vector<std::string> RecoverInterruptedRows(std::vector<TKeptRow>& rows);

// A text as a value the INI file keeps exactly (line breaks, blanks at its
// ends, backslashes), and back.
std::string EscapeKeptValue(const std::string& text);
std::string UnescapeKeptValue(const std::string& value);

}  // namespace tavo
