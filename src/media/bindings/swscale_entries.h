#pragma once
// Entry points of libswscale that the program calls.
#define TAVO_SWSCALE_ENTRIES(X)                                                 \
  X(swscale_version) X(sws_getContext) X(sws_alloc_context) X(sws_getCachedContext)                 \
  X(sws_freeContext) X(sws_scale) X(sws_isSupportedInput)                      \
  X(sws_isSupportedOutput) X(sws_get_class) X(sws_getCoefficients)     \
  X(sws_setColorspaceDetails)
