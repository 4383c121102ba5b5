/*
 * Builds a helper object, owned by one main window, that holds the profile field, the option
 * panel, the track choices, the settings editor and the conversion decorations. It lays the first
 * three into the window's host widgets and wires them together. A new profile in the field reloads
 * the panel and the track choices with the same format code, and a new selection in the file list
 * points the track choices at that row's source. AttachMainWindowParts then fills the window's
 * callback members with lambdas that call into this object or open dialogs. The window reaches all
 * of these through those callbacks alone.
 */
#include "app/main_window_parts.h"

#include <QHBoxLayout>
#include <QMenu>
#include <QWidgetAction>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/directory_chooser.h"
#include "app/file_info_window.h"
#include "app/main_window.h"
#include "app/option_panel.h"
#include "app/track_choices.h"
#include "app/preference_window.h"
#include "app/profile_field.h"
#include "app/settings_window.h"
#include "decorate/conversion_decorations.h"
#include "tools/tool_windows.h"

namespace tavo {
namespace {

// Owned by the main window as a child object, so it is destroyed after the
// window's own members, the conversion component among them: no running task
// can reach the decorations after they are gone.
class TMainWindowParts : public QObject {
 public:
  // The window is the QObject parent, so Qt deletes this object along with the window. The
  // reference is kept for calls back into the window.
  explicit TMainWindowParts(TfrmMain& window) : QObject(&window), window_(window) {}

  TfrmMain& window_;
  // Set by PlaceProfileField. The widgets themselves are parented to the window's hosts or to the
  // tracks menu, not to this object.
  QPointer<TProfileField> field;
  QPointer<TOptionPanel> panel;
  QPointer<TTrackChoices> tracks;
  QPointer<TfrmSettings> settings;  // made at first use and kept
  TConversionDecorations decorations;

  // The field reloads its list first, so CurrentFormatCode reads the reloaded selection, and the
  // panel and the track choices then load that same code.
  void ReloadProfiles() {
    field->Load();
    panel->LoadProfile(field->CurrentFormatCode());
    tracks->LoadProfile(field->CurrentFormatCode());
  }

  // The editor is built once, with the window as its parent. Because it is kept, the confirm
  // connection is made only once, and one confirmation triggers one reload.
  void OpenSettingsEditor() {
    if (!settings) {
      settings = new TfrmSettings(window_.GlobalObject(), &window_);
      connect(settings, &TfrmSettings::settingsConfirmed, this, [this] { ReloadProfiles(); });
    }
    settings->exec();
  }

