/*
 * Deleters and unique_ptr aliases that free library objects through the ff:: pointers, plus
 * TDictionary, which owns an AVDictionary and copies it deeply. Because the deleters call through
 * ff::, the owning library must still be bound whenever a handle is destroyed.
 */
#pragma once
// Owning handles for library objects: each frees through the bound library
// function, so every early return releases what was made.
#include <memory>

#include "media/ffapi.h"

namespace tavo {

struct TCodecContextFree {
  void operator()(AVCodecContext* c) const { ff::avcodec_free_context(&c); }
};
struct TFrameFree {
  void operator()(AVFrame* f) const { ff::av_frame_free(&f); }
};
struct TPacketFree {
  void operator()(AVPacket* p) const { ff::av_packet_free(&p); }
};
struct TFormatContextFree {
  void operator()(AVFormatContext* s) const { ff::avformat_free_context(s); }
};
struct TBSFFree {
  void operator()(AVBSFContext* b) const { ff::av_bsf_free(&b); }
};
struct TSwrFree {
  void operator()(SwrContext* s) const { ff::swr_free(&s); }
};
struct TFilterGraphFree {
  void operator()(AVFilterGraph* g) const { ff::avfilter_graph_free(&g); }
};

using TCodecContextPtr = std::unique_ptr<AVCodecContext, TCodecContextFree>;
using TFramePtr = std::unique_ptr<AVFrame, TFrameFree>;
using TPacketPtr = std::unique_ptr<AVPacket, TPacketFree>;
using TFormatContextPtr = std::unique_ptr<AVFormatContext, TFormatContextFree>;
using TBSFPtr = std::unique_ptr<AVBSFContext, TBSFFree>;
using TSwrPtr = std::unique_ptr<SwrContext, TSwrFree>;
using TFilterGraphPtr = std::unique_ptr<AVFilterGraph, TFilterGraphFree>;

// An AVDictionary owned by value.
class TDictionary {
 public:
  TDictionary() = default;
  ~TDictionary() { ff::av_dict_free(&dict_); }
  // dict_ starts out null, so av_dict_copy builds a fresh dictionary holding all of o's entries.
  TDictionary(const TDictionary& o) { ff::av_dict_copy(&dict_, o.dict_, 0); }
  TDictionary& operator=(const TDictionary& o) {
    // The self check matters because freeing first would otherwise destroy the source before it is
    // copied.
    if (this != &o) {
      ff::av_dict_free(&dict_);
      ff::av_dict_copy(&dict_, o.dict_, 0);
    }
    return *this;
  }
  // Lets library calls fill or replace the dictionary; the object still owns whatever ends up
  // there.
  AVDictionary** Ptr() { return &dict_; }
  AVDictionary* Get() const { return dict_; }
  // With flags 0, both strings are copied and an existing key's value is replaced.
  void Set(const char* key, const char* value) { ff::av_dict_set(&dict_, key, value, 0); }
  void Clear() { ff::av_dict_free(&dict_); }

 private:
  AVDictionary* dict_ = nullptr;
};

}  // namespace tavo
