#pragma once
// The decorations of queued conversion tasks: each task's row is copied when
// the task is queued (its picture read then), and every frame of the task is
// decorated from that copy by the task component's custom hook. Later edits
// of the row do not reach a task already queued.
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "engine/task_component.h"
#include "profiles/file_record.h"
#include "decorate/decoration_renderer.h"

namespace tavo {

// Why the row's decorations cannot be drawn (its picture cannot be read),
// empty when they can: such a row is not converted without them.
std::string DecorationsProblem(const TlvFilesRecord& row);

class TConversionDecorations {
 public:
  // Copies the row's decorations for the task, replacing what the index had;
  // a row without decorations leaves the task undecorated.
  void Add(int taskIndex, const TlvFilesRecord& row);
  void Remove(int taskIndex);
  void Clear();  // with the component's task list, so that indices never meet old rows
  bool Contains(int taskIndex) const;
  // Null when the task has no decorations.
  std::shared_ptr<const TDecorator> Find(int taskIndex) const;

  // The OnCustomHook handler's work: decorates info->Bitmap with the task's
  // copy and sets info->Update; StopHook is left as it came. A task without
  // decorations gets Update false, so its picture stays exactly as decoded.
  // When the task's picture could not be read the frames stay undecorated:
  // on the first frame of the task this throws std::runtime_error with the
  // reason (the engine logs "Error occurs OnCustomHook: " and the reason),
  // later frames only clear Update, so the log has it once per job.
  void HandleCustomHook(PHookInfo info);

 private:
  struct TEntry {
    std::shared_ptr<const TDecorator> Decorator;
    bool Reported = false;  // the picture's error has been raised for this run
  };
  mutable std::mutex lock_;
  std::map<int, TEntry> entries_;
};

}  // namespace tavo
