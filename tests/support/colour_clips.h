#pragma once
// Clips of today's colour, made by the ffmpeg CLI with side data set through
// the libraries where the CLI cannot: 10-bit HEVC HDR colour bars (PQ, HLG,
// Dolby Vision), BT.709 HD and BT.601 SD bars, a 10-bit 4:2:2 clip and
// full-range clips; and the patches of the bars, to compare pictures by.
//
// The HDR bars are SMPTE HD bars graded as HDR is: SDR white at HDR's
// reference white (203 cd/m²), beside a column of highlights at 1000 cd/m²
// (white above, yellow below).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "media/ff_ptr.h"
#include "media/ffapi.h"
#include "support/ffprobe.h"
#include "support/side_data_remux.h"
#include "support/turned_clips.h"

namespace tavo::test {

// Flat patches of a picture of bars and where their middles are, in a
// picture of the bars' own size (other sizes of the same shape scale them).
struct TPatch {
  const char* Name;
  int X, Y;
};
struct TBars {
  int Width, Height;
  std::vector<TPatch> Patches;
};

// SMPTE HD bars (16:9); with the HDR bars' highlight column beside them.
inline TBars HdBars(bool highlights = false) {
  TBars bars{highlights ? 384 : 320, 180,
             {{"grey 40%", 20, 30}, {"grey 75%", 57, 30}, {"yellow", 91, 30}, {"cyan", 125, 30}, {"green", 159, 30},
              {"magenta", 193, 30}, {"red", 227, 30}, {"blue", 261, 30}, {"white 100%", 126, 160}, {"black", 200, 160}}};
  if (highlights) {
    bars.Patches.push_back({"highlight white", 352, 45});
    bars.Patches.push_back({"highlight yellow", 352, 135});
  }
  return bars;
}

// SMPTE bars (4:3): seven bars across the top.
inline TBars SdBars() {
  return {320, 240,
          {{"grey 75%", 23, 70}, {"yellow", 69, 70}, {"cyan", 114, 70}, {"green", 160, 70}, {"magenta", 206, 70},
           {"red", 251, 70}, {"blue", 297, 70}}};
}

inline void RunFFmpeg(const std::string& args) {
  int status = -1;
  const std::string out = RunCommand("ffmpeg -nostdin -hide_banner -loglevel error -y " + args + " 2>&1", &status);
  ASSERT_EQ(status, 0) << args << "\n" << out;
}

// HDR bars of the transfer ("smpte2084" or "arib-std-b67"), 10-bit HEVC.
// x265Params adds to the encoder's (its SEI messages: "master-display=...").
inline void MakeHdrBars(const std::string& path, const std::string& transfer, const std::string& x265Params = "") {
  const std::string toHdr = "zscale=tin=bt709:min=bt709:pin=bt709:rin=tv:t=" + transfer +
                            ":m=bt2020nc:p=bt2020:r=tv:npl=";
  RunFFmpeg("-f lavfi -i smptehdbars=s=320x180:r=25 -f lavfi -i color=white:s=64x90:r=25 "
            "-f lavfi -i color=0xE0E000:s=64x90:r=25 -t 0.4 -filter_complex \"[0]" + toHdr +
            "203,format=yuv420p10le[a];[1][2]vstack," + toHdr + "1000,format=yuv420p10le[b];[a][b]hstack,"
            "format=yuv420p10le\" -c:v libx265 -preset ultrafast -x265-params " +
            ShellQuote("log-level=error" + (x265Params.empty() ? "" : ":" + x265Params)) +
            " -color_primaries bt2020 -color_trc " + transfer +
            " -colorspace bt2020nc " + ShellQuote(path));
}

// SMPTE bars of that size with the colour tags of the matrix name
// ("bt709", "smpte170m"), 8-bit H.264.
inline void MakeSdrBars(const std::string& path, const std::string& size, const std::string& matrix) {
  const std::string source = size == "1280x720" || size == "1920x1080" ? "smptehdbars" : "smptebars";
  const std::string primaries = matrix == "bt709" ? "bt709" : "smpte170m";
  RunFFmpeg("-f lavfi -i " + source + "=s=" + size + ":r=25 -t 0.4 -vf scale=out_color_matrix=" +
            (matrix == "bt709" ? "bt709" : "bt601") + " -c:v libx264 -preset ultrafast -pix_fmt yuv420p -colorspace " +
            matrix + " -color_primaries " + primaries + " -color_trc " + primaries + " " + ShellQuote(path));
}

inline TSideData MasteringDisplay(double maxNits, double minNits) {
  AVMasteringDisplayMetadata md{};
  // BT.2020 primaries, D65 white, as HDR10 grades state them.
  const double rgb[3][2] = {{0.708, 0.292}, {0.170, 0.797}, {0.131, 0.046}};
  for (int c = 0; c < 3; ++c)
    for (int i = 0; i < 2; ++i) md.display_primaries[c][i] = AVRational{int(std::lround(rgb[c][i] * 50000)), 50000};
  md.white_point[0] = {15635, 50000};
  md.white_point[1] = {16450, 50000};
  md.max_luminance = {int(std::lround(maxNits * 10000)), 10000};
  md.min_luminance = {int(std::lround(minNits * 10000)), 10000};
  md.has_primaries = md.has_luminance = 1;
  TSideData sd{AV_PKT_DATA_MASTERING_DISPLAY_METADATA, std::vector<uint8_t>(sizeof md)};
  std::memcpy(sd.Bytes.data(), &md, sizeof md);
  return sd;
}

inline TSideData ContentLight(unsigned maxCll, unsigned maxFall) {
  AVContentLightMetadata cl{maxCll, maxFall};
  TSideData sd{AV_PKT_DATA_CONTENT_LIGHT_LEVEL, std::vector<uint8_t>(sizeof cl)};
  std::memcpy(sd.Bytes.data(), &cl, sizeof cl);
  return sd;
}

inline TSideData DolbyVisionConfig(int profile, int compatibility) {
  AVDOVIDecoderConfigurationRecord r{};
  r.dv_version_major = 1;
  r.dv_profile = uint8_t(profile);
  r.dv_level = 1;
  r.rpu_present_flag = 1;
  r.bl_present_flag = 1;
  r.dv_bl_signal_compatibility_id = uint8_t(compatibility);
  TSideData sd{AV_PKT_DATA_DOVI_CONF, std::vector<uint8_t>(sizeof r)};
  std::memcpy(sd.Bytes.data(), &r, sizeof r);
  return sd;
}

// The ffmpeg CLI's tone mapping of the HDR bars to BT.709 SDR: the chain the
// converter is meant to run (reference white at 203 cd/m², Mobius to the
// content's peak, no desaturation), for a source of that transfer.
inline std::string CliToneMapChain(const std::string& transfer, double peakNits) {
  char peak[32];
  std::snprintf(peak, sizeof peak, "%.4f", peakNits / 203.0);
  return "zscale=tin=" + transfer + ":pin=bt2020:min=bt2020nc:rin=tv:t=linear:npl=203,format=gbrpf32le,"
         "zscale=p=bt709,tonemap=tonemap=mobius:desat=0:peak=" + std::string(peak) +
         ",zscale=t=bt709:m=bt709:r=tv,format=yuv420p";
}

// A picture of a file decoded by the ffmpeg CLI after the filters, as RGB.
inline TRgbPicture FilteredPicture(const std::string& file, const std::string& filters, double at = 0.2) {
  char seek[32];
  std::snprintf(seek, sizeof seek, "%.3f", at);
  return PictureOfPpm(RunCommand(std::string("ffmpeg -nostdin -v error -ss ") + seek + " -i " + ShellQuote(file) +
                                 (filters.empty() ? "" : " -vf " + ShellQuote(filters)) +
                                 " -frames:v 1 -f image2pipe -vcodec ppm -pix_fmt rgb24 -"));
}

// The mean of a 5x5 block around (x, y), red, green and blue.
inline std::array<double, 3> PatchColour(const TRgbPicture& pic, int x, int y) {
  std::array<double, 3> sum{};
  int n = 0;
  for (int dy = -2; dy <= 2; ++dy)
    for (int dx = -2; dx <= 2; ++dx) {
      const int px = std::clamp(x + dx, 0, pic.Width - 1), py = std::clamp(y + dy, 0, pic.Height - 1);
      const uint8_t* p = pic.At(px, py);
      for (int c = 0; c < 3; ++c) sum[c] += p[c];
      ++n;
    }
  for (double& v : sum) v /= n;
  return sum;
}

// A patch's colour in a picture of the bars at any size of their shape.
inline std::array<double, 3> PatchColour(const TRgbPicture& pic, const TBars& bars, const TPatch& patch) {
  return PatchColour(pic, patch.X * pic.Width / bars.Width, patch.Y * pic.Height / bars.Height);
}

// The largest difference of one colour component between the patches of two
// pictures of the bars, with a description of the worst patch.
inline double PatchDifference(const TRgbPicture& a, const TRgbPicture& b, const TBars& bars, std::string& worst) {
  double most = -1;
  for (const TPatch& p : bars.Patches) {
    const auto ca = PatchColour(a, bars, p), cb = PatchColour(b, bars, p);
    for (int c = 0; c < 3; ++c) {
      const double d = std::fabs(ca[c] - cb[c]);
      if (d <= most) continue;
      most = d;
      char text[160];
      std::snprintf(text, sizeof text, "%s: (%.0f,%.0f,%.0f) against (%.0f,%.0f,%.0f)", p.Name, ca[0], ca[1], ca[2],
                    cb[0], cb[1], cb[2]);
      worst = text;
    }
  }
  return most;
}

// Mean HSV saturation and mean BT.709 luma (0..1) of a picture.
struct TLook {
  double Saturation = 0, Luma = 0;
};
inline TLook Look(const TRgbPicture& pic) {
  TLook look;
  const size_t n = size_t(pic.Width) * pic.Height;
  if (!n) return look;
  for (size_t i = 0; i < n; ++i) {
    const uint8_t* p = pic.Pixels.data() + i * 3;
    const int hi = std::max({p[0], p[1], p[2]}), lo = std::min({p[0], p[1], p[2]});
    look.Saturation += hi ? double(hi - lo) / hi : 0;
    look.Luma += (0.2126 * p[0] + 0.7152 * p[1] + 0.0722 * p[2]) / 255;
  }
  look.Saturation /= double(n);
  look.Luma /= double(n);
  return look;
}

}  // namespace tavo::test
