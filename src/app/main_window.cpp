/*
 * Builds and runs the converter's main window: the file list, the preview panel, the output and
 * profile rows, the menus, the context menu and the toolbar. The constructor creates the actions,
 * then the menus and toolbar that use them, then the layout, and only then connects the signals.
 * Much of the behaviour comes from std::function members such as OpenCrop, OpenPreferences and
 * LoadProfiles; an empty one disables or skips its entry. settings_ stores the theme, volume, mute
 * state and output folder. Setup that needs the window on screen happens once, in showEvent.
 * closeEvent and the destructor clear the converter and player callbacks before stopping their
 * tasks.
 */
#include "app/main_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QMenuBar>
#include <QPainter>
#include <QScreen>
#include <QShortcut>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/about_window.h"
#include "app/application.h"
#include "app/message_prompt.h"
#include "app/progress_window.h"
#include "app/themes.h"
#include "media/loader.h"
#include "media/logger.h"

namespace tavo {
namespace {

// A small camera for the capture button.
QIcon CameraIcon() {
  // The icon is drawn on a transparent 16×16 pixmap: a grey rounded body, a small block on top and
  // a light lens circle.
  QPixmap pixmap(16, 16);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor(40, 40, 40), 1.2));
  p.setBrush(QColor(90, 90, 90));
  p.drawRoundedRect(QRectF(1.5, 4.5, 13, 9), 1.5, 1.5);
  p.drawRect(QRectF(5.5, 2.5, 5, 2));
  p.setBrush(QColor(200, 220, 245));
  p.drawEllipse(QPointF(8, 9), 2.8, 2.8);
  return QIcon(pixmap);
}

// The object name lets findChild look up the action by name.
void SetAction(QAction& action, const char* name, const QString& text) {
  action.setObjectName(name);
  action.setText(text);
}

}  // namespace

// settings_, formatFile_ and keptFile_ all take their file names from global_.
TfrmMain::TfrmMain(std::unique_ptr<TGlobalObject> global, std::unique_ptr<IPreviewPlayer> player, QWidget* parent)
    : QMainWindow(parent),
      Desktop(SystemDesktop()),
      global_(std::move(global)),
      settings_(global_->SettingsFileName()),
      formatFile_(global_->FormatFileName()),
      prompt_(std::make_unique<TMessagePrompt>(this)),
      skinGroup_(this),
      keptFile_(KeptListFileName(global_->SettingsFileName())),
      player_(std::move(player)) {
  setObjectName("frmMain");
  SetApplicationTitle(QString::fromStdString(global_->AppTitle()));
  setWindowTitle(QString::fromStdString(global_->AppTitle()));

  // The stored theme when it is one of the seven, else the first.
  const int skin = settings_.SkinIndex();
  // An out-of-range stored index falls back to theme 0; for example, -1 gives 0.
  ApplyTheme(skin >= 0 && skin < kThemeCount ? skin : 0);

  // The error handler is installed only when the running application really is a TApplication.
  if (auto* app = dynamic_cast<TApplication*>(QApplication::instance()))
    app->SetErrorHandler([](std::exception_ptr error) { ShowApplicationError(error); });

  // The player's libraries are loaded at most once here. A failure is logged and the window still
  // opens without them.
  if (player_ && !player_->LibrariesLoaded() && !player_->LoadLibraries(global_->LibraryDir()))
    AddLog(QString::fromStdString(player_->LastErrMsg()));

  // Actions must exist before BuildMenus and BuildToolBar add them, and the widgets must exist
  // before ConnectControls connects them.
  BuildActions();
  BuildMenus();
  BuildClusterEntries();
  BuildActivityLog();
  BuildToolBar();
  BuildLayout();
  ConnectControls();
  ConnectConverter();
  ConnectPlayer();
  LoadKeptList();
  // The application counts as attended while any of its windows is active.
  Attended = [] { return QApplication::activeWindow() != nullptr; };
  // No smaller than its layout needs: the option boxes and captions whole at
  // any font and scale.
  resize(800, 600);
}

