#pragma once
// The main window: the file list (the conversion queue), the output folder,
// the profile and option hosts, the preview with snapshots, menus, toolbar,
// colour themes, and the conversion run with its progress window.
#include <QActionGroup>
#include <QCheckBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QMenu>
#include <QPushButton>
#include <QSlider>
#include <QTimer>
#include <QToolBar>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "app/activity_log.h"
#include "app/cluster_dialog.h"
#include "app/desktop.h"
#include "app/file_list.h"
#include "app/preview_player.h"
#include "app/stop_question.h"
#include "context/global_object.h"
#include "engine/task_component.h"
#include "engine/time_left.h"
#include "media/prompt.h"
#include "probe/probe_batch.h"
#include "profiles/farm_view.h"
#include "profiles/ini_file.h"
#include "profiles/kept_list_lock.h"
#include "profiles/settings_file.h"
#include "widgets/preview_slider.h"

namespace tavo {

class TfrmProgress;
class TfrmAbout;

class TfrmMain : public QMainWindow {
  Q_OBJECT
 public:
  TfrmMain(std::unique_ptr<TGlobalObject> global, std::unique_ptr<IPreviewPlayer> player,
           QWidget* parent = nullptr);
  ~TfrmMain() override;

  // ---- what the tool windows use ----
  TGlobalObject& GlobalObject() { return *global_; }
  TSettingsFile& Settings() { return settings_; }
  const TIniFile& FormatFile() const { return formatFile_; }
  TFileList& FileList() { return lvFiles_; }
  TlvFilesRecord& RowRecord(int row) { return lvFiles_.Record(row); }
  int SelectedRow() const { return lvFiles_.SelectedRow(); }
  // Rewrites the row's length, trimmed length and destination cells.
  void RefreshRow(int row) { lvFiles_.RefreshRow(row); }
  void SetPrompt(std::unique_ptr<IPrompt> prompt) { prompt_ = std::move(prompt); }
  TDOdiduZER& Converter() { return converter_; }
  // The hidden log list (its lines also go to the activity log).
  QStringList LogLines() const;
  void AddLog(const QString& line);

  // ---- the activity log ----
  TActivityLog& Activity() { return activity_; }
  // Opens the log window; at that file's lines when one is given.
  void ShowActivityLog(const QString& file = {});
  TfrmActivityLog* ActivityWindow() const { return frmActivity_.get(); }

  // ---- file list and queue ----
  void Add();                             // the file dialog, then the Add steps
  void AddFiles(const QStringList& paths);  // the Add steps for chosen or dropped files
  void Remove();
  void Clear();
  void Start();
  void CheckAll();
  void UncheckAll();
  void ReverseCheck();
  void CheckSelected(bool checked);
  bool Converting() const { return converting_; }
  // Closes without the stop question (a signal): the run stops and leaves no part.
  void CloseWithoutAsking() {
    askBeforeClosing_ = false;
    stopChoice_ = TStopChoice::Delete;
    close();
    askBeforeClosing_ = true;
  }
  void OpenOutputFolder();
  void BrowseOutputFolder();

  // ---- a Slurm cluster (its entries are there where sbatch is found) ----
  void ConvertOnCluster();  // the checked rows, with the chosen profile, as one cluster job
  void ResumeOnCluster();   // the selected row's job: what is not done, submitted again
  void CancelOnCluster();   // the selected row's job: its tasks cancelled
  void FollowCluster();     // rows on a cluster show where their tasks stand
  // The job's options; default: the "Convert on Cluster" dialog.
  std::function<bool(TClusterChoices& choices)> ChooseClusterOptions;
  // The tavo-cli the tasks run (default: the one beside this program).
  std::string ClusterProgram;

  // ---- preview ----
  void Play();
  void PausePreview();
  void StopPreview();
  void CaptureImage();
  bool PreviewStopped() const { return stopped_; }
  bool PreviewPaused() const { return paused_; }

  // ---- themes ----
  void ChooseSkin(int index);

  TfrmProgress* ProgressWindow() const { return frmProgress_.get(); }
  // The last picture of the running conversion.
  const QImage& PreviewBitmap() const { return previewBitmap_; }
  QWidget& ProfileHost() { return pnlProfileHost_; }
  QWidget& OptionsHost() { return pnlOptionsHost_; }

