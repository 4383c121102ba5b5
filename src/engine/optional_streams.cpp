// Choosing the optional streams of an output (subtitles, a cover picture)
// among those the inputs have, so that none the container cannot hold ever
// fails the output.
#include <cstdlib>

#include "engine/ffmpeg.h"
#include "engine/stream_choice.h"
#include "media/text_utils.h"
#include "probe/stream_kinds.h"

namespace tavo {

// Splits list at commas and turns each item into a pick: "F:S" names stream S of input F, and a
// bare "S" means input 0. Empty items are skipped, so "1:2,,3" gives {1,2} and {0,3}. An item with
// characters left after its last number, an index out of range, or a stream of another media type
// than mediaType raises; kind only names the type in that message.
std::vector<TStreamPick> TCustomFFmpeg::ListedStreams(const std::string& list, int mediaType) const {
  std::vector<TStreamPick> picks;
  const char* kind = mediaType == AVMEDIA_TYPE_AUDIO ? "audio" : "subtitle";
  size_t pos = 0;
  // Using <= lets the item after the last comma be read; pos = end + 1 then passes size and ends
  // the loop.
  while (pos <= list.size()) {
    size_t end = list.find(',', pos);
    if (end == std::string::npos) end = list.size();
    const std::string item = list.substr(pos, end - pos);
    pos = end + 1;
    if (item.empty()) continue;
    TStreamPick pick;
    const size_t colon = item.find(':');
    char* rest = nullptr;
    const long first = std::strtol(item.c_str(), &rest, 10);
    if (colon == std::string::npos) {
      pick = {0, int(first)};
    } else {
      pick.File = int(first);
      pick.Stream = int(std::strtol(item.c_str() + colon + 1, &rest, 10));
    }
    if (*rest || pick.File < 0 || size_t(pick.File) >= inputs_.size() || pick.Stream < 0 ||
        unsigned(pick.Stream) >= inputs_[size_t(pick.File)]->Ctx->nb_streams ||
        inputs_[size_t(pick.File)]->Ctx->streams[pick.Stream]->codecpar->codec_type != mediaType)
      Raise(Format("Invalid %s stream %s: no such input stream", kind, item.c_str()));
    picks.push_back(pick);
  }
  return picks;
}

// Without listed sources, every subtitle stream of the searched inputs is a candidate, but only
// the first usable one is kept. With listed sources, each listed stream that passes
// SubtitleDropReason is kept. Streams that fail are reported through TellDropped and left out.
// When a named encoder is not found, a single default pick is returned instead.
std::vector<TStreamPick> TCustomFFmpeg::PickSubtitles(const TOutputFile& output, bool join, bool encoderKnown) {
  const AVOutputFormat* muxer = output.Ctx->oformat;
  const bool copy = opt_.SubtitleStreamCopy;
  const AVCodec* encoder = nullptr;
  if (!copy) {
    if (!opt_.SubtitleCodecName.empty())
      encoder = ff::avcodec_find_encoder_by_name(opt_.SubtitleCodecName.c_str());
    else if (encoderKnown)
      encoder = ff::avcodec_find_encoder(
          ff::av_guess_codec(muxer, nullptr, output.FileName.c_str(), nullptr, AVMEDIA_TYPE_SUBTITLE));
    // An encoder name this build does not know is said by the stream's set-up.
    if (!encoder && !opt_.SubtitleCodecName.empty()) return {TStreamPick{}};
  }
  std::vector<TStreamPick> listed = ListedStreams(opt_.SubtitleSources, AVMEDIA_TYPE_SUBTITLE);
  const bool firstOnly = listed.empty();
  if (firstOnly) {
    // A joined output searches only input 0.
    const size_t searched = join ? 1 : inputs_.size();
    for (size_t f = 0; f < searched; ++f) {
      const AVFormatContext* ic = inputs_[f]->Ctx.get();
      for (unsigned s = 0; s < ic->nb_streams; ++s)
        if (ic->streams[s]->codecpar->codec_type == AVMEDIA_TYPE_SUBTITLE) listed.push_back({int(f), int(s)});
    }
  }
  std::vector<TStreamPick> picks;
  for (const TStreamPick& p : listed) {
    const AVStream* st = inputs_[size_t(p.File)]->Ctx->streams[p.Stream];
    // Streams discarded as a whole are skipped without a report.
    if (st->discard == AVDISCARD_ALL) continue;
    const char* reason = SubtitleDropReason(st, muxer, copy, encoder);
    if (!reason) {
      // In first-only mode, later usable streams are neither kept nor reported.
      if (!firstOnly || picks.empty()) picks.push_back(p);
      continue;
    }
    TellDropped(int(outputs_.size()), Format("subtitle #%d.%d (%s): %s (%s)", p.File, p.Stream, ff::avcodec_get_name(st->codecpar->codec_id),
                       reason, muxer->name));
  }
  return picks;
}

// Takes the first cover picture of the searched inputs that the muxer holds as a stream, returning
// true. Failing that, it stores the first cover CoverComment can turn into text as the
// METADATA_BLOCK_PICTURE tag and returns false. A cover it can do neither with is reported, and
// the search goes on to the next.
bool TCustomFFmpeg::PickCover(const TOutputFile& output, bool join, TStreamPick& pick) {
  const AVOutputFormat* muxer = output.Ctx->oformat;
  const size_t searched = join ? 1 : inputs_.size();
  for (size_t f = 0; f < searched; ++f) {
    const AVFormatContext* ic = inputs_[f]->Ctx.get();
    for (unsigned s = 0; s < ic->nb_streams; ++s) {
      const AVStream* st = ic->streams[s];
      if (!IsCoverPicture(st) || st->discard == AVDISCARD_ALL) continue;
      if (MuxerHoldsCover(muxer, st->codecpar->codec_id)) {
        pick = {int(f), int(s)};
        return true;
      }
      if (const std::string comment = CoverComment(muxer, st); !comment.empty()) {
        ff::av_dict_set(&output.Ctx->metadata, "METADATA_BLOCK_PICTURE", comment.c_str(), 0);
        return false;  // no stream: the comment holds it
      }
      TellDropped(int(outputs_.size()), Format("cover #%d.%d (%s): the %s container cannot hold it", int(f), int(s),
                         ff::avcodec_get_name(st->codecpar->codec_id), muxer->name));
    }
  }
  return false;
}

// Only the first listed stream is tried. It is returned if it is a picture subtitle, a picture is
// encoded and the inputs are not joined. The reasons are checked in that order, so the first
// failing one is reported; a default pick means nothing is burned in.
TStreamPick TCustomFFmpeg::PickBurnedSubtitle(bool pictureEncoded, bool join) {
  const std::vector<TStreamPick> listed = ListedStreams(opt_.BurnSubtitle, AVMEDIA_TYPE_SUBTITLE);
  if (listed.empty()) return {};
  const TStreamPick p = listed.front();
  const AVCodecID codec = inputs_[size_t(p.File)]->Ctx->streams[p.Stream]->codecpar->codec_id;
  const char* reason = !IsPictureSubtitle(codec) ? "only picture subtitles are drawn this way"
                       : !pictureEncoded         ? "the output encodes no picture to draw it on"
                       : join                    ? "joined inputs are not drawn on"
                                                 : nullptr;
  if (!reason) return p;
  TellDropped(int(outputs_.size()), Format("subtitle #%d.%d (%s): not burned in: %s", p.File, p.Stream, ff::avcodec_get_name(codec), reason));
  return {};
}

// Each line is kept in droppedStreams_, which Reset clears, and is logged as a warning with the
// output number.
void TCustomFFmpeg::TellDropped(int output, const std::string& line) {
  droppedStreams_.push_back(line);
  Log(llWarning, Format("Output #%d: dropped %s", output, line.c_str()));
}

}  // namespace tavo
