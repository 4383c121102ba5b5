#pragma once
// A main window over a temporary settings file, the shipped format file and a
// player stand-in, with the desktop's requests recorded.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QTest>
#include <memory>
#include <string>
#include <vector>

#include "app/main_window.h"
#include "app/main_window_parts.h"
#include "app/preview_player.h"
#include "support/fixtures.h"
#include "support/libraries.h"
#include "support/prompt_recorder.h"
#include "support/temp_dir.h"

// Plays nothing; shows a fixed picture and remembers what it was asked.
class TFakePlayer : public tavo::IPreviewPlayer {
 public:
  bool LibrariesLoaded() const override { return true; }
  bool LoadLibraries(const std::string&) override { return true; }
  std::string LastErrMsg() const override { return {}; }
  bool Open(const std::string& fileName, QWidget*) override {
    Opened.push_back(fileName);
    return true;
  }
  void Pause() override { ++Pauses; }
  void Resume() override { ++Resumes; }
  void Stop() override { ++Stops; }
  void Seek(uint8_t, int64_t position) override { Seeks.push_back(position); }
  QImage CurrentFrame() override { return Frame; }
  void SetMute(bool mute) override { Muted = mute; }
  void SetAudioVolume(int volume) override { Volume = volume; }

  QImage Frame;
  std::vector<std::string> Opened;
  std::vector<int64_t> Seeks;
  int Pauses = 0, Resumes = 0, Stops = 0, Volume = -1;
  bool Muted = false;
};

struct TDesktopRecord {
  std::vector<QString> Folders;
  std::vector<QString> Urls;
  int PowerOffs = 0;
  std::vector<QString> Notes;  // desktop notifications, "title: text"
};

class TMainWindowTest : public testing::Test {
 protected:
  void SetUp() override { REQUIRE_LIBRARIES(); }
  void TearDown() override { window_.reset(); }

  std::string SettingsPath() const { return work_ + "/settings.ini"; }
  std::string OutputDir() const { return work_ + "/out"; }
  std::string SnapshotDir() const { return work_ + "/snap"; }

  // Output and snapshot folders inside the test's folder.
  void UseTestFolders() {
    tavo::TSettingsFile settings(SettingsPath());
    settings.SetOutPutDir(OutputDir());
    settings.SetSnapOutPutDir(SnapshotDir());
  }

  // realPlayer: the preview plays with the program's own player.
  tavo::TfrmMain& MakeWindow(bool show = true, bool realPlayer = false) {
    tavo::TAppLocations where;
    where.ExeDir = work_ + "/";
    where.SettingsFileName = SettingsPath();
    where.FormatFileName = formatFile_;
    where.LibraryDir = "";
    std::unique_ptr<tavo::IPreviewPlayer> player;
    if (realPlayer) {
      player = tavo::MakePlayerPreview();
      player_ = nullptr;
    } else {
      auto fake = std::make_unique<TFakePlayer>();
      player_ = fake.get();
      player = std::move(fake);
    }
    window_ = std::make_unique<tavo::TfrmMain>(std::make_unique<tavo::TGlobalObject>(where), std::move(player));
    auto prompt = std::make_unique<TPromptRecorder>();
    prompt_ = prompt.get();
    window_->SetPrompt(std::move(prompt));
    window_->Desktop.OpenFolder = [this](const QString& f) {
      desktop_.Folders.push_back(f);
      return true;
    };
    window_->Desktop.OpenUrl = [this](const QString& u) {
      desktop_.Urls.push_back(u);
      return true;
    };
    window_->Desktop.PowerOff = [this] {
      ++desktop_.PowerOffs;
      return true;
    };
    window_->Desktop.Notify = [this](const QString& title, const QString& text) {
      desktop_.Notes.push_back(title + ": " + text);
      return true;
    };
    window_->Attended = [this] { return attended_; };
    if (show) {
      window_->show();
      EXPECT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
    }
    return *window_;
  }

  // The window with its profile field, option panel, tools and decorations, shown.
  tavo::TfrmMain& MakeAssembledWindow() {
    auto& w = MakeWindow(false);
    tavo::AttachMainWindowParts(w);
    w.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&w));
    return w;
  }

  template <typename T>
  T* Find(const char* name) {
    T* found = window_->findChild<T*>(name);
    EXPECT_NE(found, nullptr) << name;
    return found;
  }

  // Waits (serving events) until the run has ended.
  bool WaitForRunEnd(int timeoutMs = 90000) {
    return QTest::qWaitFor([&] { return !window_->Converting(); }, timeoutMs);
  }

  TTempDir dir_;
  std::string work_ = dir_.Path();  // where settings, outputs and snapshots go
  bool attended_ = true;            // the user is at one of the program's windows
  std::string formatFile_ = BuildDir() + "/src/nuvramp4format.ini";
  std::unique_ptr<tavo::TfrmMain> window_;
  TFakePlayer* player_ = nullptr;
  TPromptRecorder* prompt_ = nullptr;
  TDesktopRecord desktop_;
};
