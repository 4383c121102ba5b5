// The window's start with a long kept list, for bench/kept-list: writes a
// list of ROWS rows beside the settings, then times the window's making
// (reading the list, recovering, listing every row) and prints the seconds.
//   bench-kept-list WORKDIR FORMATFILE ROWS
#include <QApplication>
#include <QElapsedTimer>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>

#include "app/main_window.h"
#include "profiles/kept_list.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: bench-kept-list WORKDIR FORMATFILE ROWS\n");
    return 2;
  }
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  const std::string work = argv[1];
  const int count = std::atoi(argv[3]);
  tavo::TAppLocations where;
  where.ExeDir = work + "/";
  where.SettingsFileName = work + "/settings.ini";
  where.FormatFileName = argv[2];
  {
    std::vector<tavo::TKeptRow> rows(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
      tavo::TKeptRow& row = rows[size_t(i)];
      row.Record.SourceFile = work + "/videos/clip " + std::to_string(i) + ".mp4";
      row.Record.DestFile = work + "/out/clip " + std::to_string(i) + "_(new).mp4";
      row.Record.DurationSecs = 60 + i % 100;
      row.Record.TrimStart = (i % 7) * 1000000;
      row.State = i % 3 ? tavo::TRowState::rsDone : tavo::TRowState::rsNone;
      row.Checked = i % 5 != 0;
      // A run cut short while it wrote some of them.
      if (i % 1000 == 0) {
        row.Writing = true;
        row.WritingSince = 1700000000;
        row.Claim = {row.Record.DestFile + ".partial", 1, uint64_t(i + 1), 0};
      }
    }
    tavo::TIniFile file(tavo::KeptListFileName(where.SettingsFileName));
    if (!tavo::WriteKeptList(file, rows)) {
      std::fprintf(stderr, "bench-kept-list: %s\n", file.LastErrMsg().c_str());
      return 1;
    }
  }
  // Wall time, and the processor time of this process (what a machine busy
  // with other work does not stretch).
  auto cpu = [] {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + t.tv_nsec / 1e9;
  };
  const double cpuStart = cpu();
  QElapsedTimer timer;
  timer.start();
  int listed = 0;
  {
    tavo::TfrmMain window(std::make_unique<tavo::TGlobalObject>(where), nullptr);
    QApplication::processEvents();
    listed = window.FileList().Count();
    std::printf("%d rows: %.2f s (processor %.2f s)\n", listed, timer.elapsed() / 1000.0, cpu() - cpuStart);
  }
  return listed == count ? 0 : 1;
}
