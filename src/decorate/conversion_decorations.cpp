/*
 * Keeps one shared decorator per task index, built from the row when the task is queued, with a
 * single mutex guarding the map. Add builds the decorator before taking the lock. HandleCustomHook
 * copies the shared pointer under the lock and draws only after releasing it, so a Remove or Clear
 * during a frame does not free the decorator in use.
 */
#include "decorate/conversion_decorations.h"

#include <stdexcept>

#include "decorate/mark_image.h"

namespace tavo {

std::string DecorationsProblem(const TlvFilesRecord& row) {
  if (row.MarkImageFile.empty()) return {};
  std::string error;
  // Only the error text matters here; the picture that was read is dropped.
  ReadMarkImage(row.MarkImageFile, error);
  return error.empty() ? std::string() : "The watermark picture cannot be used: " + error;
}

void TConversionDecorations::Add(int taskIndex, const TlvFilesRecord& row) {
  std::shared_ptr<const TDecorator> decorator;
  if (row.HasDecorations()) decorator = std::make_shared<const TDecorator>(row);  // reads the picture: not under the lock
  std::lock_guard lock(lock_);
  if (decorator)
    entries_[taskIndex] = TEntry{std::move(decorator), false};
  else
    entries_.erase(taskIndex);
}

void TConversionDecorations::Remove(int taskIndex) {
  std::lock_guard lock(lock_);
  entries_.erase(taskIndex);
}

void TConversionDecorations::Clear() {
  std::lock_guard lock(lock_);
  entries_.clear();
}

bool TConversionDecorations::Contains(int taskIndex) const {
  std::lock_guard lock(lock_);
  return entries_.count(taskIndex) != 0;
}

std::shared_ptr<const TDecorator> TConversionDecorations::Find(int taskIndex) const {
  std::lock_guard lock(lock_);
  const auto it = entries_.find(taskIndex);
  return it == entries_.end() ? nullptr : it->second.Decorator;
}

void TConversionDecorations::HandleCustomHook(PHookInfo info) {
  if (!info || !info->Bitmap) return;
  std::shared_ptr<const TDecorator> decorator;
  bool raise = false;
  {
    std::lock_guard lock(lock_);
    const auto it = entries_.find(info->TaskIndex);
    if (it != entries_.end()) {
      decorator = it->second.Decorator;
      if (!decorator->PictureError().empty()) {
        // A task's first picture starts a new run of it.
        if (info->FrameNumber <= 1) it->second.Reported = false;
        raise = !it->second.Reported;
        it->second.Reported = true;
      }
    }
  }
  // A missing entry leaves decorator null, but raise is only set when an entry was found, so the
  // dereference in the throw is reached only with a decorator.
  if (!decorator || !decorator->PictureError().empty()) {
    info->Update = false;
    if (raise) throw std::runtime_error(decorator->PictureError());
    return;
  }
  // This draws outside lock_; Decorate takes the frame's own lock instead.
  decorator->Decorate(*info->Bitmap, TCropFrameKind::None);
  info->Update = true;
}

}  // namespace tavo