  // ---- supplied by the windows built elsewhere; entries stay disabled while unset ----
  std::function<QStringList()> ChooseFiles;  // default: the multi-select file dialog
  std::function<QString(const QString& current)> ChooseDirectory;  // "Brows"
  std::function<bool()> ValidateOptions;    // the frame size check at Start
  std::function<void()> LoadProfiles;       // the profile field and options when first shown
  std::function<void()> SaveProfileListState;
  std::function<void(int row)> OpenTrim;
  std::function<void(int row)> OpenCrop;
  std::function<void(int row)> OpenWaterMark;
  std::function<void(int row)> OpenFileInfo;
  std::function<void()> OpenPreferences;
  std::function<void()> OpenSettingsEditor;
  // The conversion decorations: Start hands over each queued row's copy (after
  // clearing the last run's); the custom hook decorates the task's frames on
  // its worker thread. Set before the first Start.
  std::function<void()> ClearDecorations;
  std::function<void(int taskIndex, const TlvFilesRecord& row)> QueueDecorations;
  std::function<void(PHookInfo info)> DecorateFrame;
  // Why a row's decorations cannot be drawn (its picture unreadable), empty
  // when they can: Start fails such a row rather than convert it without them.
  std::function<std::string(const TlvFilesRecord& row)> DecorationsProblem;
  TDesktop Desktop;  // Notify: a run has ended while the user was elsewhere
  // Whether one of the program's windows is the active one (default: asks Qt).
  std::function<bool()> Attended;

  // How many files the run under way converts at once (1 when idle).
  int FilesAtOnce() const { return filesAtOnce_; }
  // The kept list's file, beside the settings file.
  std::string KeptListPath() const { return keptFile_.FileName(); }
  // Another running program owns the kept list: this window shows it but
  // neither changes it nor touches the files of its rows.
  bool KeptListReadOnly() const { return !keptLock_ || !keptLock_->Owned(); }

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void BuildActions();
  void BuildMenus();
  void BuildToolBar();
  void BuildLayout();
  QWidget* BuildPreviewPanel();
  void ConnectControls();
  void ConnectConverter();
  void ConnectPlayer();
  void UpdateEditEntries();
  void PopupAt(const QPoint& globalPos);
  void ShowFailure();
  void RunTool(const std::function<void(int)>& tool, bool stopPreview);
  void MarkSkinMenu();
  void ShowHelpEntries();
  void ShowAbout();

  bool LoadConverterLibraries();
  void AddPaths(const QStringList& paths);
  // One message for every chosen file that could not be added, with why.
  void TellNotAdded(const std::vector<std::pair<QString, QString>>& files);
  void SetQueueButtons(bool enabled);
  void HandleProgress(const TProgressInfo& info);
  void HandleTerminate(const TTerminateInfo& info);
  void HandlePreviewBitmap(const TPreviewInfo& info);
  void ProgressClosed(bool cancelled);
  void ClearTasksLater();
  void ClearTasksNow();
  void SaveProgressSnapshot();
  int RowOfTask(int task) const;
  void ShowTask(int task);
  void ShowTimeLeft();
  void RunEnded();

  // Stopping on the user's word (main_window_stop.cpp).
  QStringList RunningFiles() const;  // with how far each is
  bool ConfirmStop();                // asks once; false: the run goes on
  void NoteStopStarts();             // which tasks had started when the stop came
  // A task that ended unfinished without an error: its part kept or deleted
  // as chosen, or, never started, its row as it was before the run.
  void FinishStoppedTask(int task);

  // The kept list: read back once, written whenever what it holds changes.
  void LoadKeptList();
  QString ReadOnlyListText() const;  // why the list is not kept here
  void KeptListChanged();
  std::vector<TKeptRow> KeptRows() const;  // the rows as the kept list holds them
  void SaveKeptList();

  void BuildClusterEntries();
  void UpdateClusterEntries();

  void ShowSubtitleMenu(const QPoint& at);
  void ShowDroppedTracks(int task, int row);
  void PlayFocusedRow();
  void ResetPreviewControls();
  void PreviewFileOpened(int64_t duration, int frameWidth, int frameHeight, int& screenWidth, int& screenHeight);
  void PreviewPosition(int64_t pts);
  void PreviewState(TPlayState state);
  void SeekToSlider();

  std::unique_ptr<TGlobalObject> global_;
  TSettingsFile settings_;
  TIniFile formatFile_;
  std::unique_ptr<IPrompt> prompt_;
  // prompt_ for the threads that open a run's sources.
  struct TWorkerPrompt : IPrompt {
    explicit TWorkerPrompt(TfrmMain& w) : Window(w) {}
    void Warning(const std::string& caption, const std::string& text) override;
    bool Question(const std::string& caption, const std::string& text) override;
    TfrmMain& Window;
  } workerPrompt_{*this};

