// The main window's file list and conversion queue: Add, Remove, Clear,
// checking, Start, and the conversion events.
#include <QFileDialog>
#include <QEventLoop>
#include <QFileInfo>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <chrono>
#include <ctime>
#include <exception>
#include <set>

#include "widgets/display_texts.h"
#include "app/main_window.h"
#include "app/progress_window.h"
#include "app/snapshots.h"
#include "engine/files_at_once.h"
#include "media/text_utils.h"
#include "media/main_thread.h"
#include "media/main_thread_prompt.h"
#include "media/partial_markers.h"
#include "probe/readable_extensions.h"
#include "profiles/output_naming.h"
#include "profiles/profile_format.h"
#include "probe/probe_batch.h"
#include "profiles/queue_row_job.h"

namespace tavo {
namespace {

// Patterns are separated by semicolons, in any letter case.
struct TFilter {
  const char* Description;
  const char* Patterns;
};

// AddDialogFilters rewrites each line: "*.mpg;*.mpeg" becomes "*.mpg *.MPG *.mpeg *.MPEG".
constexpr TFilter kAddFilters[] = {
    {"All Supported Video Formats",
     "*.AVI;*.AVM;*.ASF;*.WMV;*.AVS;*.FLV;*.MKV;*.MOV;*.3GP;*.3G2;*.M4V;*.MP4;*.MPG;*.MPEG;*.DAT;*.OGM;*.VOB;*.RM;"
     "*.RMVB;*.TS;*.TP;*.IFO;*.NSV;*.SWF;"},
    {"All Supported Audio Formats",
     "*.MP3;*.AAC;*.WAV;*.WMA;*.OGG;*.CDA;*.FLAC;*.M4A;*.MID;*.MKA;*.MP2;*.MPA;*.MPC;*.APE;*.OFR;*.OGG;*.RA;*.WV;"
     "*.TTA;*.AC3;*.DTS;"},
    {"AVI files (*.avi)", "*.avi"},
    {"MPEG4 files (*.mp4)", "*.mp4"},
    {"MPEG files (*.mpg,*.mpeg)", "*.mpg;*.mpeg"},
    {"3GP files (*.3gp,*.3g2)", "*.3gp;*.3g2"},
    {"Itunes Video files (*.m4v)", "*.m4v"},
    {"Windows Media files (*.wmv,*.asf)", "*.wmv;*.asf"},
    {"Real Media files (*.rm,*.rmvb)", "*.rm;*.rmvb"},
    {"Video CD files (*.dat)", "*.dat"},
    {"Quick Time files (*.mov)", "*.mov"},
    {"Flash Video files (*.flv)", "*.flv"},
    {"Matroska Video files (*.mkv)", "*.mkv"},
    {"MJPEG Video files (*.mjpg,*.mjpeg)", "*.mjpg;*.mjpeg"},
    {"Animated GIF files (*.gif)", "*.gif"},
    {"H.264/MPEG4 AVC Video files (*.mts,*.m2ts)", "*.mts;*.m2ts"},
    {"DVD video object files (*.vob)", "*.vob"},
    {"MPEG-1 Video files (*.mpv)", "*.mpv"},
    {"Video Transport Stream files (*.ts)", "*.ts"},
    {"TP Video files (*.tp)", "*.tp"},
    {"Maceomeida Flash files (*.swf)", "*.swf"},
    {"MP3 Audio files (*.mp3)", "*.mp3"},
    {"Advanced Audio Coding files (*.aac)", "*.aac"},
    {"Monkey's Audio files (*.ape)", "*.ape"},
    {"Ogg Vorbis Audio files (*.ogg)", "*.ogg"},
    {"Windows Media Audio files (*.wma)", "*.wma"},
    {"MusePack Audio files (*.mpc)", "*.mpc"},
    {"MPEG Audio files (*.mpa)", "*.mpa"},
    {"MPEG-4 Audio files (*.m4a)", "*.m4a"},
    {"Matroska Audio files (*.mka)", "*.mka"},
    {"DTS Audio files (*.dts)", "*.dts"},
    {"Audio Codec 3 files (*.ac3)", "*.ac3"},
    {"Speex Audio files (*.spx)", "*.spx"},
    {"Real Audio files (*.ra,*.ram)", "*.ra;*.ram"},
    {"MPEG Layer II Compressed Audio files (*.mp2)", "*.mp2"},
    {"All files (*.*)", "*.*"},
};

// Qt's filter lines. File names here are case-sensitive, so every pattern is
// offered in upper and lower case; "*.*" means every file.
QStringList AddDialogFilters() {
  // The first filter line is built only when the libraries report at least one readable extension.
  // Each extension adds itself as given and then in upper case.
  QStringList filters;
  // First, and so the one shown: everything the loaded libraries read.
  QStringList readable;
  for (const std::string& ext : ReadableExtensions())
    readable << "*." + QString::fromStdString(ext) << "*." + QString::fromStdString(ext).toUpper();
  if (!readable.isEmpty()) filters << QString("All media files (%1)").arg(readable.join(' '));
  for (const TFilter& f : kAddFilters) {
    QStringList patterns;
    // SkipEmptyParts drops the empty piece after a trailing semicolon.
    for (const QString& p : QString(f.Patterns).split(';', Qt::SkipEmptyParts)) {
      if (p == "*.*") {
        patterns << "*";
        continue;
      }
      // The contains check drops repeats, so the audio line's two "*.OGG" entries give a single
      // lower and upper pair.
      for (const QString& variant : {p.toLower(), p.toUpper()})
        if (!patterns.contains(variant)) patterns << variant;
    }
    filters << QString("%1 (%2)").arg(f.Description, patterns.join(' '));
  }
  return filters;
}

// The exception is rethrown to reach what(). Anything not derived from std::exception becomes
// "unknown error".
std::string ExceptionText(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "unknown error";
  }
}

// Seconds on a steady clock, for the time left.
double Now() {
  // The clock's origin is arbitrary, so only differences between two readings mean anything.
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

QString TimeText(const std::optional<double>& seconds) {
  // With no estimate, the label gets an empty string.
  return seconds ? QString::fromStdString(ClockText(*seconds)) : QString();
}

// Files ended so far and those running now, of the run's count.
void ShowFileCounter(TfrmProgress& window, int ended, int count) {
  // One at a time, the file running is counted as one.
  const int running = window.SeveralAtOnce() ? int(window.RunningTasks().size()) : 1;
  window.SetProgressText(FileCounterText(ended, running, count));
}

}  // namespace

// Worker threads report through TMainThreadPrompt wrapped around the window's own prompt.
void TfrmMain::TWorkerPrompt::Warning(const std::string& caption, const std::string& text) {
  TMainThreadPrompt(*Window.prompt_).Warning(caption, text);
}

bool TfrmMain::TWorkerPrompt::Question(const std::string& caption, const std::string& text) {
  return TMainThreadPrompt(*Window.prompt_).Question(caption, text);
}

// A failed load is logged, and the caller gives up.
bool TfrmMain::LoadConverterLibraries() {
  if (converter_.LoadLibraries(global_->LibraryDir())) return true;
  AddLog(QString::fromStdString(converter_.LastErrMsg()));
  return false;
}

// Add refuses while a run or another add is under way. The ChooseFiles hook, when set, replaces
// the file dialog.
void TfrmMain::Add() {
  if (converting_ || adding_ || !LoadConverterLibraries()) return;
  QStringList paths;
  if (ChooseFiles) {
    paths = ChooseFiles();
  } else {
    QFileDialog dialog(this);
    dialog.setObjectName("dlgAddFiles");
    dialog.setFileMode(QFileDialog::ExistingFiles);
    dialog.setNameFilters(AddDialogFilters());
    dialog.setSizeGripEnabled(true);
    if (dialog.exec() == QDialog::Accepted) paths = dialog.selectedFiles();
  }
  // playAfterAdd_ is handled even when nothing was chosen, and it is cleared before Play runs.
  if (!paths.isEmpty()) AddPaths(paths);
  if (playAfterAdd_) {
    playAfterAdd_ = false;
    Play();
  }
}

void TfrmMain::AddFiles(const QStringList& paths) {
  if (converting_ || adding_ || !LoadConverterLibraries()) return;
  AddPaths(paths);
}

// The component's task list is cleared before probing. If that throws, the whole add is abandoned
// after logging.
void TfrmMain::AddPaths(const QStringList& paths) {
  try {
    converter_.ClearTasks();
  } catch (const std::exception& e) {
    AddLog(e.what());
    return;
  }
  // The suffix and zoom are read once, for every file of this add: a FileExt of "mp4" gives
  // ".mp4", and the zoom defaults to "lbox".
  const int profile = settings_.FormatCode();
  const std::string suffix = "." + ReadProfileFormat(formatFile_, profile).FileExt;
  const std::string zoom = settings_.ReadFormatInfo(profile, kKeyParaZoom, "lbox");
  std::vector<std::pair<QString, QString>> notAdded;  // path, why

  // Folders, rows already listed and repeats are passed over.
  std::vector<std::string> sources;
  std::vector<int> selection;
  QSet<QString> seen;
  // The set is seeded with the captions of the rows already listed, so a path equal to a caption
  // is skipped.
  for (int row = 0; row < lvFiles_.Count(); ++row) seen.insert(lvFiles_.Caption(row));
  for (int i = 0; i < paths.size(); ++i) {
    const QString& path = paths[i];
    if (seen.contains(path) || QFileInfo(path).isDir()) continue;
    seen.insert(path);
    sources.push_back(path.toStdString());
    // selection records each kept source's index in paths. Results are matched to it by position
    // k, so the batch's results must follow the order of sources.
    selection.push_back(i);
  }
  if (sources.empty()) return;

  // The files are looked at off this thread (a source that stalls holds up
  // only itself); the window goes on meanwhile, its queue buttons off.
  adding_ = true;
  SetQueueButtons(false);
  QEventLoop wait;
  // The guard lets a completion posted after the loop has gone find a null pointer instead of a
  // dead loop.
  QPointer<QEventLoop> waiting(&wait);
  std::vector<TProbedFile> found;
  {
    // The completion call is queued onto this object's thread. The quit therefore always runs
    // there, whichever thread finished the batch.
    TProbeBatch batch(sources, [this, waiting] {
      QMetaObject::invokeMethod(this, [waiting] { if (waiting) waiting->quit(); }, Qt::QueuedConnection);
    });
    // addBatch_ points at the batch only while it exists, and it is reset before the block
    // destroys the batch.
    addBatch_ = &batch;
    // A batch already done skips the loop. Otherwise the nested loop runs until the queued quit
    // arrives.
    if (!batch.Done()) wait.exec();
    addBatch_ = nullptr;
    // The results are copied before the batch is destroyed at the end of the block.
    found = batch.Results();
  }
  adding_ = false;

  for (size_t k = 0; k < found.size(); ++k) {
    const TProbedFile& file = found[k];
    if (!file.Opened) {  // not a media file we can open: told once for all of them, below
      const QString reason = QString::fromStdString(file.Error);
      AddLog(reason);
      notAdded.push_back({QString::fromStdString(file.FileName), reason});
      continue;
    }
    TlvFilesRecord record;
    record.SelectionIndex = selection[k];
    record.SourceFile = file.FileName;
    record.DestFile = MakeOutputFileName(file.FileName, suffix, settings_, *prompt_);
    record.ZoomMode = zoom;
    // Microseconds truncated to whole seconds: 125,500,000 gives 125. An unknown or zero duration
    // gives 0.
    record.DurationSecs = file.Duration > 0 ? int32_t(file.Duration / 1000000) : 0;
    lvFiles_.AppendRow(record);
    // Columns are reset only when the first row arrives in an empty list. Row 0 is then selected.
    if (lvFiles_.Count() == 1) lvFiles_.ResetColumns();
    lvFiles_.SelectRow(0);
  }
  // Buttons are re-enabled here, and SetQueueButtons enables Remove, Clear and Start only if rows
  // now exist.
  SetQueueButtons(true);
  lvFiles_.viewport()->update();
  if (!notAdded.empty()) TellNotAdded(notAdded);
}

// Every file goes to the activity log, but the warning names at most kNamed files: with 13, ten
// lines are shown, then "…and 3 more."
void TfrmMain::TellNotAdded(const std::vector<std::pair<QString, QString>>& files) {
  constexpr size_t kNamed = 10;
  QString text = files.size() == 1 ? QString("This file was not added: it cannot be read as video or sound.\n\n")
                                   : QString("These %1 files were not added: they cannot be read as video or sound.\n\n")
                                         .arg(files.size());
  for (size_t i = 0; i < files.size(); ++i) {
    activity_.Add(llError, files[i].first, "Not added: " + files[i].second);
    if (i < kNamed) text += QFileInfo(files[i].first).fileName() + " \u2014 " + files[i].second + "\n";
  }
  if (files.size() > kNamed) text += QString("\u2026and %1 more.\n").arg(files.size() - kNamed);
  text += "\nThe Activity Log (View menu) has every file with its folder.";
  prompt_->Warning("Files Not Added", text.toStdString());
}

void TfrmMain::Remove() {
  const int row = lvFiles_.SelectedRow();
  // A negative row means nothing is selected.
  if (converting_ || adding_ || row < 0) return;
  lvFiles_.RemoveRow(row);
  if (lvFiles_.Count() == 0) {
    StopPreview();
    SetQueueButtons(true);  // nothing left to remove, clear or start
  } else {
    // Selection stays at the same index or moves to the new last row: removing row 4 of 5 selects
    // row 3.
    lvFiles_.SelectRow(std::min(row, lvFiles_.Count() - 1));
  }
  lvFiles_.viewport()->update();
}

void TfrmMain::Clear() {
  if (converting_ || adding_ || lvFiles_.Count() == 0) return;
  // The component's tasks are cleared before the rows, and the preview is stopped since its file
  // may have been one of them.
  ClearTasksNow();
  lvFiles_.clear();
  StopPreview();
  SetQueueButtons(true);
}

void TfrmMain::CheckAll() {
  for (int i = 0; i < lvFiles_.Count(); ++i) lvFiles_.SetChecked(i, true);
}

void TfrmMain::UncheckAll() {
  for (int i = 0; i < lvFiles_.Count(); ++i) lvFiles_.SetChecked(i, false);
}

void TfrmMain::ReverseCheck() {
  for (int i = 0; i < lvFiles_.Count(); ++i) lvFiles_.SetChecked(i, !lvFiles_.Checked(i));
}

void TfrmMain::CheckSelected(bool checked) {
  const int row = lvFiles_.SelectedRow();
  if (row >= 0) lvFiles_.SetChecked(row, checked);
}

void TfrmMain::Start() {
  // Order matters: the guards and validation run first, and when nothing is checked Start returns
  // before the preview or the previous run's state is touched.
  if (converting_ || adding_) return;
  if (ValidateOptions && !ValidateOptions()) return;
  if (const auto priority = settings_.ThreadPriority()) converter_.SetThreadPriority(*priority);
  int checked = 0;
  for (int i = 0; i < lvFiles_.Count(); ++i) checked += lvFiles_.Checked(i);
  if (checked == 0) return;

  // Bookkeeping from the previous run is dropped before any task is queued.
  StopPreview();
  ClearTasksNow();
  activity_.ClearSenders();
  taskRows_.clear();
  taskDropped_.clear();
  rowsBefore_.clear();
  // What a killed run into the output folder left, when provably this program's.
  for (const std::string& removed : SweepAbandonedPartials(OutputDirectory(settings_, *prompt_)))
    AddLog(QString::fromStdString("Removed " + removed + ", left by a run that was killed."));
  if (ClearDecorations) ClearDecorations();
  // The empty image keeps the previous run's last picture from showing.
  previewBitmap_ = QImage();
  const int profile = settings_.FormatCode();
  // The same set is passed to every row's queueing in turn, so each call sees the names handed out
  // before it.
  std::set<std::string> given;
  for (int row = 0; row < lvFiles_.Count(); ++row) {
    if (!lvFiles_.Checked(row)) continue;
    // The job is built from a copy: nothing done to the row while it runs
    // changes the job.
    TlvFilesRecord snapshot = lvFiles_.Record(row);
    // A row with a decoration problem is marked failed with the reason, logged, and not queued.
    if (DecorationsProblem && snapshot.HasDecorations()) {
      if (const std::string why = DecorationsProblem(snapshot); !why.empty()) {
        lvFiles_.SetState(row, TRowState::rsFailed, QString::fromStdString(why));
        AddLog(QString::fromStdString(snapshot.SourceFile + ": " + why));
        activity_.Add(llError, lvFiles_.Caption(row), "Not converted: " + QString::fromStdString(why));
        continue;
      }
    }
    // Named now; its source is opened once the run is under way, off this
    // thread: a source that stalls holds up its own row only.
    const TQueuedRow queued = QueueRowJobLater(snapshot, profile, converter_, settings_, formatFile_, workerPrompt_, given);
    // A negative task index means the row was not queued, and queued.Error says why.
    if (queued.Task < 0) {
      lvFiles_.SetState(row, TRowState::rsFailed, QString::fromStdString(queued.Error));
      AddLog(QString::fromStdString(snapshot.SourceFile + ": " + queued.Error));
      activity_.Add(llError, lvFiles_.Caption(row), "Not converted: " + QString::fromStdString(queued.Error));
      continue;
    }
    // Indexed by task: task 2 grows the vector to size 3. taskRows_ pads gaps with -1, which
    // RowOfTask returns as no row.
    rowsBefore_.resize(size_t(queued.Task) + 1);
    rowsBefore_[size_t(queued.Task)] = {lvFiles_.State(row), lvFiles_.Failure(row)};
    lvFiles_.SetState(row, TRowState::rsNone);
    activity_.SetSenderFile(&converter_.Tasks().Item(queued.Task), lvFiles_.Caption(row));
    taskRows_.resize(size_t(queued.Task) + 1, -1);
    taskRows_[size_t(queued.Task)] = row;
    for (const std::string& line : queued.Dropped) AddLog(QString::fromStdString(snapshot.SourceFile + ": left out " + line));
    taskDropped_.resize(size_t(queued.Task) + 1);
    taskDropped_[size_t(queued.Task)] = queued.Dropped;
    if (QueueDecorations) QueueDecorations(queued.Task, snapshot);
    // The row names the file this run writes.
    lvFiles_.Record(row).DestFile = queued.OutputFile;
    lvFiles_.RefreshRow(row);
    // Kept before anything is written: a run cut short leaves this mark, and
    // the claimed partial file is the only file its recovery may remove.
    lvFiles_.Row(row)->Writing = true;
    lvFiles_.Row(row)->WritingSince = int64_t(std::time(nullptr));
    lvFiles_.Row(row)->Claim = {queued.PartialFile, queued.ClaimDevice, queued.ClaimInode, 0};
  }
  // Saved after queueing, so the Writing marks and claims are on record before anything runs.
  SaveKeptList();
  // When every row was rejected, no run starts, and the queue buttons stay as they were.
  if (converter_.TaskCount() == 0) return;

  filesAtOnce_ = FilesAtOnceFor(settings_.FilesAtOnce(), converter_);
  // Automatic fills the cores, each file counted by what it keeps busy once
  // its source is open.
  converter_.SetAutomaticCores(settings_.FilesAtOnce() == kFilesAtOnceAutomatic ? AvailableCores() : 0);
  activity_.Add(llInfo, {},
                QString("Run started: %1 file(s) with \"%2\", %3 at once, into %4")
                    .arg(converter_.TaskCount())
                    .arg(QString::fromStdString(settings_.FormatName()))
                    .arg(filesAtOnce_)
                    .arg(QString::fromStdString(settings_.OutPutDir())));
  shownTask_ = -1;
  endedTasks_ = 0;
  convertedTasks_ = 0;
  failedTasks_ = 0;
  // Per-task tables are sized to this run's task count, with empty entries.
  lastProgress_.assign(size_t(converter_.TaskCount()), TProgressInfo{});
  taskEnded_.assign(size_t(converter_.TaskCount()), 0);
  startedAtStop_.clear();
  stopChoice_ = TStopChoice::Delete;
  std::vector<int64_t> totals;
  for (int i = 0; i < converter_.TaskCount(); ++i) totals.push_back(converter_.Tasks().Item(i).TotalDuration());
  // Each task's total duration seeds the time-left estimate, starting now.
  timeLeft_.Start(totals, Now());

  converting_ = true;
  cancelled_ = false;
  // The new run number makes a ClearTasksLater still pending from the previous run do nothing.
  ++runNumber_;
  SetQueueButtons(false);
  // The progress window is made once and reused, with its callbacks set then. ConfirmClose and the
  // several-at-once mode are set again for each run.
  if (!frmProgress_) {
    frmProgress_ = std::make_unique<TfrmProgress>(this);
    frmProgress_->SetPreviewSource(&previewBitmap_);
    frmProgress_->OnPause = [this] {
      converter_.PauseTasks();
      timeLeft_.Pause(Now());
    };
    frmProgress_->OnResume = [this] {
      converter_.ResumeTasks();
      timeLeft_.Resume(Now());
    };
    frmProgress_->OnChooseFile = [this](int task) { ShowTask(task); };
    frmProgress_->OnClose = [this](bool cancelled) { ProgressClosed(cancelled); };
    frmProgress_->OnSnapshot = [this] { SaveProgressSnapshot(); };
    frmProgress_->OnShowLog = [this] { ShowActivityLog(); };
  }
  frmProgress_->ConfirmClose = [this] { return ConfirmStop(); };
  frmProgress_->SetSeveralAtOnce(filesAtOnce_ > 1);
  // converting_ is tested again below because RunEnded clears it. The window is shown only if the
  // run is still on.
  converter_.StartTask(filesAtOnce_);
  // The window is modal without a nested event loop: the run's events keep
  // flowing through the one loop of the program.
  if (converting_) frmProgress_->show();
}

// Disabling turns everything off, including Add. Enabling turns on Add always, and Remove, Clear
// and Start only when rows exist.
void TfrmMain::SetQueueButtons(bool enabled) {
  for (QAction* a : {&actAdd_, &actRemove_, &actClear_, &actStart_}) a->setEnabled(enabled);
  btnStart_.setEnabled(enabled);
  if (enabled) {
    const bool rows = lvFiles_.Count() > 0;
    actRemove_.setEnabled(rows);
    actClear_.setEnabled(rows);
    actStart_.setEnabled(rows);
    btnStart_.setEnabled(rows);
  }
}

int TfrmMain::RowOfTask(int task) const {
  // Returns -1 for a task outside the table, for a padded entry, or for a row past the end of the
  // list.
  if (task < 0 || size_t(task) >= taskRows_.size()) return -1;
  const int row = taskRows_[size_t(task)];
  return row < lvFiles_.Count() ? row : -1;
}

void TfrmMain::ConnectConverter() {
  converter_.SetPreviewBitmap(true);
  // Events are raised on the main thread, except the custom hook, which runs on a worker thread.
  converter_.SetTriggerEventInMainThread(true);
  converter_.PreviewWindowFactory = nullptr;
  converter_.OnProgress = [this](TCustomDOdiduZER&, PProgressInfo info) { HandleProgress(*info); };
  converter_.OnPreviewBitmap = [this](TCustomDOdiduZER&, TPreviewInfo info) { HandlePreviewBitmap(info); };
  // Posted to the main thread, after the task's last progress.
  converter_.OnTerminate = [this](TCustomDOdiduZER&, TTerminateInfo info) { HandleTerminate(info); };
  // Worker thread: the decorations hold their own copies of the rows.
  converter_.OnCustomHook = [this](TCustomDOdiduZER&, PHookInfo info) {
    if (DecorateFrame)
      DecorateFrame(info);
    else
      info->Update = false;  // nothing drawn: the picture stays as decoded
  };
}

void TfrmMain::HandleProgress(const TProgressInfo& info) {
  const int task = info.TaskIndex;
  const int row = RowOfTask(task);
  // A negative percent means no percent is available, and the cell is left unchanged.
  const int percent = ProgressPercent(info.CurrentDuration, info.TotalDuration);
  if (percent >= 0 && row >= 0) lvFiles_.SetProgress(row, QString::number(percent) + "%");
  if (task >= 0 && task < converter_.TaskCount()) {
    // The table is grown to the task count when a task index reaches past its end.
    if (size_t(task) >= lastProgress_.size()) lastProgress_.resize(size_t(converter_.TaskCount()));
    lastProgress_[size_t(task)] = info;
    timeLeft_.Progress(task, info.CurrentDuration, info.TotalDuration, Now());
  }
  if (!frmProgress_) return;
  if (frmProgress_->SeveralAtOnce() && row >= 0)
    frmProgress_->ShowRunningFile(task, ShortFileText(lvFiles_.Caption(row)), lvFiles_.Caption(row), percent);
  // One at a time, the window follows the running task; several at once, the
  // one chosen in its list (the first to run until another is chosen).
  if (shownTask_ < 0 || !frmProgress_->SeveralAtOnce()) shownTask_ = task;
  if (task == shownTask_) ShowTask(task);
  ShowTimeLeft();
}

void TfrmMain::ShowTask(int task) {
  if (!frmProgress_ || task < 0) return;
  if (task != shownTask_) {
    shownTask_ = task;
    previewBitmap_ = QImage();  // the next picture is the chosen file's
  }
  // An entry whose TaskIndex does not match the task is treated as no progress yet, and nothing
  // more is shown.
  if (size_t(task) >= lastProgress_.size() || lastProgress_[size_t(task)].TaskIndex != task) return;
  const TProgressInfo& info = lastProgress_[size_t(task)];
  const int row = RowOfTask(task);
  const int percent = ProgressPercent(info.CurrentDuration, info.TotalDuration);
  if (percent >= 0) frmProgress_->SetPercent(percent);
  frmProgress_->SetCurrentTime(ProgressSecondsText(info.CurrentDuration, info.TotalDuration));
  frmProgress_->SetLength(ProgressSecondsText(info.TotalDuration, info.TotalDuration));
  // Bytes divided by 1000: 2,345,678 shows as "2345 kb".
  frmProgress_->SetFileSize(QString::number(info.TotalSize / 1000) + " kb");
  ShowFileCounter(*frmProgress_, endedTasks_, converter_.TaskCount());
  if (row >= 0) frmProgress_->SetFileText(ShortFileText(lvFiles_.Caption(row)), lvFiles_.Caption(row));
  ShowTimeLeft();
}

void TfrmMain::ShowTimeLeft() {
  if (!frmProgress_) return;
  const double now = Now();
  frmProgress_->SetTimeLeft(TimeText(timeLeft_.FileLeft(shownTask_, now)), TimeText(timeLeft_.RunLeft(now)));
}

void TfrmMain::HandlePreviewBitmap(const TPreviewInfo& info) {
  // Several at once: the picture of the file shown.
  if (filesAtOnce_ > 1 && shownTask_ >= 0 && info.TaskIndex != shownTask_) return;
  // A missing or zero-sized bitmap keeps the previous picture.
  if (info.Bitmap && info.Bitmap->Width() > 0 && info.Bitmap->Height() > 0) previewBitmap_ = BitmapToImage(*info.Bitmap);
}

// What the conversion left out of the file, on its row.
void TfrmMain::ShowDroppedTracks(int task, int row) {
  // The lines from queue time were logged in Start. Only those the task reports now are logged
  // below.
  std::vector<std::string> lines =
      size_t(task) < taskDropped_.size() ? taskDropped_[size_t(task)] : std::vector<std::string>{};
  if (task < converter_.TaskCount())
    for (const std::string& line : converter_.Tasks().Item(task).DroppedStreams()) {
      lines.push_back(line);
      AddLog(QString::fromStdString(lvFiles_.Record(row).SourceFile + ": left out " + line));
    }
  if (lines.empty()) return;
  QString tip = "Left out:";
  for (const std::string& line : lines) tip += "\n" + QString::fromStdString(line);
  lvFiles_.SetProgress(row, "100%", tip);
}

void TfrmMain::HandleTerminate(const TTerminateInfo& info) {
  // A negative task index marks the end of the whole run, not of one file.
  if (info.TaskIndex < 0) {
    RunEnded();
    return;
  }
  ++endedTasks_;
  if (size_t(info.TaskIndex) < taskEnded_.size()) taskEnded_[size_t(info.TaskIndex)] = 1;
  // The estimate counts the file as done only when it finished without an exception.
  timeLeft_.Ended(info.TaskIndex, info.Finished && !info.Exception, Now());
  const int row = RowOfTask(info.TaskIndex);
  if (row >= 0) {
    // The row's writing mark and claim are dropped once its task has ended.
    lvFiles_.Row(row)->Writing = false;
    lvFiles_.Row(row)->Claim = {};
    // A name taken meanwhile moves the finished file on to the next free one.
    const std::vector<std::string>& finished = converter_.Tasks().Item(info.TaskIndex).FinishedFiles();
    // When the finished file is not the name the row holds, the row takes the first finished file.
    if (info.Finished && !finished.empty() && finished.front() != lvFiles_.Record(row).DestFile) {
      lvFiles_.Record(row).DestFile = finished.front();
      lvFiles_.RefreshRow(row);
    }
  }
  // A task neither finished nor failed was stopped. It is counted in neither total, and RunEnded
  // derives the stopped count from that.
  if (info.Finished && !info.Exception)
    ++convertedTasks_;
  else if (info.Exception)
    ++failedTasks_;
  if (row >= 0) {
    const QString file = lvFiles_.Caption(row);
    if (info.Exception)
      activity_.Add(llError, file, "Failed: " + QString::fromStdString(info.ExceptionMsg));
    else if (info.Finished)
      activity_.Add(llInfo, file, "Converted to " + QString::fromStdString(lvFiles_.Record(row).DestFile));
  }
  if (info.Finished) {
    if (row >= 0) {
      lvFiles_.SetState(row, TRowState::rsDone);
      // Converted without a stream that could not be decoded: said on the row and in the log.
      const std::vector<std::string> warnings = converter_.Tasks().Item(info.TaskIndex).Warnings();
      if (!warnings.empty()) {
        QStringList lines;
        for (const std::string& w : warnings) lines << QString::fromStdString(w);
        lvFiles_.SetProgress(row, "100% (warning)", lines.join("\n"));
        for (const QString& line : lines) AddLog(lvFiles_.Caption(row) + ": " + line);
      } else {
        ShowDroppedTracks(info.TaskIndex, row);
      }
    }
    // With several files at once, 100% is shown only for the file currently on display.
    if (frmProgress_ && (info.TaskIndex == shownTask_ || filesAtOnce_ <= 1)) frmProgress_->SetPercent(100);
  } else if (row >= 0) {
    if (info.Exception)
      lvFiles_.SetState(row, TRowState::rsFailed, QString::fromStdString(info.ExceptionMsg));
    else
      FinishStoppedTask(info.TaskIndex);
  }
  // Kept now: a crash after this finds the row done and its file kept.
  SaveKeptList();
  if (frmProgress_) {
    frmProgress_->RemoveRunningFile(info.TaskIndex);
    // The counter is updated only while tasks remain.
    if (endedTasks_ < converter_.TaskCount()) ShowFileCounter(*frmProgress_, endedTasks_, converter_.TaskCount());
    ShowTimeLeft();
  }
  // After the run's last task to end, unless the user cancelled the run.
  if (endedTasks_ == converter_.TaskCount() && !cancelled_ && frmProgress_) {
    if (frmProgress_->OpenFolderAfter()) OpenOutputFolder();
    // A PowerOff that returns false is logged, and nothing else happens.
    if (frmProgress_->ShutDownAfter() && Desktop.PowerOff && !Desktop.PowerOff())
      AddLog("Cannot power the computer off.");
  }
}

void TfrmMain::RunEnded() {
  // Asked before the progress window closes: it is the active one while the user is here.
  const bool notify = converting_ && Attended && !Attended() && Desktop.Notify;
  if (converting_) LogRunEnd();
  converting_ = false;
  // filesAtOnce_ goes back to 1, so HandlePreviewBitmap stops filtering by task until the next
  // run.
  filesAtOnce_ = 1;
  SetQueueButtons(true);
  // Rows of tasks that never reported their end are no longer being written.
  for (int i = 0; i < lvFiles_.Count(); ++i) {
    // Every row is cleared, including rows whose task never reported its end.
    lvFiles_.Row(i)->Writing = false;
    lvFiles_.Row(i)->Claim = {};
  }
  SaveKeptList();
  // The tasks are cleared on a later turn of the event loop, not inside the component's notice.
  ClearTasksLater();
  if (frmProgress_) frmProgress_->CloseAtRunEnd();
  if (notify) {
    const int stopped = int(taskRows_.size()) - convertedTasks_ - failedTasks_;
    QString text = QString("%1 converted, %2 failed").arg(convertedTasks_).arg(failedTasks_);
    if (stopped > 0) text += QString(", %1 stopped").arg(stopped);
    Desktop.Notify(QString::fromStdString(global_->AppTitle()), text + ".");
  }
}

void TfrmMain::ProgressClosed(bool cancelled) {
  // After the run, closing does nothing. Stop starts are noted before StopTasks is called.
  if (!converting_) return;
  if (cancelled) cancelled_ = true;
  NoteStopStarts();
  // The ends of the files come afterwards, posted like every other event.
  converter_.StopTasks(true);
}

void TfrmMain::ClearTasksLater() {
  // Not inside the component's own notice: after it has returned.
  const uint64_t run = runNumber_;
  QTimer::singleShot(0, this, [this, run] {
    if (run != runNumber_ || converting_) return;
    ClearTasksNow();
  });
}

void TfrmMain::ClearTasksNow() {
  // Any exception is caught and logged, so a failed clear never reaches the caller.
  try {
    converter_.ClearTasks();
  } catch (...) {
    AddLog(QString::fromStdString(ExceptionText(std::current_exception())));
  }
}

void TfrmMain::OpenOutputFolder() {
  const std::string dir = settings_.OutPutDir();
  // The folder is opened only when the edit box holds more than two characters. The path opened is
  // the one in settings, not the box's text.
  if (edtOutPutDir_.text().size() > 2 && Desktop.OpenFolder) Desktop.OpenFolder(QString::fromStdString(dir));
}

void TfrmMain::BrowseOutputFolder() {
  QString chosen;
  if (ChooseDirectory)
    chosen = ChooseDirectory(edtOutPutDir_.text());
  else
    chosen = QFileDialog::getExistingDirectory(this, "Output Folder", edtOutPutDir_.text());
  // Only a non-empty, changed choice is written to the box.
  if (!chosen.isEmpty() && chosen != edtOutPutDir_.text()) edtOutPutDir_.setText(chosen);  // writes "OutPutDir"
}

void TfrmMain::SaveProgressSnapshot() {
  // With no picture yet, or no progress window, nothing is saved.
  if (previewBitmap_.isNull() || !frmProgress_) return;
  SaveSnapshots(previewBitmap_.copy(), frmProgress_->PreviewPicture().copy(), settings_, *prompt_);
}

}  // namespace tavo
