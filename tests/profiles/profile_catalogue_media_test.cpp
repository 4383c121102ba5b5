// Every choice the shipped format file offers opens in this FFmpeg build: the
// encoder exists, takes the size, rate, bit rate, sample rate and channels,
// and the profile's container writes a header with it.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "media/ff_ptr.h"
#include "media/ffapi.h"
#include "profiles/encoder_tuning.h"
#include "profiles/ini_file.h"
#include "profiles/profile_catalogue.h"
#include "profiles/profile_choices.h"
#include "profiles/profile_encoders.h"
#include "profiles/profile_format.h"
#include "profiles/profile_values.h"
#include "support/shipped_formats.h"
#include "support/libraries.h"
#include "support/temp_dir.h"

namespace tavo {
namespace {

using TItems = std::vector<std::string>;

// The keywords a job uses as the container name; other profiles get the
// container of their file extension.
const std::vector<std::string> kContainerKeywords = {"ipod", "3gp", "3g2", "avi",    "psp",
                                                     "mov",  "vcd", "flv", "mpegts", "vob"};

// Frames and sound of a typical source, for the "as source" choices.
constexpr int kSourceWidth = 640, kSourceHeight = 480, kSourceChannels = 6;
constexpr AVRational kSourceRate{25, 1};
constexpr int kSourceSampleRate = 44100;

// A sample rate choice in Hz; "as source" is the source's.
int SampleRateOf(const std::string& choice) { return choice == kAsSource ? kSourceSampleRate : std::stoi(choice); }
// A video bit rate choice in kbit/s; 0 for a constant quality, which asks
// for no bit rate.
int VideoBitRateOf(const std::string& choice) { return QualityLevel(choice) ? 0 : std::stoi(choice); }

std::string ErrorText(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  ff::av_strerror(code, text, sizeof text);
  return text;
}

bool IsMpeg2(const std::string& entry) { return VideoEncoderParameter(entry) == "mpeg2video"; }

// The muxer of a job: the keyword's when it names a container, the DVD one
// for MPEG-2 video that names none (the job takes the DVD target), else the
// one of the file extension.
const AVOutputFormat* JobMuxer(const TProfileFormat& format, bool audioOnly, bool mpeg2) {
  if (!audioOnly) {
    for (const std::string& keyword : kContainerKeywords)
      if (keyword == format.Format) return ff::av_guess_format(keyword.c_str(), nullptr, nullptr);
    if (mpeg2) return ff::av_guess_format("dvd", nullptr, nullptr);
  }
  const std::string name = "output." + format.FileExt;
  return ff::av_guess_format(nullptr, name.c_str(), nullptr);
}

const AVCodec* VideoEncoderOf(const std::string& entry, const AVOutputFormat* muxer) {
  const std::string name = JobVideoCodec(VideoEncoderParameter(entry).value_or(""));
  if (name.empty())
    return muxer && muxer->video_codec != AV_CODEC_ID_NONE ? ff::avcodec_find_encoder(muxer->video_codec) : nullptr;
  return ff::avcodec_find_encoder_by_name(EncoderInThisBuild(name).c_str());
}

const AVCodec* AudioEncoderOf(const std::string& entry) {
  const std::optional<std::string> stored = AudioEncoderParameter(entry);
  return stored ? ff::avcodec_find_encoder_by_name(EncoderInThisBuild(*stored).c_str()) : nullptr;
}

struct TVideoChoice {
  std::string Encoder, Size, Rate;
  int BitRate = 0;  // kbit/s
  std::string Describe() const { return Encoder + " " + Size + " @" + Rate + " " + std::to_string(BitRate) + "k"; }
};

struct TAudioChoice {
  std::string Encoder;
  int SampleRate = 0;
  std::string Channel;  // stored value: "1", "2" or "as source"
  std::string BitRate;
  std::string Describe() const {
    return Encoder + " " + std::to_string(SampleRate) + "Hz ch=" + Channel + " " + BitRate + "k";
  }
};

// The picture size a job asks for: the source's for "as source", and for
// H.263 the nearest standard picture above the width.
std::pair<int, int> JobSize(const std::string& size, const std::string& encoder) {
  if (size == kAsSource) return {kSourceWidth, kSourceHeight};
  const std::size_t x = size.rfind('x');
  int w = std::stoi(size.substr(0, x)), h = std::stoi(size.substr(x + 1));
  if (JobVideoCodec(VideoEncoderParameter(encoder).value_or("")) == "h263") {
    if (w > 352) {
      w = 704, h = 576;
    } else if (w > 176) {
      w = 352, h = 288;
    }
  }
  return {w, h};
}

class ProfileEncoders : public ::testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_LIBRARIES();
    FLogLevel = ff::av_log_get_level();
    ff::av_log_set_level(AV_LOG_ERROR);
  }
  void TearDown() override {
    if (ff::av_log_set_level) ff::av_log_set_level(FLogLevel);
  }

