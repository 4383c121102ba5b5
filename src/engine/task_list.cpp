// The tasks of the task component and their list.
#include <stdexcept>
#include <string>

#include "engine/task_component.h"

namespace tavo {
namespace {

// Shared bound for the probe, input and output slots: an index is usable only when it lies within
// the kMaxFiles entries of those arrays, so -1 or kMaxFiles gives null.
bool InTable(int index) { return index >= 0 && index < kMaxFiles; }

}  // namespace

TFFmpegTask::~TFFmpegTask() {
  // The run may still be in its last steps: let it finish before the probes
  // and records go.
  Stop(true);
}

TAVProbe* TFFmpegTask::Probe(int input) {
  if (!InTable(input)) return nullptr;
  auto& probe = probes_[size_t(input)];
  // The probe is made once, on first request; later calls for the same input return that same
  // probe.
  if (!probe) probe = std::make_unique<TAVProbe>();
  return probe.get();
}

TAVProbe* TFFmpegTask::AVProbes(int input) const { return InTable(input) ? probes_[size_t(input)].get() : nullptr; }

const TInputOptions* TFFmpegTask::InputOptions(int input) const {
  // Null both for an index outside the table and for a slot no record was stored in.
  if (!InTable(input) || !inputOptions_[size_t(input)]) return nullptr;
  return &*inputOptions_[size_t(input)];
}

const TOutputOptions* TFFmpegTask::OutputOptions(int output) const {
  if (!InTable(output) || !outputOptions_[size_t(output)]) return nullptr;
  return &*outputOptions_[size_t(output)];
}

int TFFmpegList::Add(std::unique_ptr<TFFmpegTask> task) {
  items_.push_back(std::move(task));
  return int(items_.size()) - 1;
}

void TFFmpegList::Delete(int index) {
  // Item throws std::out_of_range before the erase, so a bad index leaves the list untouched; a
  // good one shifts later tasks down, so the task at 3 becomes 2.
  Item(index);  // checks the index
  items_.erase(items_.begin() + index);
}

void TFFmpegList::Clear() {
  std::vector<std::unique_ptr<TFFmpegTask>> items;
  // Swapping first leaves items_ empty while the task destructors run and wait for their runs to
  // stop.
  items.swap(items_);
  items.clear();  // in list order
}

TFFmpegTask& TFFmpegList::Item(int index) {
  if (index < 0 || index >= Count()) throw std::out_of_range("List index out of bounds (" + std::to_string(index) + ")");
  return *items_[size_t(index)];
}

const TFFmpegTask& TFFmpegList::Item(int index) const { return const_cast<TFFmpegList*>(this)->Item(index); }

int TFFmpegList::IndexOf(const TCustomFFmpeg* task) const {
  // Matches by pointer identity; a task not in this list gives -1.
  for (size_t i = 0; i < items_.size(); ++i)
    if (items_[i].get() == task) return int(i);
  return -1;
}

void TFFmpegList::PauseAll() {
  for (auto& t : items_) t->Pause();
}

void TFFmpegList::ResumeAll() {
  for (auto& t : items_) t->Resume();
}

void TFFmpegList::SetPreview(bool on) {
  // Only the preview window bit is set or cleared; every other flag bit keeps its value.
  for (auto& t : items_) t->SetPreviewFlags(on ? t->PreviewFlags() | kPreviewWindow : t->PreviewFlags() & ~kPreviewWindow);
}

void TFFmpegList::SetPreviewBitmap(bool on) {
  // Only the preview event bit changes, as in SetPreview.
  for (auto& t : items_) t->SetPreviewFlags(on ? t->PreviewFlags() | kPreviewEvent : t->PreviewFlags() & ~kPreviewEvent);
}

}  // namespace tavo
