#pragma once
// Draws a row's decorations (colour adjustment, exposure, text, picture) into
// frame bitmaps, for conversions and for the tool windows' previews.

#include <QColor>
#include <QFont>
#include <QImage>
#include <string>

#include "media/frame_bitmap.h"
#include "profiles/file_record.h"

namespace tavo {

// none: conversion; edge: trim and crop previews; inset: watermark preview.
enum class TCropFrameKind { None, Edge, Inset };

void AdjustColors(FrameBitmap& frame, int brightness, int contrast, int saturation);
void AdjustExposure(FrameBitmap& frame, double exposure);
void DrawMarkText(FrameBitmap& frame, const std::string& text, const TMarkFont& font, int x, int y);
// picture: 24-bit (QImage::Format_BGR888) or with transparency
// (QImage::Format_ARGB32, each pixel weighted by its opacity); style 1 weighted
// blend, else multiply.
void BlendMarkImage(FrameBitmap& frame, const QImage& picture, int x, int y, int style, int alpha);
void DrawCropFrame(FrameBitmap& frame, const TlvFilesRecord& crop, TCropFrameKind kind);

// The Qt font of a mark font (points at 96 dots per inch) and the colour of
// its 0xBBGGRR value, as the text is drawn.
QFont MarkQFont(const TMarkFont& font);
QColor MarkColour(uint32_t color);

// A snapshot of one row's decoration values with its picture read once.
// Build one per job (or again when a preview's values change); Decorate may
// then run on any one thread per frame.
class TDecorator {
 public:
  explicit TDecorator(const TlvFilesRecord& values);
  const TlvFilesRecord& Values() const { return values_; }
  // Empty when no picture is named or it could not be read (see PictureError).
  const QImage& Picture() const { return picture_; }
  const std::string& PictureError() const { return pictureError_; }
  // Locks the frame's drawing surface for the whole decoration (the lock is
  // recursive: hook handlers, called with it held, may call this). When the
  // named picture could not be read it draws nothing and throws
  // std::runtime_error with PictureError(), the frame staying as it was.
  void Decorate(FrameBitmap& frame, TCropFrameKind kind) const;

 private:
  TlvFilesRecord values_;
  QImage picture_;
  std::string pictureError_;
};

// One-off decoration (reads the picture on every call).
void DecorateFrame(FrameBitmap& frame, const TlvFilesRecord& values, TCropFrameKind kind);

}  // namespace tavo
