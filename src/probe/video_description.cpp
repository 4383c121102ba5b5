/*
 * Works out how a video stream's pictures are displayed. DisplayTurnOfMatrix reduces the display
 * matrix side data to a right-angle turn plus mirror. DescribePicture trades width, height and
 * pixel aspect for quarter turns. DescribeVideoStream feeds both from the stream and adds its
 * colour, and DisplayAspect and ShownWidth derive the shown shape from the result.
 */
#include "probe/video_description.h"

#include <cmath>
#include <cstring>
#include <utility>

#include "media/ffapi.h"

namespace tavo {

TDisplayTurn DisplayTurnOfMatrix(const int32_t matrix[9]) {
  if (!matrix) return {};
  // Entries are 16.16 fixed point, so 65536 is 1.0; only entries 0, 1, 3 and 4 (the 2x2 part) bear
  // on the turn.
  double a = matrix[0] / 65536.0, b = matrix[1] / 65536.0;
  double c = matrix[3] / 65536.0;
  const double d = matrix[4] / 65536.0;
  const double scale = std::hypot(a, c) * std::hypot(b, d);
  const double det = a * d - b * c;
  // A matrix that squashes the picture to a line (or nothing) says nothing usable.
  if (!(scale > 0) || std::fabs(det) < 1e-6 * scale) return {};
  TDisplayTurn turn;
  if (det < 0) {
    // A mirror: undone by mirroring the displayed x back, what is left turns.
    turn.Mirror = true;
    a = -a;
    c = -c;
  }
  // With a stored point (p, q) shown at (a p + c q, b p + d q), rows going
  // down, the stored x axis points at angle atan2(b, a), clockwise.
  const double degrees = std::atan2(b, a) * 180.0 / M_PI;
  // Example: a=0, b=1 gives atan2 of 90° and one quarter turn; b=-1 gives -1, which the next line
  // turns into 3, that is 270°.
  long quarters = std::lround(degrees / 90.0) % 4;
  if (quarters < 0) quarters += 4;
  turn.Degrees = int(quarters) * 90;
  return turn;
}

double TVideoDescription::DisplayAspect() const {
  if (Width <= 0 || Height <= 0) return 0;
  const bool known = DisplaySampleAspectNum > 0 && DisplaySampleAspectDen > 0;
  const double sar = known ? double(DisplaySampleAspectNum) / DisplaySampleAspectDen : 1.0;
  // Example: 720x576 with sample aspect 16/15 gives 768/576, about 1.333.
  return sar * Width / Height;
}

int TVideoDescription::ShownWidth() const {
  if (Width <= 0 || Height <= 0) return Width;
  // For the same 720x576 at 16/15, the shown width is 768; without a size, Width is returned
  // unchanged.
  return int(std::lround(DisplayAspect() * Height));
}

TVideoDescription DescribePicture(int storedWidth, int storedHeight, int sarNum, int sarDen, TDisplayTurn turn) {
  TVideoDescription d;
  d.StoredWidth = storedWidth;
  d.StoredHeight = storedHeight;
  if (sarNum > 0 && sarDen > 0) {
    d.SampleAspectNum = sarNum;
    d.SampleAspectDen = sarDen;
  }
  d.Turn = turn;
  d.Width = storedWidth;
  d.Height = storedHeight;
  d.DisplaySampleAspectNum = d.SampleAspectNum;
  d.DisplaySampleAspectDen = d.SampleAspectDen;
  if (turn.SwapsAxes()) {
    std::swap(d.Width, d.Height);
    // After a quarter turn a stored pixel's width becomes its displayed height, so the fraction is
    // inverted; an unknown 0/1 is left as it is.
    if (d.SampleAspectNum > 0) std::swap(d.DisplaySampleAspectNum, d.DisplaySampleAspectDen);
  }
  return d;
}

TVideoDescription DescribeVideoStream(const AVStream* st) {
  if (!st || !st->codecpar || st->codecpar->codec_type != AVMEDIA_TYPE_VIDEO) return {};
  const AVCodecParameters* par = st->codecpar;
  TDisplayTurn turn;
  for (int i = 0; i < st->nb_side_data; ++i) {
    const AVPacketSideData& sd = st->side_data[i];
    // Only the first display matrix with at least nine entries is used.
    if (sd.type == AV_PKT_DATA_DISPLAYMATRIX && sd.data && sd.size >= 9 * sizeof(int32_t)) {
      int32_t matrix[9];
      std::memcpy(matrix, sd.data, sizeof matrix);
      turn = DisplayTurnOfMatrix(matrix);
      break;
    }
  }
  // The stream's own pixel aspect wins when set, else the codec parameters'.
  const AVRational sar = st->sample_aspect_ratio.num > 0 ? st->sample_aspect_ratio : par->sample_aspect_ratio;
  TVideoDescription d = DescribePicture(par->width, par->height, sar.num, sar.den, turn);
  d.Colour = DescribeColour(st);
  return d;
}

std::string DisplayTurnText(const TDisplayTurn& turn) {
  std::string text;
  switch (turn.Degrees) {
    case 90:
      text = "rotated 90° clockwise";
      break;
    case 180:
      text = "rotated 180°";
      break;
    case 270:
      text = "rotated 90° counterclockwise";
      break;
    default:
      break;
  }
  if (turn.Mirror) text += text.empty() ? "mirrored" : ", mirrored";
  return text;
}

}  // namespace tavo
