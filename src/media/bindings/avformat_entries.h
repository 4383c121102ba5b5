#pragma once
// Entry points of libavformat that the program calls.
#define TAVO_AVFORMAT_ENTRIES(X)                                                \
  X(avformat_version) X(avformat_alloc_context) X(avformat_free_context)       \
  X(avformat_open_input) X(avformat_close_input) X(avformat_find_stream_info)  \
  X(av_find_input_format) X(av_guess_format) X(avformat_alloc_output_context2) \
  X(avformat_new_stream) X(avformat_write_header) X(av_write_trailer)          \
  X(av_interleaved_write_frame) X(av_write_frame) X(av_read_frame)             \
  X(av_seek_frame) X(avformat_seek_file) X(av_read_pause) X(av_read_play)      \
  X(avformat_get_class) X(avformat_query_codec) X(av_guess_codec)              \
  X(av_codec_get_id) X(av_codec_get_tag) X(av_guess_frame_rate)                \
  X(av_find_best_stream) X(av_demuxer_iterate) X(av_muxer_iterate)            \
  X(av_filename_number_test) X(av_dump_format) X(av_new_program)         \
  X(av_stream_new_side_data)                                                   \
  X(avio_alloc_context) X(avio_context_free) X(avio_open2) X(avio_closep)      \
  X(avio_size) X(avio_flush) X(avio_seek) X(avio_feof) X(avio_read) X(avio_write)
