#pragma once
// Runs the head of a video stream's filter chain (see probe/head_filters.h)
// on its decoded pictures, before deinterlaced pictures reach the hooks and
// the outputs: everything after it sees the picture as it is displayed.
#include <functional>
#include <string>

#include "media/ff_ptr.h"

namespace tavo {

// The size, pixel format and pixel shape of pictures.
struct TPictureFormat {
  int Width = 0;
  int Height = 0;
  int Format = -1;  // AVPixelFormat
  AVRational SampleAspect{0, 1};
};

// The pictures a decoder gives.
TPictureFormat DecoderPictureFormat(const AVCodecContext* dec);

// The chain again, for the first picture: its side data may tell what the
// stream's description did not (the peak light of HDR pictures).
using THeadChainRemake = std::function<std::string(const AVFrame& first)>;

class THeadFilter {
 public:
  // Builds the chain for pictures of that format; raises FFmpegException
  // ("Error opening filters: reason") when the libraries refuse it.
  THeadFilter(std::string chain, const TPictureFormat& in, THeadChainRemake remake = {});
  THeadFilter(const THeadFilter&) = delete;
  THeadFilter& operator=(const THeadFilter&) = delete;

  // The pictures that come out (known from the start).
  const TPictureFormat& Out() const { return out_; }
  // Replaces the frame's picture by the filtered one, its timing and other
  // properties kept. A picture of another size or format rebuilds the chain.
  void Apply(AVFrame* frame);

 private:
  void Configure(const TPictureFormat& in);

  std::string chain_;
  THeadChainRemake remake_;
  TPictureFormat in_, out_;
  TFilterGraphPtr graph_;
  AVFilterContext* source_ = nullptr;
  AVFilterContext* sink_ = nullptr;
  TFramePtr filtered_;
};

}  // namespace tavo