TfrmMain::~TfrmMain() {
  // The list as it stands, before its rows go with the window.
  SaveKeptList();
  keeping_ = false;
  // The file list model is cut off so that model signals raised during teardown do not reach this
  // window.
  disconnect(lvFiles_.model(), nullptr, this, nullptr);
  // The converter callbacks are cleared before StopTasks(true), so stopping the tasks does not
  // call back into a window that is being destroyed.
  converter_.OnCustomHook = nullptr;
  converter_.OnProgress = nullptr;
  converter_.OnPreviewBitmap = nullptr;
  converter_.OnTerminate = nullptr;
  if (frmProgress_) frmProgress_->OnClose = nullptr;
  converter_.StopTasks(true);
  // The logger is left with no handler that points into this window.
  FFLogger().SetOnLog(nullptr);
  FFLogger().SetTriggerEventInMainThread(true);
  if (player_) {
    player_->OnFileOpen = nullptr;
    player_->OnPosition = nullptr;
    player_->OnState = nullptr;
  }
  // The player is released last, after its callbacks have been cleared.
  player_.reset();
}

QStringList TfrmMain::LogLines() const {
  QStringList lines;
  // The lines are read from the hidden lstLog_ list, which acts only as a store.
  for (int i = 0; i < lstLog_.count(); ++i) lines << lstLog_.item(i)->text();
  return lines;
}

void TfrmMain::AddLog(const QString& line) {
  lstLog_.addItem(line);
  // Each line is also recorded in the activity log as a warning.
  activity_.Add(llWarning, {}, line);
}

void TfrmMain::BuildActions() {
  // Members with the window as parent, so that they can be found by name.
  for (QAction* a : {&actAdd_, &actRemove_, &actClear_, &actEdit_, &actStart_, &actSettings_, &actExit_, &mnuSettings_,
                     &actCrop_, &actTrim_, &actWaterMark_, &actCheckAll_, &actUncheckAll_, &actReverseCheck_,
                     &actCheck_, &actUncheck_, &popCrop_, &popTrim_, &popWaterMark_, &popAdd_, &popRemove_,
                     &popClear_, &popStart_, &popFileInfo_, &popFailure_, &actPreference_, &actHelp_, &actWebSite_, &actSupport_,
                     &actAbout_})
    a->setParent(this);
  SetAction(actAdd_, "actAdd", "&Add");
  SetAction(actRemove_, "actRemove", "&Remove");
  SetAction(actClear_, "actClear", "&Clear");
  SetAction(actEdit_, "actEdit", "&Edit");
  SetAction(actStart_, "actStart", "&Start");
  SetAction(actSettings_, "actSettings", "&Settings");
  SetAction(mnuSettings_, "mnuSettings", "Se&ttings");
  SetAction(actExit_, "actExit", "&Exit");
  QStyle* s = style();
  actAdd_.setIcon(s->standardIcon(QStyle::SP_FileDialogNewFolder));
  actRemove_.setIcon(s->standardIcon(QStyle::SP_DialogDiscardButton));
  actClear_.setIcon(s->standardIcon(QStyle::SP_TrashIcon));
  actEdit_.setIcon(s->standardIcon(QStyle::SP_FileDialogDetailedView));
  actStart_.setIcon(s->standardIcon(QStyle::SP_MediaPlay));
  actSettings_.setIcon(s->standardIcon(QStyle::SP_FileDialogInfoView));
  actExit_.setIcon(s->standardIcon(QStyle::SP_DialogCloseButton));
  // Nothing makes the settings editor's two entries visible.
  actSettings_.setVisible(false);
  mnuSettings_.setVisible(false);
  // These entries start out disabled.
  actRemove_.setEnabled(false);
  actClear_.setEnabled(false);
  actStart_.setEnabled(false);

  SetAction(actCrop_, "mnuCrop", "&Crop");
  SetAction(actTrim_, "mnuTrim", "&Trim");
  // In menu text "&&" shows a literal ampersand, so it is not read as a mnemonic marker.
  SetAction(actWaterMark_, "mnuWaterMark", "&Video Effect && Water Mark");
  SetAction(actCheckAll_, "mnuCheckAll", "&Check All");
  SetAction(actUncheckAll_, "mnuUncheckAll", "&Uncheck All");
  SetAction(actReverseCheck_, "mnuReverseCheck", "&Reverse Check");
  SetAction(actCheck_, "mnuCheck", "C&heck");
  SetAction(actUncheck_, "mnuUncheck", "U&ncheck");

  SetAction(popCrop_, "popCrop", "&Crop");
  SetAction(popTrim_, "popTrim", "&Trim");
  SetAction(popWaterMark_, "popWaterMark", "&Video Effect && Water Mark");
  SetAction(popAdd_, "popAdd", "Add");
  SetAction(popRemove_, "popRemove", "Remove");
  SetAction(popClear_, "popClear", "Clear");
  SetAction(popStart_, "popStart", "Start");
  SetAction(popFileInfo_, "popFileInfo", "Video Infomation");
  // Shown for a row whose conversion failed.
  SetAction(popFailure_, "popFailure", "Why It Failed");

  SetAction(actPreference_, "mnuPreference", "&Preference");
  SetAction(actHelp_, "mnuHelp", "&Help");
  SetAction(actWebSite_, "mnuWebSite", "&Web Site");
  SetAction(actSupport_, "mnuSupport", "&Support and Contact");
  SetAction(actAbout_, "mnuAbout", "&About");
}

