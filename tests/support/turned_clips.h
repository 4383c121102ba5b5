#pragma once
// Clips as phones record them: pictures stored landscape, with a display
// matrix on the video stream that turns (and maybe mirrors) them for display.
// The ffmpeg CLI here cannot write such a matrix when it encodes, so a clip
// of its making is remuxed through the libraries with the matrix set. And
// where a marker is found in a picture, to tell which way up it is.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "media/ffapi.h"
#include "media/ff_ptr.h"
#include "media/frame_bitmap.h"
#include "support/ffprobe.h"
#include "support/side_data_remux.h"

namespace tavo::test {

// The stored clip: 192x108, grey, a red 24x24 square in its top-left corner,
// 0.6 s at 25 frames per second with a 440 Hz tone.
constexpr int kTurnBaseWidth = 192, kTurnBaseHeight = 108, kTurnMarker = 24;

inline void MakeTurnBase(const std::string& path) {
  int status = -1;
  const std::string out = RunCommand(
      "ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i 'color=c=gray:s=192x108:r=25,"
      "drawbox=x=0:y=0:w=24:h=24:c=red:t=fill' -f lavfi -i sine=frequency=440:sample_rate=44100 -t 0.6 "
      "-c:v libx264 -preset ultrafast -pix_fmt yuv420p -g 5 -c:a aac -ac 2 " + ShellQuote(path) + " 2>&1",
      &status);
  ASSERT_EQ(status, 0) << out;
}

// A turn as a phone's file states it: the matrix of a clockwise rotation by
// Degrees, then mirrored left to right when Mirror is set.
struct TTurnTag {
  const char* Name;
  double Degrees;
  bool Mirror;
};

inline std::array<int32_t, 9> TurnMatrix(const TTurnTag& tag) {
  std::array<int32_t, 9> m{};
  ff::av_display_rotation_set(m.data(), tag.Degrees);
  if (tag.Mirror) ff::av_display_matrix_flip(m.data(), 1, 0);
  return m;
}

// Copies source's streams into dest, the video stream carrying the matrix.
inline void MakeTurnedClip(const std::string& source, const std::string& dest, const std::array<int32_t, 9>& matrix) {
  TSideData sd{AV_PKT_DATA_DISPLAYMATRIX, std::vector<uint8_t>(sizeof matrix)};
  std::memcpy(sd.Bytes.data(), matrix.data(), sizeof matrix);
  RemuxWithSideData(source, dest, {sd});
}

// The display matrix of a file's first video stream (all zero without one).
inline std::array<int32_t, 9> StoredMatrix(const std::string& file) {
  std::array<int32_t, 9> m{};
  AVFormatContext* in = nullptr;
  if (ff::avformat_open_input(&in, file.c_str(), nullptr, nullptr) < 0) return m;
  if (ff::avformat_find_stream_info(in, nullptr) >= 0) {
    for (unsigned i = 0; i < in->nb_streams; ++i) {
      const AVStream* st = in->streams[i];
      if (st->codecpar->codec_type != AVMEDIA_TYPE_VIDEO) continue;
      for (int k = 0; k < st->nb_side_data; ++k)
        if (st->side_data[k].type == AV_PKT_DATA_DISPLAYMATRIX && st->side_data[k].size >= sizeof m)
          std::memcpy(m.data(), st->side_data[k].data, sizeof m);
      break;
    }
  }
  ff::avformat_close_input(&in);
  return m;
}

enum class TCorner { None, TopLeft, TopRight, BottomLeft, BottomRight };

inline const char* CornerName(TCorner c) {
  switch (c) {
    case TCorner::TopLeft: return "top-left";
    case TCorner::TopRight: return "top-right";
    case TCorner::BottomLeft: return "bottom-left";
    case TCorner::BottomRight: return "bottom-right";
    default: return "none";
  }
}

// Where the matrix shows a stored point (p, q) of a w x h picture, by the
// matrix's own definition (a displayed point is (a p + c q, b p + d q), moved
// so that the picture starts at 0): the corner of the displayed picture it is
// nearest to, and the displayed size.
struct TShownPlace {
  TCorner Corner = TCorner::None;
  int Width = 0, Height = 0;
};

inline TShownPlace ShownPlace(const std::array<int32_t, 9>& m, int w, int h, double p, double q) {
  const double a = m[0] / 65536.0, b = m[1] / 65536.0, c = m[3] / 65536.0, d = m[4] / 65536.0;
  auto x = [&](double pp, double qq) { return a * pp + c * qq; };
  auto y = [&](double pp, double qq) { return b * pp + d * qq; };
  double minX = 1e9, maxX = -1e9, minY = 1e9, maxY = -1e9;
  for (auto [pp, qq] : {std::pair{0.0, 0.0}, {double(w), 0.0}, {0.0, double(h)}, {double(w), double(h)}}) {
    minX = std::min(minX, x(pp, qq)), maxX = std::max(maxX, x(pp, qq));
    minY = std::min(minY, y(pp, qq)), maxY = std::max(maxY, y(pp, qq));
  }
  const bool left = x(p, q) - minX < (maxX - minX) / 2, top = y(p, q) - minY < (maxY - minY) / 2;
  TShownPlace place;
  place.Corner = top ? (left ? TCorner::TopLeft : TCorner::TopRight) : (left ? TCorner::BottomLeft : TCorner::BottomRight);
  place.Width = int(std::lround(maxX - minX));
  place.Height = int(std::lround(maxY - minY));
  return place;
}

// A decoded picture, 3 bytes per pixel red-green-blue, rows top to bottom.
struct TRgbPicture {
  int Width = 0, Height = 0;
  std::vector<uint8_t> Pixels;
  const uint8_t* At(int x, int y) const { return Pixels.data() + (size_t(y) * Width + x) * 3; }
};

// A picture the ffmpeg CLI wrote as PPM (empty when it wrote none).
inline TRgbPicture PictureOfPpm(const std::string& ppm) {
  TRgbPicture picture;
  int maxValue = 0, used = 0;
  if (std::sscanf(ppm.c_str(), "P6 %d %d %d%n", &picture.Width, &picture.Height, &maxValue, &used) != 3) return {};
  const size_t bytes = size_t(picture.Width) * picture.Height * 3;
  if (picture.Width <= 0 || picture.Height <= 0 || ppm.size() < size_t(used) + 1 + bytes) return {};
  picture.Pixels.assign(ppm.begin() + used + 1, ppm.begin() + used + 1 + bytes);
  return picture;
}

// A frame bitmap's picture (blue-green-red) as red-green-blue.
inline TRgbPicture PictureOf(const FrameBitmap& bitmap) {
  TRgbPicture picture;
  picture.Width = bitmap.Width();
  picture.Height = bitmap.Height();
  picture.Pixels.resize(size_t(picture.Width) * picture.Height * 3);
  for (int y = 0; y < picture.Height; ++y)
    for (int x = 0; x < picture.Width; ++x) {
      const uint8_t* bgr = bitmap.Row(y) + x * 3;
      uint8_t* rgb = picture.Pixels.data() + (size_t(y) * picture.Width + x) * 3;
      rgb[0] = bgr[2], rgb[1] = bgr[1], rgb[2] = bgr[0];
    }
  return picture;
}

// The first picture of a file's video, decoded by the ffmpeg CLI: as stored
// (no display matrix applied) unless asShown.
inline TRgbPicture FirstPicture(const std::string& file, bool asShown = false) {
  return PictureOfPpm(RunCommand(std::string("ffmpeg -nostdin -v error ") + (asShown ? "" : "-noautorotate ") + "-i " +
                                 ShellQuote(file) + " -frames:v 1 -f image2pipe -vcodec ppm -pix_fmt rgb24 -"));
}

// What a picture shows: the box that is not black bars, and the red marker.
struct TMarkerSpot {
  int BoxLeft = 0, BoxTop = 0, BoxWidth = 0, BoxHeight = 0;  // the picture inside bars
  int MarkerWidth = 0, MarkerHeight = 0;
  TCorner Corner = TCorner::None;  // the box's corner the marker sits in
};

inline bool IsRed(const uint8_t* px) { return px[0] > 150 && px[1] < 100 && px[2] < 100; }

inline TMarkerSpot FindMarker(const TRgbPicture& pic) {
  TMarkerSpot spot;
  int top = pic.Height, bottom = -1, left = pic.Width, right = -1;
  int rTop = pic.Height, rBottom = -1, rLeft = pic.Width, rRight = -1;
  for (int y = 0; y < pic.Height; ++y)
    for (int x = 0; x < pic.Width; ++x) {
      const uint8_t* px = pic.At(x, y);
      if (px[0] + px[1] + px[2] > 120) {
        top = std::min(top, y), bottom = std::max(bottom, y), left = std::min(left, x), right = std::max(right, x);
      }
      if (IsRed(px)) {
        rTop = std::min(rTop, y), rBottom = std::max(rBottom, y), rLeft = std::min(rLeft, x), rRight = std::max(rRight, x);
      }
    }
  if (bottom < 0 || rBottom < 0) return spot;
  spot.BoxLeft = left, spot.BoxTop = top, spot.BoxWidth = right - left + 1, spot.BoxHeight = bottom - top + 1;
  spot.MarkerWidth = rRight - rLeft + 1, spot.MarkerHeight = rBottom - rTop + 1;
  const bool onLeft = (rLeft + rRight) / 2.0 < left + spot.BoxWidth / 2.0;
  const bool onTop = (rTop + rBottom) / 2.0 < top + spot.BoxHeight / 2.0;
  spot.Corner = onTop ? (onLeft ? TCorner::TopLeft : TCorner::TopRight)
                      : (onLeft ? TCorner::BottomLeft : TCorner::BottomRight);
  return spot;
}

// The four tags of the tests: a quarter turn each way, a half turn, and a
// quarter turn with a mirror.
inline const std::array<TTurnTag, 4>& TurnTags() {
  static const std::array<TTurnTag, 4> kTags = {{{"cw90", 90, false},
                                                 {"ccw90", -90, false},
                                                 {"half", 180, false},
                                                 {"cw90_mirror", 90, true}}};
  return kTags;
}

}  // namespace tavo::test
