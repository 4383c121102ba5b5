// The main window and a Slurm cluster: the checked rows submitted as one job
// array, the rows following their tasks (across restarts, through the kept
// list), the job resumed or cancelled.
#include <QDateTime>
#include <QFileInfo>
#include <QMenu>
#include <QPushButton>
#include <algorithm>
#include <chrono>
#include <map>
#include <optional>

#include "app/main_window.h"
#include "media/paths.h"
#include "profiles/farm_submit.h"
#include "profiles/farm_view.h"
#include "profiles/output_naming.h"
#include "profiles/slurm.h"

namespace tavo {
namespace {

// The caption of every warning and question the cluster entries raise, and the prefix of the log
// line when a submit fails.
constexpr char kCaption[] = "Convert on Cluster";
// Often enough that a row moves soon after its task, seldom enough that
// squeue is no burden on the controller.
constexpr int kFollowMs = 3000;
// How often an answer under way is looked for.
constexpr int kAnswerMs = 250;

// Cluster rows' progress text comes only from here, because FollowCluster tells a finished row by
// comparing its shown text with the fsDone caption.
QString StateCaption(TFarmState state) { return QString("On cluster: ") + FarmStateText(state); }

}  // namespace

// Must run once the File menu and the list's menu already hold Start: the three entries go right
// after it, or, with Start absent, indexOf gives -1 and they go before the first entry.
void TfrmMain::BuildClusterEntries() {
  actCluster_.setObjectName("actConvertOnCluster");
  actCluster_.setText(QString::fromUtf8("Convert on C&luster\u2026"));
  actClusterResume_.setObjectName("actResumeOnCluster");
  actClusterResume_.setText("Resume on Cluster");
  actClusterCancel_.setObjectName("actCancelOnCluster");
  actClusterCancel_.setText("Cancel on Cluster");
  for (QAction* a : {&actCluster_, &actClusterResume_, &actClusterCancel_}) a->setParent(this);
  // After Start, in the File menu and in the list's menu.
  mnuFile_.insertActions(mnuFile_.actions().value(mnuFile_.actions().indexOf(&actStart_) + 1),
                         {&actCluster_, &actClusterResume_, &actClusterCancel_});
  popFiles_.insertActions(popFiles_.actions().value(popFiles_.actions().indexOf(&popStart_) + 1),
                          {&actCluster_, &actClusterResume_, &actClusterCancel_});
  connect(&actCluster_, &QAction::triggered, this, [this] { ConvertOnCluster(); });
  connect(&actClusterResume_, &QAction::triggered, this, [this] { ResumeOnCluster(); });
  connect(&actClusterCancel_, &QAction::triggered, this, [this] { CancelOnCluster(); });
  connect(&mnuFile_, &QMenu::aboutToShow, this, [this] { UpdateClusterEntries(); });
  connect(&popFiles_, &QMenu::aboutToShow, this, [this] { UpdateClusterEntries(); });
  // The timer ticks at the short answer interval; FollowCluster itself spaces the questions to
  // Slurm, so most ticks only look whether an answer has come.
  clusterTimer_.setInterval(kAnswerMs);
  connect(&clusterTimer_, &QTimer::timeout, this, [this] { FollowCluster(); });
  ClusterProgram = ExecutableDir() + "tavo-cli";
  UpdateClusterEntries();
}

// sbatch is looked up on the PATH each time a menu opens, so the entries appear without a restart
// once it is there. Convert needs at least one checked row and no local run; Resume and Cancel
// need the selected row to belong to a job.
void TfrmMain::UpdateClusterEntries() {
  const bool slurm = !FindOnPath("sbatch").empty();
  const int row = lvFiles_.SelectedRow();
  const bool onCluster = row >= 0 && !lvFiles_.Row(row)->FarmJob.isEmpty();
  bool checked = false;
  // Stops at the first checked row.
  for (int i = 0; i < lvFiles_.Count() && !checked; ++i) checked = lvFiles_.Checked(i);
  actCluster_.setVisible(slurm);
  actClusterResume_.setVisible(slurm);
  actClusterCancel_.setVisible(slurm);
  actCluster_.setEnabled(checked && !converting_);
  actClusterResume_.setEnabled(onCluster);
  actClusterCancel_.setEnabled(onCluster);
}

void TfrmMain::ConvertOnCluster() {
  if (converting_) return;
  if (ValidateOptions && !ValidateOptions()) return;  // the frame size, as Start checks it
  if (FindOnPath("sbatch").empty()) {
    prompt_->Warning(kCaption, NoSbatchMessage());
    return;
  }
  // Each row's place in this order becomes its FarmTask, the index ShowClusterAnswer reads in the
  // job's task views: checked rows 2, 5 and 7 become tasks 0, 1 and 2.
  std::vector<int> rows;
  std::vector<TlvFilesRecord> records;
  for (int row = 0; row < lvFiles_.Count(); ++row) {
    if (!lvFiles_.Checked(row)) continue;
    rows.push_back(row);
    records.push_back(lvFiles_.Record(row));
  }
  if (rows.empty()) return;
  if (!QFileInfo(QString::fromStdString(ClusterProgram)).isExecutable()) {
    prompt_->Warning(kCaption, "The tasks would run " + ClusterProgram + ", which is not there: tavo-cli belongs "
                               "beside this program");
    return;
  }
  TFarmJobFacts facts;
  facts.Profile = settings_.FormatCode();
  facts.OutDir = OutputDirectory(settings_, *prompt_);
  facts.Program = ClusterProgram;
  TClusterChoices choices;
  if (ChooseClusterOptions) {
    if (!ChooseClusterOptions(choices)) return;
  } else {
    TfrmCluster dialog(QString::fromStdString(facts.OutDir), int(rows.size()), this);
    if (dialog.exec() != QDialog::Accepted) return;
    choices = dialog.Choices();
  }
  facts.AtOnce = choices.AtOnce;
  facts.Partition = choices.Partition.toStdString();
  facts.TimeLimit = choices.TimeLimit.toStdString();

  const TFarmSubmitted submitted =
      SubmitFarmJob(records, facts, global_->SettingsFileName(), global_->FormatFileName());
  if (!submitted.Job) {
    AddLog(QString::fromStdString(std::string(kCaption) + ": " + submitted.Error));
    prompt_->Warning(kCaption, submitted.Error);
    return;
  }
  const QString dir = QString::fromStdString(submitted.Job->Dir());
  for (size_t i = 0; i < rows.size(); ++i) {
    TFileItem* item = lvFiles_.Row(rows[i]);
    // FollowCluster drops the job link of any row whose state is not rsNone, so the row must start
    // at rsNone to be followed.
    lvFiles_.SetState(rows[i], TRowState::rsNone);
    item->FarmJob = dir;
    item->FarmTask = int(i);
    lvFiles_.SetProgress(rows[i], StateCaption(TFarmState::fsPending));
  }
  AddLog(QString("Submitted Slurm job %1: %2 files, job folder %3")
             .arg(QString::fromStdString(submitted.SlurmJob))
             .arg(rows.size())
             .arg(dir));
  // Each row's job folder and task go into the kept list, which is how the rows find their tasks
  // again after a restart.
  SaveKeptList();
  // With the last time at 0, the interval check passes at once, unless an earlier question is
  // still under way.
  clusterAskedAt_ = 0;  // at once
  FollowCluster();
}

void TfrmMain::ResumeOnCluster() {
  const int row = lvFiles_.SelectedRow();
  if (row < 0 || lvFiles_.Row(row)->FarmJob.isEmpty()) return;
  std::string error;
  // The error is filled in by Open or by the resume; an empty error with no tasks means nothing
  // was submitted again.
  std::optional<TFarmJob> job = TFarmJob::Open(lvFiles_.Row(row)->FarmJob.toStdString(), error);
  if (job) {
    const TFarmResumed resumed = ResumeFarmJob(*job);
    error = resumed.Error;
    if (error.empty())
      AddLog(resumed.Tasks.empty() ? QString("Nothing to resume: every file is done or still queued")
                                   : QString("Submitted Slurm job %1: %2 files again")
                                         .arg(QString::fromStdString(resumed.SlurmJob))
                                         .arg(resumed.Tasks.size()));
  }
  if (!error.empty()) {
    AddLog(QString::fromStdString(error));
    prompt_->Warning(kCaption, error);
  }
  clusterAskedAt_ = 0;  // at once
  FollowCluster();
}

void TfrmMain::CancelOnCluster() {
  const int row = lvFiles_.SelectedRow();
  if (row < 0 || lvFiles_.Row(row)->FarmJob.isEmpty()) return;
  if (!prompt_->Question(kCaption, "Cancel the files of this cluster job that are not done yet?")) return;
  std::string error;
  std::optional<TFarmJob> job = TFarmJob::Open(lvFiles_.Row(row)->FarmJob.toStdString(), error);
  // A failed cancel drops the job, so a single branch reports either failure with the error its
  // call left.
  if (job && !CancelTasks(*job, error)) job.reset();
  if (!job) {
    AddLog(QString::fromStdString(error));
    prompt_->Warning(kCaption, error);
  }
  clusterAskedAt_ = 0;  // at once
  FollowCluster();
}

// Never waits on Slurm: the distinct job folders are gathered, a finished answer is shown, and a
// new question starts on another thread only when none is pending and enough time has passed.
void TfrmMain::FollowCluster() {
  // Rows by job folder; a row converted here since has left its cluster job.
  std::vector<QString> dirs;
  for (int row = 0; row < lvFiles_.Count(); ++row) {
    TFileItem* item = lvFiles_.Row(row);
    if (item->FarmJob.isEmpty()) continue;
    // A row being written or given an outcome has been converted here, so its link is cleared on
    // this pass and it is no longer followed.
    if (item->Writing || item->State != TRowState::rsNone) {
      item->FarmJob.clear();
      item->FarmTask = -1;
      continue;
    }
    // Each folder is asked about once, however many rows share it.
    if (std::find(dirs.begin(), dirs.end(), item->FarmJob) == dirs.end()) dirs.push_back(item->FarmJob);
  }
  const qint64 now = QDateTime::currentMSecsSinceEpoch();
  // wait_for with zero time only polls; get() leaves the future invalid, which lets a new question
  // start within this same call.
  if (clusterAsked_.valid() && clusterAsked_.wait_for(std::chrono::seconds(0)) == std::future_status::ready) {
    // Measured up to the tick that noticed the answer, so up to kAnswerMs late; 0 when the start
    // time was reset while the question was under way.
    clusterAskMs_ = clusterAskedAt_ > 0 ? now - clusterAskedAt_ : 0;
    ShowClusterAnswer(clusterAsked_.get());
  }
  // A big job on slow shared storage is asked less often: at most a tenth of the time.
  if (!clusterAsked_.valid() && !dirs.empty() && now - clusterAskedAt_ >= std::max<qint64>(kFollowMs, 10 * clusterAskMs_)) {
    clusterAskedAt_ = now;
    // The folders are copied into the task, which touches no window state; its answer is applied
    // on the main thread by ShowClusterAnswer.
    clusterAsked_ = std::async(std::launch::async, [dirs] {
      TClusterAnswer answer;
      for (const QString& dir : dirs) {
        std::string error;
        const std::optional<TFarmJob> job = TFarmJob::Open(dir.toStdString(), error);
        if (job)
          answer.Views[dir] = ViewFarmJob(*job);
        else
          answer.Errors[dir] = error;
      }
      return answer;
    });
  }
  // The timer runs while a question is pending or any cluster row does not yet show the done
  // caption.
  bool notDone = clusterAsked_.valid();  // failed rows too: a resume elsewhere brings them back
  for (int row = 0; row < lvFiles_.Count() && !notDone; ++row)
    notDone = !lvFiles_.Row(row)->FarmJob.isEmpty() && lvFiles_.ShownText(row, fcProgress) != StateCaption(TFarmState::fsDone);
  if (!dirs.empty()) {
    // The state's words whole: the column widens for them (never narrows).
    const int needed = lvFiles_.fontMetrics().horizontalAdvance(StateCaption(TFarmState::fsRunning)) + 16;
    if (lvFiles_.columnWidth(fcProgress) < needed) lvFiles_.setColumnWidth(fcProgress, needed);
  }
  if (notDone && !clusterTimer_.isActive()) clusterTimer_.start();
  if (!notDone) clusterTimer_.stop();
}

// Rows are matched to the answer by job folder; a folder that could not be opened marks all its
// rows failed with that error as the tip.
void TfrmMain::ShowClusterAnswer(const TClusterAnswer& answer) {
  for (int row = 0; row < lvFiles_.Count(); ++row) {
    TFileItem* item = lvFiles_.Row(row);
    if (item->FarmJob.isEmpty()) continue;
    if (auto error = answer.Errors.find(item->FarmJob); error != answer.Errors.end()) {
      lvFiles_.SetProgress(row, StateCaption(TFarmState::fsFailed), QString::fromStdString(error->second));
      continue;
    }
    const auto found = answer.Views.find(item->FarmJob);
    // A folder with no view leaves its rows showing what they showed before.
    if (found == answer.Views.end() || !found->second) continue;  // submitted since the question
    const TFarmView& view = *found->second;
    const int task = item->FarmTask;
    // A task index outside the job, such as -1 or 4 in a three-task job, cannot be looked up.
    if (task < 0 || task >= int(view.Tasks.size())) {
      lvFiles_.SetProgress(row, StateCaption(TFarmState::fsFailed), "not a task of its job");
      continue;
    }
    const TFarmTaskView& t = view.Tasks[size_t(task)];
    QString tip = QString::fromStdString(t.Reason);
    // The task's reason and any Slurm error share the tip, one per line.
    if (!view.SlurmError.empty())
      tip += (tip.isEmpty() ? "" : "\n") + QString::fromStdString("Slurm could not be asked: " + view.SlurmError);
    lvFiles_.SetProgress(row, StateCaption(t.State), tip);
    if (t.State == TFarmState::fsFailed) item->Failure = QString::fromStdString(t.Reason);
    // A done row takes the destination the cluster task reports; the row is refreshed only when it
    // differs, since each refresh of a cell outside the progress column schedules a kept-list
    // save.
    if (t.State == TFarmState::fsDone && item->Record.DestFile != t.Status.Output) {
      item->Record.DestFile = t.Status.Output;
      lvFiles_.RefreshRow(row);
    }
  }
}

}  // namespace tavo