void TfrmMain::BuildMenus() {
  for (QMenu* m : {&mnuFile_, &mnuEdit_, &mnuTools_, &mnuSkin_, &mnuHelp_, &popFiles_})
    m->setParent(this, m->windowFlags());
  mnuFile_.setObjectName("mnuFile");
  mnuFile_.setTitle("&File");
  mnuFile_.addActions({&actAdd_, &actRemove_, &actClear_, &actStart_});
  mnuFile_.addSeparator();
  mnuFile_.addAction(&mnuSettings_);
  mnuFile_.addAction(&actExit_);

  mnuEdit_.setObjectName("mnuEdit");
  mnuEdit_.setTitle("&Edit");
  mnuEdit_.addActions({&actCrop_, &actTrim_, &actWaterMark_});
  mnuEdit_.addSeparator();
  mnuEdit_.addActions({&actCheckAll_, &actUncheckAll_, &actReverseCheck_});
  mnuEdit_.addSeparator();
  mnuEdit_.addActions({&actCheck_, &actUncheck_});

  mnuSkin_.setObjectName("mnuSkin");
  mnuSkin_.setTitle("&Skin");
  // Only one theme entry can be checked at a time.
  skinGroup_.setExclusive(true);
  for (int i = 0; i < kThemeCount; ++i) {
    QAction* entry = mnuSkin_.addAction(ThemeNames()[i]);
    entry->setObjectName(QString("mnuSkin%1").arg(i));
    entry->setCheckable(true);
    // The theme index is stored on the entry and read back by ChooseSkin.
    entry->setData(i);
    skinGroup_.addAction(entry);
  }
  mnuTools_.setObjectName("mnuTools");
  mnuTools_.setTitle("&Tools");
  mnuTools_.addAction(&actPreference_);
  mnuTools_.addMenu(&mnuSkin_);

  mnuHelp_.setObjectName("mnuHelpMenu");
  mnuHelp_.setTitle("&Help");
  mnuHelp_.addAction(&actHelp_);
  mnuHelp_.addSeparator();
  mnuHelp_.addActions({&actWebSite_, &actSupport_, &actAbout_});

  menuBar()->addMenu(&mnuFile_);
  menuBar()->addMenu(&mnuEdit_);
  menuBar()->addMenu(&mnuTools_);
  menuBar()->addMenu(&mnuHelp_);

  popFiles_.setObjectName("popFiles");
  popFiles_.addActions({&popCrop_, &popTrim_, &popWaterMark_});
  popFiles_.addSeparator();
  popFiles_.addActions({&popAdd_, &popRemove_, &popClear_, &popStart_});
  popFiles_.addSeparator();
  popFiles_.addAction(&popFileInfo_);
  popFiles_.addAction(&popFailure_);
}

void TfrmMain::BuildToolBar() {
  tbMain_.setObjectName("tbMain");
  tbMain_.setMovable(false);
  tbMain_.setFloatable(false);
  tbMain_.setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
  tbMain_.setIconSize(QSize(24, 24));
  tbMain_.addActions({&actAdd_, &actRemove_, &actClear_, &actEdit_, &actStart_, &actSettings_});
  tbMain_.addSeparator();
  tbMain_.addAction(&actExit_);
  addToolBar(Qt::TopToolBarArea, &tbMain_);
}

