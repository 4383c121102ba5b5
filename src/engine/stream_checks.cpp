/*
 * Finds why an input stream cannot be decoded: either no decoder (the chosen one, else the codec's
 * own) or audio without a positive sample rate or channel count.
 */
#include "engine/stream_checks.h"

#include "media/ffapi.h"
#include "media/logger.h"

namespace tavo {

std::string StreamProblem(const AVStream& st, const AVCodec* chosen) {
  const AVCodecParameters* par = st.codecpar;
  const AVCodec* decoder = chosen ? chosen : ff::avcodec_find_decoder(par->codec_id);
  if (!decoder) return Format("has no decoder (codec id %d)", int(par->codec_id));
  if (par->codec_type == AVMEDIA_TYPE_AUDIO && (par->sample_rate <= 0 || par->ch_layout.nb_channels <= 0))
    return "has no sample rate or channels that could be read";
  return {};
}

}  // namespace tavo