  // Opens the encoder for a video choice; null with the reason in error.
  TCodecContextPtr OpenVideo(const AVCodec* codec, const AVOutputFormat* muxer, const TVideoChoice& choice,
                             std::string& error) {
    if (!codec) {
      error = "no such encoder";
      return nullptr;
    }
    const auto [width, height] = JobSize(choice.Size, choice.Encoder);
    AVRational rate = kSourceRate;
    if (choice.Rate != kAsSource && ff::av_parse_video_rate(&rate, choice.Rate.c_str()) < 0) {
      error = "frame rate does not parse";
      return nullptr;
    }
    if (codec->supported_framerates) {
      // The job moves the rate to the nearest one the encoder has; it must stay the rate the user chose.
      const AVRational nearest =
          codec->supported_framerates[ff::av_find_nearest_q_idx(rate, codec->supported_framerates)];
      if (std::fabs(av_q2d(nearest) / av_q2d(rate) - 1) > 0.001) {
        error = "the encoder has no frame rate near " + choice.Rate;
        return nullptr;
      }
      rate = nearest;
    }
    // Whether some pixel format of the encoder takes the choice: a source's
    // YUV 4:2:0 first, then the others (DV at 720x480 needs 4:1:1, Motion
    // JPEG its full-range formats). Which one a job picks is the engine's.
    std::vector<AVPixelFormat> formats = {AV_PIX_FMT_YUV420P};
    if (codec->pix_fmts) {
      bool has420 = false;
      for (const AVPixelFormat* p = codec->pix_fmts; *p != AV_PIX_FMT_NONE; ++p) has420 |= *p == AV_PIX_FMT_YUV420P;
      formats.clear();
      if (has420) formats.push_back(AV_PIX_FMT_YUV420P);
      for (const AVPixelFormat* p = codec->pix_fmts; *p != AV_PIX_FMT_NONE; ++p)
        if (*p != AV_PIX_FMT_YUV420P) formats.push_back(*p);
    }
    int result = 0;
    for (AVPixelFormat pixelFormat : formats) {
      TCodecContextPtr enc(ff::avcodec_alloc_context3(codec));
      enc->width = width;
      enc->height = height;
      enc->framerate = rate;
      enc->time_base = {rate.den, rate.num};
      enc->pix_fmt = pixelFormat;
      enc->bit_rate = int64_t{choice.BitRate} * 1000;
      enc->sample_aspect_ratio = {1, 1};
      if (VideoEncoderParameter(choice.Encoder) == "mpeg2video") {
        enc->rc_max_rate = 9000000;  // the DVD target's peak and buffer
        enc->rc_buffer_size = 1835008;
      }
      if (muxer->flags & AVFMT_GLOBALHEADER) enc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
      result = ff::avcodec_open2(enc.get(), codec, nullptr);
      if (result >= 0) return enc;
    }
    error = "the encoder refuses it: " + ErrorText(result);
    return nullptr;
  }

  TCodecContextPtr OpenAudio(const AVCodec* codec, const AVOutputFormat* muxer, const TAudioChoice& choice,
                             std::string& error) {
    if (!codec) {
      error = "no such encoder";
      return nullptr;
    }
    const int channels = choice.Channel == kAsSource ? kSourceChannels : std::stoi(choice.Channel);
    if (codec->supported_samplerates) {
      bool listed = false;
      for (const int* r = codec->supported_samplerates; *r; ++r) listed |= *r == choice.SampleRate;
      if (!listed) {
        error = "the encoder has no such sample rate";
        return nullptr;
      }
    }
    TCodecContextPtr enc(ff::avcodec_alloc_context3(codec));
    ff::av_channel_layout_default(&enc->ch_layout, channels);
    enc->sample_rate = choice.SampleRate;
    enc->sample_fmt = codec->sample_fmts ? codec->sample_fmts[0] : AV_SAMPLE_FMT_S16;
    enc->time_base = {1, choice.SampleRate};
    const double kbits = std::atof(choice.BitRate.c_str());
    if (kbits > 0) enc->bit_rate = static_cast<int64_t>(kbits * 1000);
    if (muxer->flags & AVFMT_GLOBALHEADER) enc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    const int result = ff::avcodec_open2(enc.get(), codec, nullptr);
    if (result < 0) {
      error = "the encoder refuses it: " + ErrorText(result);
      return nullptr;
    }
    return enc;
  }