QWidget* TfrmMain::BuildPreviewPanel() {
  auto* box = new QGroupBox("Preview", &central_);
  box->setObjectName("grpPreview");
  pnlPreview_.setObjectName("pnlPreview");
  pnlPreview_.setFixedSize(243, 171);
  // Right-click: which text subtitles the preview draws.
  pnlPreview_.setContextMenuPolicy(Qt::CustomContextMenu);
  // The click position is mapped to screen coordinates because the menu pops up in global
  // coordinates.
  connect(&pnlPreview_, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { ShowSubtitleMenu(pnlPreview_.mapToGlobal(at)); });
  pnlPreview_.setAutoFillBackground(true);
  QPalette black = pnlPreview_.palette();
  black.setColor(QPalette::Window, Qt::black);
  pnlPreview_.setPalette(black);

  lblPosition_.setObjectName("lblPosition");
  lblDuration_.setObjectName("lblDuration");
  lblPosition_.setText("00:00:00");
  lblDuration_.setText("00:00:00");
  lblDuration_.setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  trcPosition_.setObjectName("trcPosition");
  trcPosition_.setEnabled(false);

  QStyle* s = style();
  const struct {
    QPushButton* button;
    const char* name;
    const char* hint;
    QIcon icon;
  } buttons[] = {{&btnPlay_, "btnPlay", "play", s->standardIcon(QStyle::SP_MediaPlay)},
                 {&btnPause_, "btnPause", "pause", s->standardIcon(QStyle::SP_MediaPause)},
                 {&btnStop_, "btnStop", "stop", s->standardIcon(QStyle::SP_MediaStop)},
                 {&btnCapture_, "btnCapture", "capture image", CameraIcon()}};
  auto* row = new QHBoxLayout;
  row->setSpacing(3);
  for (const auto& b : buttons) {
    b.button->setObjectName(b.name);
    b.button->setToolTip(b.hint);
    b.button->setIcon(b.icon);
    b.button->setFixedWidth(34);
    row->addWidget(b.button);
  }
  // Only Play is enabled at first.
  btnPause_.setEnabled(false);
  btnStop_.setEnabled(false);
  btnCapture_.setEnabled(false);
  row->addStretch();
  // Sound on a line of its own, so nothing is cut at any scale.
  auto* sound = new QHBoxLayout;
  ckMute_.setObjectName("ckMute");
  ckMute_.setText("Mute");
  sound->addWidget(&ckMute_);
  trcVolume_.setObjectName("trcVolume");
  trcVolume_.setOrientation(Qt::Horizontal);
  // The volume range runs from 0 to kMaxVolume, and its value is passed straight to the player.
  trcVolume_.setRange(0, kMaxVolume);
  trcVolume_.setToolTip("volume");
  sound->addWidget(&trcVolume_, 1);

  auto* times = new QHBoxLayout;
  times->addWidget(&lblPosition_);
  times->addStretch();
  times->addWidget(&lblDuration_);

  auto* layout = new QVBoxLayout(box);
  layout->setContentsMargins(6, 6, 6, 6);
  layout->setSpacing(3);
  layout->addWidget(&pnlPreview_, 0, Qt::AlignHCenter);
  layout->addLayout(times);
  layout->addWidget(&trcPosition_);
  layout->addLayout(row);
  layout->addLayout(sound);
  layout->addStretch();
  // The width is the 243-pixel panel plus 6 + 6 pixels of margin plus 2: 257.
  box->setFixedWidth(243 + 12 + 2);
  return box;
}

