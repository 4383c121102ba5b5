#pragma once
// What the tool window tests share: an application context whose library
// folder falls back to the system's libraries, waits on a playing preview,
// and answering a modal window from a timer.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QImage>
#include <QTest>
#include <QTimer>
#include <functional>
#include <string>

#include "context/global_object.h"
#include "player/player.h"
#include "support/fixtures.h"
#include "support/libraries.h"
#include "support/temp_dir.h"

namespace tavo::test {

inline TGlobalObject ToolGlobal(const TTempDir& dir) {
  TAppLocations at;
  at.ExeDir = dir.Path() + "/";
  at.SettingsFileName = dir / "settings.ini";
  at.FormatFileName = dir / "format.ini";
  at.LibraryDir = dir / "LibAV";  // absent: the system's libraries are used
  return TGlobalObject(at);
}

inline TlvFilesRecord RowOf(const std::string& fixture) {
  TlvFilesRecord row;
  row.SourceFile = Fixture(fixture);
  row.DurationSecs = 2;
  return row;
}

// Silent playback on machines without a sound device.
inline void Quiet(TCustomPlayer& player) { player.SetAudioDriver(adDummy); }

// Waits (running the event loop) until the player has played past pts.
inline bool PlayedPast(TCustomPlayer& player, int64_t pts, int timeoutMs = 10000) {
  return QTest::qWaitFor([&] { return player.CurrentPTS() > pts; }, timeoutMs);
}

// The position of a paused player once the last queued picture has shown.
inline int64_t SettledPTS(TCustomPlayer& player) {
  int64_t last = player.CurrentPTS();
  for (int i = 0; i < 30; ++i) {
    QTest::qWait(100);
    const int64_t now = player.CurrentPTS();
    if (now == last) return now;
    last = now;
  }
  return last;
}

template <typename T>
T* Child(QWidget& window, const char* name) {
  T* child = window.findChild<T*>(name);
  EXPECT_NE(child, nullptr) << name;
  return child;
}

inline void Click(QWidget& window, const char* name) {
  auto* button = window.findChild<QAbstractButton*>(name);
  ASSERT_NE(button, nullptr) << name;
  ASSERT_TRUE(button->isEnabled()) << name;
  QTest::mouseClick(button, Qt::LeftButton);
}

// Runs act on the modal window once it shows (for the Execute* entries).
inline void WhenModalShown(std::function<void(QWidget&)> act) {
  auto* timer = new QTimer(qApp);
  timer->setInterval(50);
  QObject::connect(timer, &QTimer::timeout, [timer, act] {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal || !modal->isVisible()) return;
    timer->stop();
    timer->deleteLater();
    act(*modal);
  });
  timer->start();
}

// A small BMP picture: a red square with a blue border.
inline std::string WriteMarkPicture(const TTempDir& dir, int size = 40) {
  QImage image(size, size, QImage::Format_RGB888);
  image.fill(QColor(0, 0, 255));
  for (int y = 4; y < size - 4; ++y)
    for (int x = 4; x < size - 4; ++x) image.setPixelColor(x, y, QColor(255, 0, 0));
  const std::string path = dir / "mark.bmp";
  image.save(QString::fromStdString(path), "BMP");
  return path;
}

}  // namespace tavo::test
