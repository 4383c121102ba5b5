#pragma once
// The activity log: what the program and the libraries said while files were
// added and converted, each line with its time, level and the file it is
// about. The window ("frmActivityLog") shows it with errors highlighted, can
// copy or save it, and can be opened at one file's lines.
#include <QDialog>
#include <QPushButton>
#include <QString>
#include <QTimer>
#include <QTreeWidget>
#include <deque>
#include <map>
#include <mutex>
#include <vector>

#include "media/logger.h"

namespace tavo {

struct TActivityLine {
  QString Time;  // "hh:mm:ss"
  TLogLevel Level = llInfo;
  QString File;  // the source file the line is about, empty for the program's own
  QString Text;
};

// The lines, taken from any thread. Library and engine lines are kept up to
// the info level; the oldest go beyond kMaxLines.
class TActivityLog {
 public:
  static constexpr size_t kMaxLines = 20000;

  void Add(TLogLevel level, const QString& file, const QString& text);
  // A component (a conversion job) whose lines are about that file.
  void SetSenderFile(const TFFBaseComponent* sender, const QString& file);
  void ClearSenders();
  // A logger line from any thread; its file from its sender.
  void AddFromLogger(const TFFBaseComponent* sender, TLogLevel level, const std::string& text);

  std::vector<TActivityLine> Lines() const;
  // Lines added since the given count of lines ever added (for the window).
  std::vector<TActivityLine> LinesSince(uint64_t added, uint64_t& now) const;
  // "time  LEVEL  file: text", one line each.
  QString Text() const;

 private:
  mutable std::mutex mutex_;
  std::deque<TActivityLine> lines_;
  uint64_t added_ = 0;  // ever added
  std::map<const TFFBaseComponent*, QString> senders_;
};

QString LevelName(TLogLevel level);

class TfrmActivityLog : public QDialog {
 public:
  TfrmActivityLog(TActivityLog& log, QWidget* parent);

  // Shows the window (raised), the newest lines in view.
  void ShowLog();
  // Shows it with the latest lines about that file selected: its last error
  // when it has one, else its last line.
  void ShowFile(const QString& file);

  void CopyToClipboard();
  // False with a message box when the file cannot be written.
  bool SaveTo(const QString& path);
  QTreeWidget& List() { return lstActivity_; }

 private:
  void Refresh();  // takes in lines added since the last look
  void Append(const TActivityLine& line);

  TActivityLog& log_;
  uint64_t shown_ = 0;
  QTreeWidget lstActivity_;
  QPushButton btnCopy_, btnSave_, btnClose_;
  QTimer timer_;
};

}  // namespace tavo