void TfrmMain::BuildLayout() {
  central_.setObjectName("pnlMain");
  setCentralWidget(&central_);
  lstLog_.setObjectName("lstLog");
  lstLog_.setParent(&central_);
  // The log list never appears in the layout; it only keeps the lines that LogLines returns.
  lstLog_.hide();

  auto* top = new QHBoxLayout;
  top->setSpacing(6);
  // A stretch of 1 gives the file list all the extra width beside the fixed-width preview box.
  top->addWidget(&lvFiles_, 1);
  top->addWidget(BuildPreviewPanel());

  auto* output = new QHBoxLayout;
  auto* outputCaption = new QLabel("Output Folder:", &central_);
  output->addWidget(outputCaption);
  edtOutPutDir_.setObjectName("edtOutPutDir");
  edtOutPutDir_.setReadOnly(true);
  QPalette readOnly = edtOutPutDir_.palette();
  // The read-only field is painted in the window colour, so that it does not look editable.
  readOnly.setColor(QPalette::Base, readOnly.color(QPalette::Window));
  edtOutPutDir_.setPalette(readOnly);
  output->addWidget(&edtOutPutDir_, 1);
  btnBrows_.setObjectName("btnBrows");
  btnBrows_.setText("Brows");
  btnOpen_.setObjectName("btnOpen");
  btnOpen_.setText("Open");
  output->addWidget(&btnBrows_);
  output->addWidget(&btnOpen_);

  auto* profile = new QHBoxLayout;
  auto* profileCaption = new QLabel("Profile:", &central_);
  profile->addWidget(profileCaption);
  pnlProfileHost_.setObjectName("pnlProfileHost");
  pnlProfileHost_.setMinimumHeight(24);
  profile->addWidget(&pnlProfileHost_, 1);
  btnStart_.setObjectName("btnStart");
  btnStart_.setText("&Start");
  btnStart_.setIcon(style()->standardIcon(QStyle::SP_MediaPlay));
  btnStart_.setEnabled(false);
  profile->addWidget(&btnStart_);
  // Labels take the width of the wider caption, so the fields line up.
  const int captionWidth = std::max(outputCaption->sizeHint().width(), profileCaption->sizeHint().width());
  outputCaption->setFixedWidth(captionWidth);
  profileCaption->setFixedWidth(captionWidth);

  pnlOptionsHost_.setObjectName("pnlOptionsHost");
  pnlOptionsHost_.setMinimumHeight(150);

  auto* layout = new QVBoxLayout(&central_);
  layout->setContentsMargins(6, 6, 6, 6);
  layout->setSpacing(6);
  layout->addLayout(top, 1);
  layout->addLayout(output);
  layout->addLayout(profile);
  layout->addWidget(&pnlOptionsHost_);
}