  // Actions shared by the toolbar, the menus and the pop-up menu.
  QAction actAdd_, actRemove_, actClear_, actEdit_, actStart_, actSettings_, actExit_;
  QAction mnuSettings_;
  QAction actCrop_, actTrim_, actWaterMark_, actCheckAll_, actUncheckAll_, actReverseCheck_, actCheck_, actUncheck_;
  QAction popCrop_, popTrim_, popWaterMark_, popAdd_, popRemove_, popClear_, popStart_, popFileInfo_, popFailure_;
  QAction actPreference_, actHelp_, actWebSite_, actSupport_, actAbout_;
  QAction actCluster_, actClusterResume_, actClusterCancel_;
  QAction actActivityLog_, popShowLog_;
  QMenu mnuView_;
  QActionGroup skinGroup_;
  QMenu mnuFile_, mnuEdit_, mnuTools_, mnuSkin_, mnuHelp_, popFiles_;
  QToolBar tbMain_;

  QWidget central_;
  // Tracks each queued task leaves out, by task index, for its row.
  std::vector<std::vector<std::string>> taskDropped_;
  TFileList lvFiles_;
  QListWidget lstLog_;
  QLineEdit edtOutPutDir_;
  QPushButton btnBrows_, btnOpen_, btnStart_;
  QWidget pnlProfileHost_, pnlOptionsHost_;
  QWidget pnlPreview_;
  QLabel lblPosition_, lblDuration_;
  TPreviewSlider trcPosition_;
  QSlider trcVolume_;
  QPushButton btnPlay_, btnPause_, btnStop_, btnCapture_;
  QCheckBox ckMute_;

  // Preview state.
  bool paused_ = false;
  bool stopped_ = true;
  bool playAfterAdd_ = false;
  int64_t duration_ = 0;
  QWidget* previewTarget_ = nullptr;

  // The conversion run. Written by Start before the run begins, read by the
  // handlers on the main thread.
  TDOdiduZER converter_;
  std::vector<int> taskRows_;
  bool converting_ = false;
  bool adding_ = false;              // Add is looking at the files chosen
  TProbeBatch* addBatch_ = nullptr;  // that look, while it lasts
  bool cancelled_ = false;
  uint64_t runNumber_ = 0;
  int filesAtOnce_ = 1;
  int shownTask_ = -1;  // whose picture, times and name the progress window shows
  int endedTasks_ = 0;
  std::vector<TProgressInfo> lastProgress_;  // by task, TaskIndex -1 before its first report
  int convertedTasks_ = 0;
  int failedTasks_ = 0;
  TTimeLeft timeLeft_;
  struct TRowBefore {
    TRowState State = TRowState::rsNone;
    QString Failure;
  };
  std::vector<TRowBefore> rowsBefore_;  // by task: the row's outcome before this run
  std::vector<char> taskEnded_;         // by task
  std::vector<char> startedAtStop_;     // by task: started when the stop came
  bool askBeforeClosing_ = true;
  TStopChoice stopChoice_ = TStopChoice::Delete;  // a stop nobody was asked about leaves no part
  QImage previewBitmap_;
  std::unique_ptr<TfrmProgress> frmProgress_;
  bool shownOnce_ = false;
  TActivityLog activity_;
  std::unique_ptr<TfrmActivityLog> frmActivity_;
  void BuildActivityLog();  // the View menu, the pop-up entry, the logger's lines
  void LogRunEnd();

  TIniFile keptFile_;
  std::unique_ptr<TKeptListLock> keptLock_;
  std::vector<std::pair<std::string, TIniFile::TSectionValues>> keptWritten_;
  bool keptSavePending_ = false;
  bool keeping_ = false;  // from the list's reading until the window goes
  QTimer clusterTimer_;   // while rows on a cluster are not done
  // Where each job folder stands, asked off the main thread (squeue may wait
  // for an unreachable controller): job folder -> its view, or why none.
  struct TClusterAnswer {
    std::map<QString, std::optional<TFarmView>> Views;
    std::map<QString, std::string> Errors;
  };
  std::future<TClusterAnswer> clusterAsked_;
  qint64 clusterAskedAt_ = 0;  // ms since the epoch
  qint64 clusterAskMs_ = 0;    // how long the last answer took
  void ShowClusterAnswer(const TClusterAnswer& answer);

  // Destroyed first: it paints into the preview panel.
  std::unique_ptr<IPreviewPlayer> player_;
};

}  // namespace tavo
