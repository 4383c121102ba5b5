#pragma once
// The working tables of one run: a record per input stream and per output
// stream, built when the run starts and freed when it ends.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "engine/job_files.h"
#include "engine/option_state.h"
#include "media/ff_ptr.h"

namespace tavo {

class TAudioPath;
class TVideoPath;

struct TInputFileRun {
  bool Eof = false;
  bool NoPacket = false;  // the last read said "try again"
  int FirstStream = 0;
  int StreamCount = 0;
};

struct TInputStreamRun {
  int FileIndex = 0;
  int StreamIndex = 0;
  AVStream* St = nullptr;
  TInputStream* Src = nullptr;  // decoder context and choice
  bool Free = true;             // no output takes it: its packets are dropped
  bool DecodingNeeded = false;
  bool DecoderOpen = false;
  int64_t Pts = 0;               // decode timestamp, microseconds
  int64_t NextPts = kNoTime;     // expected next timestamp, microseconds
  bool FirstFrame = true;        // audio sync has not adjusted yet
  int64_t StartWall = 0;         // wall clock when rate emulation began
  bool PastRecordingTime = false;
  bool Flushed = false;          // flushed by the join switch
  int64_t FramesDecoded = 0;
  int64_t DecodeErrors = 0;      // packets the decoder refused
  bool Undecodable = false;      // no decoder could be opened: left out
  int MediaType() const { return St->codecpar->codec_type; }
};

struct TOutputStreamRun {
  int FileIndex = 0;  // output slot
  int Index = 0;      // stream index in the output
  TOutputFile* File = nullptr;
  TOutputStream* Setup = nullptr;  // stream, encoder context, encoder
  TInputStreamRun* Source = nullptr;
  TInputStreamRun* Sync = nullptr;
  bool EncodingNeeded = false;
  bool EncoderOpen = false;
  bool Active = false;
  int64_t FrameNumber = 0;
  int64_t PacketsWritten = 0;
  int64_t NextPts = 0;  // in encoder time base units (audio: samples)
  std::vector<TBSFPtr> Bitstream;  // filters applied before writing
  std::unique_ptr<TVideoPath> Video;
  std::unique_ptr<TAudioPath> Audio;
  FILE* PassLog = nullptr;  // pass-1 statistics
  std::string PassLogName;
  double LastQuality = -1;  // quality of the last coded picture, quantiser units
  double CopySeconds = 0;   // end of the last copied packet
  int64_t LastDts = kNoTime;   // of the last packet written, stream time base
  bool TimesRepaired = false;  // a packet's timestamps were mended (told once)
  bool GapDropped = false;     // a jump in the input's timestamps was skipped (told once)
  bool SubtitleFailed = false; // the encoder refused a subtitle: the stream gets no more
  TInputStreamRun* Burn = nullptr;  // video: the picture subtitles drawn into it

  AVStream* St() const { return Setup->St; }
  AVCodecContext* Enc() const { return Setup->Enc.get(); }
  ~TOutputStreamRun();
};

}  // namespace tavo