void TfrmMain::ConnectControls() {
  // Ctrl+O adds files from anywhere in the window; Delete removes the
  // selected row only while the list has the focus, so that it still
  // deletes text in the option boxes.
  actAdd_.setShortcut(QKeySequence::Open);
  auto* deleteRow = new QShortcut(QKeySequence(QKeySequence::Delete), &lvFiles_);
  // WidgetShortcut makes the key act only while the file list itself has the focus.
  deleteRow->setContext(Qt::WidgetShortcut);
  connect(deleteRow, &QShortcut::activated, this, [this] { Remove(); });
  connect(&actAdd_, &QAction::triggered, this, [this] { Add(); });
  connect(&actRemove_, &QAction::triggered, this, [this] { Remove(); });
  connect(&actClear_, &QAction::triggered, this, [this] { Clear(); });
  connect(&actStart_, &QAction::triggered, this, [this] { Start(); });
  connect(&btnStart_, &QPushButton::clicked, this, [this] { Start(); });
  connect(&actExit_, &QAction::triggered, this, [this] { close(); });
  // This does nothing when no editor is hooked up. Otherwise the profile list state is saved
  // before the editor opens.
  auto openSettings = [this] {
    if (!OpenSettingsEditor) return;
    if (SaveProfileListState) SaveProfileListState();
    OpenSettingsEditor();
  };
  connect(&actSettings_, &QAction::triggered, this, openSettings);
  connect(&mnuSettings_, &QAction::triggered, this, openSettings);
  connect(&actEdit_, &QAction::triggered, this, [this] {
    // The menu drops below the Edit toolbar button, or opens at the cursor when the action has no
    // toolbar widget.
    QWidget* button = tbMain_.widgetForAction(&actEdit_);
    PopupAt(button ? button->mapToGlobal(QPoint(0, button->height())) : QCursor::pos());
  });

  // Crop, trim and watermark stop the preview first; file info (the false case below) leaves it
  // running.
  connect(&actCrop_, &QAction::triggered, this, [this] { RunTool(OpenCrop, true); });
  connect(&actTrim_, &QAction::triggered, this, [this] { RunTool(OpenTrim, true); });
  connect(&actWaterMark_, &QAction::triggered, this, [this] { RunTool(OpenWaterMark, true); });
  connect(&actCheckAll_, &QAction::triggered, this, [this] { CheckAll(); });
  connect(&actUncheckAll_, &QAction::triggered, this, [this] { UncheckAll(); });
  connect(&actReverseCheck_, &QAction::triggered, this, [this] { ReverseCheck(); });
  connect(&actCheck_, &QAction::triggered, this, [this] { CheckSelected(true); });
  connect(&actUncheck_, &QAction::triggered, this, [this] { CheckSelected(false); });
  connect(&popCrop_, &QAction::triggered, this, [this] { RunTool(OpenCrop, true); });
  connect(&popTrim_, &QAction::triggered, this, [this] { RunTool(OpenTrim, true); });
  connect(&popWaterMark_, &QAction::triggered, this, [this] { RunTool(OpenWaterMark, true); });
  connect(&popFileInfo_, &QAction::triggered, this, [this] { RunTool(OpenFileInfo, false); });
  connect(&popAdd_, &QAction::triggered, this, [this] { Add(); });
  connect(&popRemove_, &QAction::triggered, this, [this] { Remove(); });
  connect(&popClear_, &QAction::triggered, this, [this] { Clear(); });
  connect(&popStart_, &QAction::triggered, this, [this] { Start(); });
  connect(&popFailure_, &QAction::triggered, this, [this] { ShowFailure(); });
  // The entries are re-evaluated each time either menu is about to open, so they always reflect
  // the current selection and run state.
  connect(&mnuEdit_, &QMenu::aboutToShow, this, [this] { UpdateEditEntries(); });
  connect(&popFiles_, &QMenu::aboutToShow, this, [this] { UpdateEditEntries(); });
  connect(&lvFiles_, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& pos) { PopupAt(lvFiles_.viewport()->mapToGlobal(pos)); });
  connect(&lvFiles_, &QTreeWidget::itemDoubleClicked, this, [this] { Play(); });
  connect(&lvFiles_, &TFileList::filesDropped, this, [this](const QStringList& paths) { AddFiles(paths); });

  connect(&actPreference_, &QAction::triggered, this, [this] {
    if (OpenPreferences) OpenPreferences();
  });
  connect(&mnuTools_, &QMenu::aboutToShow, this, [this] { actPreference_.setEnabled(bool(OpenPreferences)); });
  connect(&mnuSkin_, &QMenu::aboutToShow, this, [this] { MarkSkinMenu(); });
  connect(&skinGroup_, &QActionGroup::triggered, this, [this](QAction* entry) { ChooseSkin(entry->data().toInt()); });
  // An empty address or a missing Desktop.OpenUrl does nothing; a failed open is logged.
  auto open = [this](const std::string& url) {
    if (!url.empty() && Desktop.OpenUrl && !Desktop.OpenUrl(QString::fromStdString(url)))
      AddLog(QString::fromStdString("Cannot open " + url));
  };
  connect(&actHelp_, &QAction::triggered, this, [this, open] { open(global_->HelpUrl()); });
  connect(&actWebSite_, &QAction::triggered, this, [this, open] { open(global_->WebSiteUrl()); });
  connect(&actSupport_, &QAction::triggered, this, [this, open] { open(global_->SupportUrl()); });
  connect(&mnuHelp_, &QMenu::aboutToShow, this, [this] { ShowHelpEntries(); });
  // This is also called once now, so the entries are right before the Help menu first opens.
  ShowHelpEntries();
  connect(&actAbout_, &QAction::triggered, this, [this] { ShowAbout(); });

  // Every change to the field is saved; showEvent blocks this signal while it fills in the stored
  // folder.
  connect(&edtOutPutDir_, &QLineEdit::textChanged, this,
          [this](const QString& text) { settings_.SetOutPutDir(text.toStdString()); });
  connect(&btnBrows_, &QPushButton::clicked, this, [this] { BrowseOutputFolder(); });
  connect(&btnOpen_, &QPushButton::clicked, this, [this] { OpenOutputFolder(); });

  connect(&btnPlay_, &QPushButton::clicked, this, [this] { Play(); });
  connect(&btnPause_, &QPushButton::clicked, this, [this] { PausePreview(); });
  connect(&btnStop_, &QPushButton::clicked, this, [this] { StopPreview(); });
  connect(&btnCapture_, &QPushButton::clicked, this, [this] { CaptureImage(); });
  connect(&trcPosition_, &TPreviewSlider::leftButtonReleased, this, [this] { SeekToSlider(); });
  // The volume reaches the player live while dragging, but is stored only when the slider is
  // released.
  connect(&trcVolume_, &QSlider::valueChanged, this, [this](int value) {
    if (player_) player_->SetAudioVolume(value);
  });
  connect(&trcVolume_, &QSlider::sliderReleased, this, [this] { settings_.SetVolume(trcVolume_.value()); });
  // clicked is not emitted by setChecked, so restoring the stored state in showEvent does not
  // write the setting again.
  connect(&ckMute_, &QCheckBox::clicked, this, [this](bool checked) {
    if (player_) player_->SetMute(checked);
    settings_.SetMute(checked);
  });
}

