#pragma once
// Snapshot pictures: the full-size and the preview-size picture written as BMP
// and JPEG files in the snapshot folder, as the settings ask.
#include <QImage>
#include <string>

#include "media/frame_bitmap.h"
#include "media/prompt.h"
#include "profiles/settings_file.h"

namespace tavo {

inline constexpr char kSnapshotFullBmp[] = "Snapshot_full.bmp";
inline constexpr char kSnapshotSmallBmp[] = "Snapshot_small.bmp";
inline constexpr char kSnapshotFullJpg[] = "Snapshot_full.jpg";
inline constexpr char kSnapshotSmallJpg[] = "Snapshot_small.jpg";

// The snapshot folder of the settings, created when missing; when it cannot be
// made, the user is warned and the default folder is used (and stored).
// With a trailing '/'.
std::string SnapshotDirectory(TSettingsFile& settings, IPrompt& prompt);

// Writes the files the settings ask for, overwriting earlier ones; returns the
// folder. An empty full picture writes nothing and returns "".
std::string SaveSnapshots(const QImage& full, const QImage& small, TSettingsFile& settings, IPrompt& prompt);

// A deep copy of a frame bitmap (24-bit BGR rows).
QImage BitmapToImage(const FrameBitmap& bitmap);

}  // namespace tavo