  // Writes a header and a trailer with these streams into a file.
  std::string Mux(const AVOutputFormat* muxer, const std::vector<const AVCodecContext*>& encoders) {
    const std::string path = FDir / ("output." + std::string(muxer->name));
    AVFormatContext* raw = nullptr;
    int result = ff::avformat_alloc_output_context2(&raw, muxer, nullptr, path.c_str());
    if (result < 0) return "no muxer context: " + ErrorText(result);
    TFormatContextPtr ctx(raw);
    for (const AVCodecContext* enc : encoders) {
      AVStream* st = ff::avformat_new_stream(ctx.get(), nullptr);
      ff::avcodec_parameters_from_context(st->codecpar, enc);
      st->time_base = enc->time_base;
      st->sample_aspect_ratio = enc->sample_aspect_ratio;
    }
    if ((result = ff::avio_open2(&ctx->pb, path.c_str(), AVIO_FLAG_WRITE, nullptr, nullptr)) < 0)
      return "cannot create the file: " + ErrorText(result);
    result = ff::avformat_write_header(ctx.get(), nullptr);
    if (result >= 0) result = ff::av_write_trailer(ctx.get());
    ff::avio_closep(&ctx->pb);
    return result < 0 ? "the container refuses it: " + ErrorText(result) : "";
  }

  void CheckEveryChoice(const TProfileFormat& format);

  static inline const TShippedFormats Formats{};
  TTempDir FDir;
  int FLogLevel = AV_LOG_INFO;
};

std::string Where(const TProfileFormat& format) {
  return std::to_string(format.Number) + " " + std::string(ProfileName(format.Number)) + ": ";
}

TEST_F(ProfileEncoders, EveryEncoderExistsAndItsContainerTakesIt) {
  for (const auto& [number, format] : *Formats) {
    const bool audioOnly = !format.List(olVideoEncoder).Enabled;
    for (const std::string& entry : format.List(olVideoEncoder).Items) {
      const AVOutputFormat* muxer = JobMuxer(format, audioOnly, IsMpeg2(entry));
      ASSERT_NE(muxer, nullptr) << Where(format) << "no container";
      const AVCodec* codec = VideoEncoderOf(entry, muxer);
      ASSERT_NE(codec, nullptr) << Where(format) << "no video encoder for " << entry;
      EXPECT_EQ(codec->type, AVMEDIA_TYPE_VIDEO) << Where(format) << entry;
      EXPECT_NE(ff::avformat_query_codec(muxer, codec->id, FF_COMPLIANCE_NORMAL), 0)
          << Where(format) << muxer->name << " does not store " << codec->name;
    }
    for (const std::string& entry : format.List(olAudioEncoder).Items) {
      const AVOutputFormat* muxer = JobMuxer(format, audioOnly, false);
      ASSERT_NE(muxer, nullptr) << Where(format) << "no container";
      const AVCodec* codec = AudioEncoderOf(entry);
      ASSERT_NE(codec, nullptr) << Where(format) << "no audio encoder for " << entry;
      EXPECT_EQ(codec->type, AVMEDIA_TYPE_AUDIO) << Where(format) << entry;
      EXPECT_EQ(codec->capabilities & AV_CODEC_CAP_EXPERIMENTAL, 0) << Where(format) << codec->name;
      EXPECT_NE(ff::avformat_query_codec(muxer, codec->id, FF_COMPLIANCE_NORMAL), 0)
          << Where(format) << muxer->name << " does not store " << codec->name;
    }
  }
}