void TfrmMain::UpdateEditEntries() {
  // rowChosen needs a non-empty list with a selected row.
  const bool rowChosen = lvFiles_.Count() > 0 && lvFiles_.SelectedRow() >= 0;
  actWaterMark_.setVisible(true);
  popWaterMark_.setVisible(true);
  actCrop_.setEnabled(rowChosen && OpenCrop);
  actTrim_.setEnabled(rowChosen && OpenTrim);
  actWaterMark_.setEnabled(rowChosen && OpenWaterMark);
  for (QAction* a : {&actCheckAll_, &actUncheckAll_, &actReverseCheck_, &actCheck_, &actUncheck_})
    a->setEnabled(rowChosen);
  popCrop_.setEnabled(rowChosen && OpenCrop);
  popTrim_.setEnabled(rowChosen && OpenTrim);
  popWaterMark_.setEnabled(rowChosen && OpenWaterMark);
  popFileInfo_.setEnabled(rowChosen && OpenFileInfo);
  // While a conversion runs, the list-changing entries are disabled.
  popRemove_.setEnabled(rowChosen && !converting_);
  popClear_.setEnabled(rowChosen && !converting_);
  popStart_.setEnabled(rowChosen && !converting_);
  popAdd_.setEnabled(!converting_);
  // The failure entry appears only for a failed row that has a recorded message.
  popFailure_.setVisible(rowChosen && lvFiles_.State(lvFiles_.SelectedRow()) == TRowState::rsFailed &&
                         !lvFiles_.Failure(lvFiles_.SelectedRow()).isEmpty());
}

void TfrmMain::ShowFailure() {
  const int row = lvFiles_.SelectedRow();
  // The guard repeats the menu's condition, so the method also returns quietly when called with no
  // selection or no message.
  if (row < 0 || lvFiles_.Failure(row).isEmpty()) return;
  prompt_->Warning("Failed", (lvFiles_.Caption(row) + "\n\n" + lvFiles_.Failure(row)).toStdString());
}

void TfrmMain::PopupAt(const QPoint& globalPos) { popFiles_.popup(globalPos); }

void TfrmMain::RunTool(const std::function<void(int)>& tool, bool stopPreview) {
  const int row = lvFiles_.SelectedRow();
  // An empty tool or no selected row does nothing, and the preview is left running.
  if (!tool || row < 0) return;
  if (stopPreview) StopPreview();
  tool(row);
  SaveKeptList();  // trims, crops and decorations change no cell of the row
}

void TfrmMain::MarkSkinMenu() {
  // The theme in use is marked (the stored index, 0 when none is stored).
  const int current = CurrentTheme();
  for (QAction* entry : skinGroup_.actions()) entry->setChecked(entry->data().toInt() == current);
}

void TfrmMain::ChooseSkin(int index) {
  // An invalid index or the current theme only re-marks the menu, which puts the check back on the
  // theme in use.
  if (index < 0 || index >= kThemeCount || index == CurrentTheme()) {
    MarkSkinMenu();
    return;
  }
  const bool wasVisible = isVisible();
  // The window is hidden while the theme is applied and shown again only if it was visible before.
  hide();
  ApplyTheme(index);
  MarkSkinMenu();
  if (wasVisible) show();
  // The index is stored only after the theme has been applied.
  settings_.SetSkinIndex(index);
}

