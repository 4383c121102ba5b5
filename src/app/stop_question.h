#pragma once
// The one question before a run is stopped by the user (Escape, Cancel,
// closing a window): which file is being converted, and whether the part
// converted so far is kept, deleted, or the run goes on.
#include <QStringList>
#include <QWidget>

namespace tavo {

enum class TStopChoice { GoOn, Keep, Delete };

// converting: the files being converted now, each with how far it is
// ("clip.mp4 (16.2 s of 44.6 s)"). Escape, or closing the question, goes on.
TStopChoice AskStopRun(QWidget* parent, const QStringList& converting);

}  // namespace tavo
