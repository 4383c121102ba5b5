#pragma once
// The inputs and outputs a job has opened and created, each owning its
// library objects.
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "engine/head_filter.h"
#include "media/ff_ptr.h"
#include "media/partial_output.h"
#include "media/unicode_io.h"
#include "probe/tone_map.h"
#include "probe/video_description.h"

namespace tavo {

struct TInputContextClose {
  void operator()(AVFormatContext* s) const { CloseInput(&s); }
};
using TInputContextPtr = std::unique_ptr<AVFormatContext, TInputContextClose>;

// An output's format context with its file, closed and freed together.
struct TOutputContextClose {
  void operator()(AVFormatContext* s) const {
    if (!s) return;
    if (s->oformat && !(s->oformat->flags & AVFMT_NOFILE)) CloseIO(&s->pb);
    ff::avformat_free_context(s);
  }
};
using TOutputContextPtr = std::unique_ptr<AVFormatContext, TOutputContextClose>;

struct TInputStream {
  // The decoder context: the stream's parameters plus the options set for
  // decoding; opened when the job is set up.
  TCodecContextPtr Dec;
  const AVCodec* DecoderChoice = nullptr;  // named by the codec option, or none
  // Video: the stream's displayed picture, and whether its pictures are
  // turned upright ("-noautorotate" keeps them as stored, with the matrix).
  TVideoDescription Picture;
  bool Upright = true;
  // The head of its filter chain, made when a video output decodes it and
  // the head has anything to do.
  std::unique_ptr<THeadFilter> Head;
  // What the head makes of the pictures' colour (for the first output that
  // decodes the stream), and the tags the pictures leave it with.
  bool HeadPlanned = false;
  TColourTarget Target = TColourTarget::Keep;
  TColourTags Tags;
  bool PictureHdrRead = false;  // the first picture was looked into for HDR side data
};

struct TInputFile {
  std::string FileName;
  TInputContextPtr Ctx;
  int64_t TsOffset = 0;
  // Where a start time given for this input lands on the job's timeline
  // (microseconds); nothing before it is converted. kNoTime: no cut.
  int64_t CutTime = INT64_MIN;
  std::array<double, 20> TsScale{};
  bool Loop = false;
  std::vector<TInputStream> Streams;
};

struct TOutputStream {
  AVStream* St = nullptr;  // owned by the output's context
  int MediaType = -1;
  bool StreamCopy = false;
  // The encoder context (for a copy: the parameters to copy into).
  TCodecContextPtr Enc;
  const AVCodec* Encoder = nullptr;
  bool EncoderByName = false;
  std::vector<std::string> BitstreamFilters;
  AVRational FrameRate{0, 1};  // video encoding rate
  float CopyAspect = 0;        // display aspect asked for a copied picture (0: the source's)
  bool Silent = false;         // audio made of silence: no input stream feeds it
  bool Cover = false;          // a copied cover picture, not a picture track
  // The input stream chosen for it when the output was made (-1: the usual
  // choice by media type).
  int SourceFile = -1;
  int SourceStream = -1;
  // Video: the picture subtitle stream drawn into its pictures (-1: none).
  int BurnFile = -1;
  int BurnStream = -1;
};

// An input stream chosen for an output stream before the run pairs them.
struct TStreamPick {
  int File = -1;
  int Stream = -1;
  void ApplyTo(TOutputStream& st) const {
    st.SourceFile = File;
    st.SourceStream = Stream;
  }
};

struct TOutputFile {
  std::string FileName;
  // The file written under a partial name, named FileName only when whole;
  // null for outputs written in place (pipes, devices, numbered pictures).
  std::shared_ptr<TPartialOutput> Partial;
  TOutputContextPtr Ctx;
  std::vector<TOutputStream> Streams;
  TDictionary MuxerOptions;  // private options for the muxer, given at header time
  bool PadAudio = false;     // sound goes on with silence to the end of the video
};

}  // namespace tavo