void TfrmMain::ShowHelpEntries() {
  // Only the addresses there are: no manual, no project page, no entry.
  actHelp_.setVisible(!global_->HelpUrl().empty());
  actWebSite_.setVisible(!global_->WebSiteUrl().empty());
  actSupport_.setVisible(!global_->SupportUrl().empty());
}

void TfrmMain::ShowAbout() {
  // The about box runs modally and is destroyed when exec returns.
  TfrmAbout about(*global_, this);
  about.exec();
}

void TfrmMain::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  // Everything below runs only on the first show.
  if (shownOnce_) return;
  shownOnce_ = true;
  // The version text is read at first show and appended to the title.
  global_->SetVersionText(global_->GetFileVersionText());
  setWindowTitle(QString::fromStdString(global_->AppTitle() + global_->VersionText()));
  lvFiles_.ResetColumns();
  {
    const QSignalBlocker quiet(edtOutPutDir_);  // showing the stored folder is not an edit
    edtOutPutDir_.setText(QString::fromStdString(settings_.OutPutDir()));
  }
  if (LoadProfiles) LoadProfiles();
  // The profile's choices decide how wide the option boxes are.
  resize(size().expandedTo(minimumSizeHint()));
  // The window is centred on the available area of its screen.
  if (const QScreen* screen = this->screen()) move(screen->availableGeometry().center() - rect().center());
  ResetPreviewControls();
  paused_ = false;
  stopped_ = true;
  playAfterAdd_ = false;
  duration_ = 0;
  // setValue emits valueChanged only when the value differs, so the volume and mute state are also
  // pushed to the player directly.
  const int volume = settings_.Volume();
  trcVolume_.setValue(volume);
  ckMute_.setChecked(settings_.Mute());
  if (player_) {
    player_->SetAudioVolume(volume);
    player_->SetMute(ckMute_.isChecked());
  }
}

void TfrmMain::closeEvent(QCloseEvent* event) {
  // During a run the user is asked first, once, as the progress window asks
  // (not when a signal closes it).
  if (converting_ && askBeforeClosing_ && !ConfirmStop()) {
    event->ignore();
    return;
  }
  if (addBatch_) addBatch_->Cancel();  // files still being looked at are not added
  if (SaveProfileListState) SaveProfileListState();
  // Only these three callbacks are cleared before stopping; OnPreviewBitmap stays set until the
  // destructor.
  converter_.OnCustomHook = nullptr;
  converter_.OnProgress = nullptr;
  converter_.OnTerminate = nullptr;
  cancelled_ = true;
  NoteStopStarts();
  converter_.StopTasks(true);
  // Rows the stop cut short: their parts kept or left nothing as chosen, rows
  // not reached as they were; none is being written any more.
  for (int task = 0; task < int(taskRows_.size()); ++task) {
    const int row = RowOfTask(task);
    if (row < 0 || !lvFiles_.Row(row)->Writing) continue;
    lvFiles_.Row(row)->Writing = false;
    lvFiles_.Row(row)->Claim = {};
    // taskEnded_ may be shorter than taskRows_, so the index is checked before it is read.
    if (size_t(task) < taskEnded_.size() && taskEnded_[size_t(task)]) continue;
    FinishStoppedTask(task);
  }
  // A second pass clears the Writing flag and claim on every row, including rows with no task.
  for (int i = 0; i < lvFiles_.Count(); ++i) {
    lvFiles_.Row(i)->Writing = false;
    lvFiles_.Row(i)->Claim = {};
  }
  // The kept list is saved after the rows are reset, so no row is stored as still being written.
  SaveKeptList();
  if (frmProgress_) {
    frmProgress_->OnClose = nullptr;
    frmProgress_->ConfirmClose = nullptr;  // asked already, or not to be asked
    frmProgress_->close();
  }
  StopPreview();
  // The last preview frame is released.
  previewBitmap_ = QImage();
  taskRows_.clear();
  event->accept();
}

}  // namespace tavo
