#pragma once
// Entry points of libswresample that the program calls.
#define TAVO_SWRESAMPLE_ENTRIES(X)                                              \
  X(swresample_version) X(swr_alloc) X(swr_alloc_set_opts2) X(swr_init)        \
  X(swr_free) X(swr_close) X(swr_convert) X(swr_set_compensation)              \
  X(swr_get_delay) X(swr_is_initialized) X(swr_get_out_samples)
