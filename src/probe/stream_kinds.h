#pragma once
// What a stream is for the user, beyond its media type: a cover picture is an
// attachment shown by players, not a picture track; subtitles are text or
// pictures.
#include <cstdint>

#include "media/ffapi.h"

namespace tavo {

// A still picture carried with the file (an album cover), which demuxers
// present as a one-frame video stream.
bool IsCoverPicture(const AVStream* st);

// Subtitles stored as text (SRT, ASS, WebVTT, mov_text ...), as opposed to
// pictures (PGS, VobSub, DVB).
bool IsTextSubtitle(AVCodecID id);
bool IsPictureSubtitle(AVCodecID id);

// Earliest start (microseconds) of the picture and sound streams of the
// file that are read (not discarded, not cover pictures): data, subtitle and
// attachment streams that start earlier do not move it. AV_NOPTS_VALUE when
// no such stream tells its start.
int64_t PictureAndSoundStart(const AVFormatContext* ic);

}  // namespace tavo
