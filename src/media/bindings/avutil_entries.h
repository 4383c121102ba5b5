#pragma once
// Entry points of libavutil that the program calls. Names only, so that this
// list can also build stand-in libraries for tests.
#define TAVO_AVUTIL_ENTRIES(X)                                                  \
  X(avutil_version) X(av_log) X(av_log_set_callback) X(av_log_set_level)       \
  X(av_log_get_level) X(av_log_default_callback) X(av_default_item_name)       \
  X(av_malloc) X(av_mallocz) X(av_realloc) X(av_free) X(av_freep) X(av_strdup) \
  X(av_strerror) X(av_strlcpy) X(av_dict_get) X(av_dict_set)                   \
  X(av_dict_set_int) X(av_dict_copy) X(av_dict_free) X(av_dict_count)          \
  X(av_rescale) X(av_rescale_q) X(av_rescale_q_rnd) X(av_rescale_rnd)          \
  X(av_reduce) X(av_gcd) X(av_compare_ts) X(av_d2q) X(av_find_nearest_q_idx)   \
  X(av_parse_time) X(av_parse_video_size) X(av_parse_video_rate)               \
  X(av_gettime) X(av_gettime_relative) X(av_usleep)                            \
  X(av_get_pix_fmt) X(av_get_pix_fmt_name) X(av_pix_fmt_desc_get) X(av_pix_fmt_desc_next) X(av_get_bits_per_pixel)             \
  X(av_get_sample_fmt) X(av_get_sample_fmt_name) X(av_get_sample_fmt_string) X(av_get_bytes_per_sample)    \
  X(av_sample_fmt_is_planar) X(av_get_packed_sample_fmt)                       \
  X(av_samples_get_buffer_size) X(av_samples_alloc) X(av_samples_set_silence)  \
  X(av_get_media_type_string)                                                  \
  X(av_frame_alloc) X(av_frame_free) X(av_frame_unref) X(av_frame_ref)         \
  X(av_frame_move_ref) X(av_frame_get_buffer) X(av_frame_make_writable)        \
  X(av_frame_copy_props) X(av_frame_copy)                                      \
  X(av_image_get_buffer_size) X(av_image_fill_arrays) X(av_image_alloc)        \
  X(av_image_copy) X(av_image_fill_linesizes)                                  \
  X(av_opt_find) X(av_opt_find2) X(av_opt_set) X(av_opt_set_int) X(av_opt_set_bin) X(av_opt_get_int)            \
  X(av_opt_get) X(av_opt_set_defaults) X(av_opt_next)                          \
  X(av_audio_fifo_alloc) X(av_audio_fifo_free) X(av_audio_fifo_write)          \
  X(av_audio_fifo_read) X(av_audio_fifo_size) X(av_audio_fifo_realloc)        \
  X(av_channel_layout_default) X(av_channel_layout_uninit)                     \
  X(av_channel_layout_copy) X(av_channel_layout_describe)                      \
  X(av_channel_layout_from_mask) X(av_channel_layout_compare)                  \
  X(av_get_channel_layout_nb_channels) X(av_get_default_channel_layout)        \
  X(av_display_rotation_set) X(av_display_matrix_flip)                        \
  X(av_frame_get_side_data) X(av_color_primaries_name) X(av_color_transfer_name) \
  X(av_color_space_name) X(av_color_range_name)
