#pragma once
// Geometry of the crop window: fitting the picture into the preview, and the
// preview crop turned into source pixels.
#include <QRect>
#include <QString>
#include <string>

#include "profiles/file_record.h"

namespace tavo {

// The part of dest a picture of sourceWidth x sourceHeight fills when stretched
// to fit with its aspect kept (centred, margins rounded).
QRect FitRect(int sourceWidth, int sourceHeight, const QRect& dest);

// Crop as the four spin edits hold it, in preview pixels.
struct TViewCrop {
  int Up = 0, Down = 0, Left = 0, Right = 0;
};

// Stores the preview crop and its source-pixel counterpart (scaled by
// source / fitted size, rounded half to even, then made even) into the row.
void StoreCrop(const TViewCrop& view, int sourceWidth, int sourceHeight, int fullWidth, int fullHeight,
               TlvFilesRecord& row);

// Zoom list entry of a stored zoom mode (-1: none of the two entries), and back
// ("" for no entry: the stored mode stays).
int ZoomEntryOfMode(const std::string& mode);
std::string ZoomModeOfEntry(int entry);

}  // namespace tavo