// Every video choice with the other video lists at their defaults, muxed
// with the default sound; and every combination of the sound choices, muxed
// with the default picture.
// One profile; a failed assertion ends only this profile's checks.
void ProfileEncoders::CheckEveryChoice(const TProfileFormat& format) {
  const TChoiceList& videoEncoders = format.List(olVideoEncoder);
  const bool audioOnly = !videoEncoders.Enabled;
  const auto item = [&](TOptionList list, const char* fallback) {
    return format.List(list).DefaultItem().value_or(fallback);
  };

  const TAudioChoice audioDefault{item(olAudioEncoder, ""), SampleRateOf(item(olSampleRate, kJobDefaultSampleRate)),
                                  ChannelParameter(item(olChannel, "")).value_or(kJobDefaultChannel),
                                  item(olAudioBitRate, kJobDefaultAudioBitRate)};
  const AVOutputFormat* audioMuxer = JobMuxer(format, audioOnly, false);
  ASSERT_NE(audioMuxer, nullptr) << Where(format);
  std::string error;

  TCodecContextPtr videoDefaultCtx;
  const AVOutputFormat* muxer = audioMuxer;
  std::vector<TVideoChoice> videoChoices;
  if (!audioOnly) {
    const TVideoChoice videoDefault{item(olVideoEncoder, ""), item(olVideoSize, ""), item(olFrameRate, ""),
                                    VideoBitRateOf(item(olVideoBitRate, kJobDefaultVideoBitRate))};
    muxer = JobMuxer(format, false, IsMpeg2(videoDefault.Encoder));
    videoDefaultCtx = OpenVideo(VideoEncoderOf(videoDefault.Encoder, muxer), muxer, videoDefault, error);
    ASSERT_TRUE(videoDefaultCtx) << Where(format) << videoDefault.Describe() << ": " << error;
    // The newer profiles' encoders take any rate at any size: their rates are
    // tried on a small picture, which opens in a fraction of the time.
    const std::string rateSize =
        format.Number >= ProfileNumber(kFirstCatalogueCategories, 0) ? "320x180" : videoDefault.Size;
    for (const std::string& encoder : videoEncoders.Items) {
      for (const std::string& size : format.List(olVideoSize).Items)
        videoChoices.push_back({encoder, size, videoDefault.Rate, videoDefault.BitRate});
      for (const std::string& rate : format.List(olFrameRate).Items)
        videoChoices.push_back({encoder, rateSize, rate, videoDefault.BitRate});
      for (const std::string& bitRate : format.List(olVideoBitRate).Items)
        videoChoices.push_back({encoder, rateSize, videoDefault.Rate, VideoBitRateOf(bitRate)});
    }
  }

  // A profile without sound (animated GIF) has a picture only.
  const bool silent = !format.List(olAudioEncoder).Enabled;
  TCodecContextPtr audioDefaultCtx;
  if (!silent) {
    audioDefaultCtx = OpenAudio(AudioEncoderOf(audioDefault.Encoder), muxer, audioDefault, error);
    ASSERT_TRUE(audioDefaultCtx) << Where(format) << audioDefault.Describe() << ": " << error;
  }

  for (const TVideoChoice& choice : videoChoices) {
    const AVOutputFormat* jobMuxer = JobMuxer(format, false, IsMpeg2(choice.Encoder));
    TCodecContextPtr enc = OpenVideo(VideoEncoderOf(choice.Encoder, jobMuxer), jobMuxer, choice, error);
    if (!enc) {
      ADD_FAILURE() << Where(format) << choice.Describe() << ": " << error;
      continue;
    }
    std::vector<const AVCodecContext*> streams = {enc.get()};
    if (audioDefaultCtx) streams.push_back(audioDefaultCtx.get());
    error = Mux(jobMuxer, streams);
    EXPECT_EQ(error, "") << Where(format) << choice.Describe();
  }

  // Sound choices are few: every combination of them must work.
  std::vector<TAudioChoice> audioChoices;
  const TItems bitRates =
      format.List(olAudioBitRate).Enabled ? format.List(olAudioBitRate).Items : TItems{kJobDefaultAudioBitRate};
  for (const std::string& encoder : format.List(olAudioEncoder).Items)
    for (const std::string& rate : format.List(olSampleRate).Items)
      for (const std::string& channel : format.List(olChannel).Items)
        for (const std::string& bitRate : bitRates)
          audioChoices.push_back({encoder, SampleRateOf(rate), *ChannelParameter(channel), bitRate});
  for (const TAudioChoice& choice : audioChoices) {
    TCodecContextPtr enc = OpenAudio(AudioEncoderOf(choice.Encoder), muxer, choice, error);
    if (!enc) {
      ADD_FAILURE() << Where(format) << choice.Describe() << ": " << error;
      continue;
    }
    std::vector<const AVCodecContext*> streams = {enc.get()};
    if (videoDefaultCtx) streams.insert(streams.begin(), videoDefaultCtx.get());
    error = Mux(muxer, streams);
    EXPECT_EQ(error, "") << Where(format) << choice.Describe();
  }
}

// This build of the libraries has every encoder the shipped profiles name:
// none is shown disabled.
TEST_F(ProfileEncoders, NoShippedProfileLacksItsEncoder) {
  TTempDir dir;
  EXPECT_EQ(UnavailableProfiles(TIniFile(dir / "settings.ini"), TIniFile(TAVO_FORMAT_FILE), LoadedEncoders()),
            (std::map<int, std::string>{}));
}

TEST_F(ProfileEncoders, EveryChoiceOpensAndMuxes) {
  // The newer profiles' encoders (x265, SVT-AV1, libvpx at up to 2160p) take
  // minutes to open for every choice here; the every-profile conversions
  // cover their defaults.
  for (const auto& [number, format] : *Formats)
    if (number < ProfileNumber(kFirstCatalogueCategories, 0)) CheckEveryChoice(format);
}

}  // namespace
}  // namespace tavo
