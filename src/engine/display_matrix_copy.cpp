/*
 * Copies an input stream's display matrix onto an output stream and tells which muxers write one
 * into the file. Only the first usable matrix side data is copied.
 */
#include "engine/display_matrix_copy.h"

#include <cstring>
#include <initializer_list>

#include "media/ffapi.h"

namespace tavo {

bool KeepDisplayMatrix(const AVStream* from, AVStream* to) {
  for (int i = 0; i < from->nb_side_data; ++i) {
    const AVPacketSideData& sd = from->side_data[i];
    // A matrix is 3×3 int32 values; shorter entries are skipped.
    if (sd.type != AV_PKT_DATA_DISPLAYMATRIX || !sd.data || sd.size < 9 * sizeof(int32_t)) continue;
    uint8_t* matrix = ff::av_stream_new_side_data(to, AV_PKT_DATA_DISPLAYMATRIX, sd.size);
    // A failed allocation reads the same as no matrix.
    if (!matrix) return false;
    std::memcpy(matrix, sd.data, sd.size);
    return true;
  }
  return false;
}

bool MuxerStoresDisplayMatrix(const AVOutputFormat* muxer) {
  if (!muxer || !muxer->name) return false;
  // The ISO family writes it into the track header.
  for (const char* name : {"mov", "mp4", "3gp", "3g2", "psp", "ipod", "ismv", "f4v"})
    if (std::strcmp(muxer->name, name) == 0) return true;
  return false;
}

}  // namespace tavo