  // A negative row means no row is selected, and then nothing happens. The tool gets the row's
  // record by reference and may change it; the row is redrawn only when the tool returns true.
  void RunTool(int row, bool (*execute)(TGlobalObject&, TlvFilesRecord&, QWidget*)) {
    if (row < 0) return;
    if (execute(window_.GlobalObject(), window_.RowRecord(row), &window_)) window_.RefreshRow(row);
  }
};

void PlaceProfileField(TMainWindowParts& parts, TfrmMain& window) {
  // Zero margins let the field line up with the host's edges. Stretch factor 1 below gives the
  // field all spare width, so the buttons keep their own size.
  auto* layout = new QHBoxLayout(&window.ProfileHost());
  layout->setContentsMargins(0, 0, 0, 0);
  parts.field = new TProfileField(window.GlobalObject(), &window.ProfileHost());
  layout->addWidget(parts.field, 1);
  parts.panel = new TOptionPanel(window.GlobalObject(), &window.OptionsHost());
  // The panel's Default button, when it has one, is moved into this row, beside the field.
  if (QPushButton* button = parts.panel->DefaultButton()) layout->addWidget(button);
  // "Tracks": the subtitle and sound track choices, in a pop-up beside
  // "Default", so that the option groups keep their room.
  auto* tracksButton = new QPushButton("Tracks", &window.ProfileHost());
  tracksButton->setObjectName("btnTracks");
  auto* tracksMenu = new QMenu(tracksButton);
  auto* tracksAction = new QWidgetAction(tracksMenu);
  // Wrapped in a QWidgetAction, the whole track widget becomes the menu's content. The menu pops
  // up from the button.
  parts.tracks = new TTrackChoices(window.GlobalObject(), tracksMenu);
  tracksAction->setDefaultWidget(parts.tracks);
  tracksMenu->addAction(tracksAction);
  tracksButton->setMenu(tracksMenu);
  layout->addWidget(tracksButton);
  auto* options = new QVBoxLayout(&window.OptionsHost());
  options->setContentsMargins(0, 0, 0, 0);
  options->addWidget(parts.panel);
  // The panel is the context object, so the connection ends if the panel is destroyed.
  QObject::connect(parts.field, &TProfileField::profileChanged, parts.panel,
                   [panel = parts.panel, tracks = parts.tracks](int code) {
                     panel->LoadProfile(code);
                     tracks->LoadProfile(code);
                   });
  // The sound tracks listed are the selected file's.
  QObject::connect(&window.FileList(), &QTreeWidget::itemSelectionChanged, parts.tracks, [&window, tracks = parts.tracks] {
    const int row = window.SelectedRow();
    tracks->SetSource(row >= 0 ? window.RowRecord(row).SourceFile : std::string());
  });
}

}  // namespace

void AttachMainWindowParts(TfrmMain& window) {
  // The lambdas below capture this raw pointer. The object lives as long as the window, which is
  // its parent.
  auto* parts = new TMainWindowParts(window);
  PlaceProfileField(*parts, window);

  window.LoadProfiles = [parts] { parts->ReloadProfiles(); };
  window.SaveProfileListState = [parts] { parts->field->SaveState(); };
  // Start calls this and stops before queueing anything when it returns false.
  window.ValidateOptions = [parts] { return parts->panel->ValidateFrameSize(); };
  window.OpenSettingsEditor = [parts] { parts->OpenSettingsEditor(); };

  window.ClearDecorations = [parts] { parts->decorations.Clear(); };
  // Receives the task index together with the row's copy that Start built the job from.
  window.QueueDecorations = [parts](int task, const TlvFilesRecord& row) { parts->decorations.Add(task, row); };
  // The handler's error must reach the engine, which logs it once for the job.
  window.DecorateFrame = [parts](PHookInfo info) { parts->decorations.HandleCustomHook(info); };
  // A non-empty result is the reason the row cannot be converted. Start marks such rows failed.
  window.DecorationsProblem = [](const TlvFilesRecord& row) { return DecorationsProblem(row); };

  // The dialogs are local, so each opening builds a fresh one and destroys it on return.
  window.OpenPreferences = [&window] {
    TfrmPreference preferences(window.GlobalObject(), &window);
    preferences.exec();
  };
  window.ChooseDirectory = [&window](const QString& current) {
    TfmDirectory chooser(window.GlobalObject(), &window);
    chooser.SelectFolder(current);
    chooser.exec();
    // The directory is read whether or not the dialog was accepted. BrowseOutputFolder ignores an
    // empty or unchanged result.
    return chooser.Directory();
  };
  window.OpenFileInfo = [&window](int row) {
    if (row < 0) return;
    TfrmFileInfo info(window.GlobalObject(), QString::fromStdString(window.RowRecord(row).SourceFile), &window);
    info.exec();
  };
  window.OpenTrim = [parts](int row) {
    // A captureless lambda converts to the function pointer that RunTool takes. Crop and watermark
    // pass their functions directly.
    parts->RunTool(row, [](TGlobalObject& g, TlvFilesRecord& r, QWidget* p) { return ExecuteTrim(g, r, p); });
  };
  window.OpenCrop = [parts](int row) { parts->RunTool(row, ExecuteCrop); };
  window.OpenWaterMark = [parts](int row) { parts->RunTool(row, ExecuteWaterMark); };
}

}  // namespace tavo
