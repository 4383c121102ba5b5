#pragma once
// Entry points of the C library: pass-log and statistics files, number parsing
// and the expansion of library log messages.
#define TAVO_CRT_ENTRIES(X)                                                     \
  X(fclose) X(fopen) X(fprintf) X(fread) X(fseek) X(ftell) X(fwrite)           \
  X(snprintf) X(strtod) X(strtok_r) X(strtol) X(vsnprintf)
