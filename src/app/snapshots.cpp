/*
 * Writes snapshot pictures into the snapshot folder named in the settings. SnapshotDirectory
 * settles the folder through UsableDirectory, with a callback that stores any folder it settles on
 * back into the settings. SaveSnapshots turns both pictures into 24-bit RGB and writes up to four
 * files, chosen by the size and format flags. BitmapToImage turns a frame bitmap into a QImage
 * that owns its pixels.
 */
#include "app/snapshots.h"

#include "profiles/output_naming.h"

namespace tavo {

std::string SnapshotDirectory(TSettingsFile& settings, IPrompt& prompt) {
  return UsableDirectory(settings.SnapOutPutDir(), settings.DefaultDir(), prompt,
                         [&](const std::string& dir) { settings.SetSnapOutPutDir(dir); });
}

std::string SaveSnapshots(const QImage& full, const QImage& small, TSettingsFile& settings, IPrompt& prompt) {
  // This check comes before the folder is resolved, so a null picture neither prompts nor creates
  // a folder.
  if (full.isNull()) return {};
  const std::string dir = SnapshotDirectory(settings, prompt);
  const bool wantFull = settings.SnapFullSize(), wantSmall = settings.SnapSmallSize();
  const bool bmp = settings.SnapBmp(), jpg = settings.SnapJpg();
  const int quality = settings.JpgCmp();
  auto path = [&](const char* name) { return QString::fromStdString(dir + name); };
  // Qt writes 24-bit BMP files from RGB888 pictures.
  const QImage full24 = full.convertToFormat(QImage::Format_RGB888);
  // A null small picture stays null. Save skips null images, so the small files are then left
  // unwritten without a warning.
  const QImage small24 = small.isNull() ? QImage() : small.convertToFormat(QImage::Format_RGB888);
  std::string failed;
  auto save = [&](const QImage& image, const char* name, const char* format, int q) {
    // Failures are gathered so that one warning lists every file not written. A quality of -1
    // leaves Qt's default for BMP.
    if (!image.isNull() && !image.save(path(name), format, q)) failed += "\n" + dir + name;
  };
  if (wantFull && bmp) save(full24, kSnapshotFullBmp, "BMP", -1);
  if (wantSmall && bmp) save(small24, kSnapshotSmallBmp, "BMP", -1);
  if (wantFull && jpg) save(full24, kSnapshotFullJpg, "JPG", quality);
  if (wantSmall && jpg) save(small24, kSnapshotSmallJpg, "JPG", quality);
  if (!failed.empty()) prompt.Warning("Warning", "Cannot write the snapshot file:" + failed);
  return dir;
}

QImage BitmapToImage(const FrameBitmap& bitmap) {
  if (bitmap.Width() <= 0 || bitmap.Height() <= 0) return {};
  // The constructor only wraps the bitmap's buffer. copy() makes the image own its pixels, so it
  // outlives the bitmap.
  return QImage(bitmap.Bits(), bitmap.Width(), bitmap.Height(), bitmap.Stride(), QImage::Format_BGR888).copy();
}

}  // namespace tavo
