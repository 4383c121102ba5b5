#pragma once
// The FFmpeg, SDL and C library entry points the program calls, as process-wide
// pointers bound by name at run time (see loader.h). Call them as ff::name(...).
// Nothing in the program links these libraries.

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavcodec/bsf.h>
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavformat/avformat.h>
#include <libavformat/avio.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/avstring.h>
#include <libavutil/avutil.h>
#include <libavutil/channel_layout.h>
#include <libavutil/dict.h>
#include <libavutil/display.h>
#include <libavutil/dovi_meta.h>
#include <libavutil/error.h>
#include <libavutil/frame.h>
#include <libavutil/imgutils.h>
#include <libavutil/mastering_display_metadata.h>
#include <libavutil/mathematics.h>
#include <libavutil/opt.h>
#include <libavutil/parseutils.h>
#include <libavutil/pixdesc.h>
#include <libavutil/samplefmt.h>
#include <libavutil/time.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}
#include <SDL2/SDL.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "media/bindings/avcodec_entries.h"
#include "media/bindings/avdevice_entries.h"
#include "media/bindings/avfilter_entries.h"
#include "media/bindings/avformat_entries.h"
#include "media/bindings/avutil_entries.h"
#include "media/bindings/crt_entries.h"
#include "media/bindings/sdl_entries.h"
#include "media/bindings/swresample_entries.h"
#include "media/bindings/swscale_entries.h"

namespace ff {

#define TAVO_FF_DECLARE(name) extern decltype(&::name) name;
TAVO_AVUTIL_ENTRIES(TAVO_FF_DECLARE)
TAVO_AVCODEC_ENTRIES(TAVO_FF_DECLARE)
TAVO_AVFORMAT_ENTRIES(TAVO_FF_DECLARE)
TAVO_AVFILTER_ENTRIES(TAVO_FF_DECLARE)
TAVO_SWSCALE_ENTRIES(TAVO_FF_DECLARE)
TAVO_SWRESAMPLE_ENTRIES(TAVO_FF_DECLARE)
TAVO_CRT_ENTRIES(TAVO_FF_DECLARE)
TAVO_SDL_ENTRIES(TAVO_FF_DECLARE)
#undef TAVO_FF_DECLARE

// libavdevice's headers are not needed by the program; its two names keep
// their plain C types.
extern unsigned (*avdevice_version)(void);
extern void (*avdevice_register_all)(void);

}  // namespace ff
