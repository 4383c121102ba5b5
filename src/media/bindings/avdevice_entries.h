#pragma once
// libavdevice is known to the loader but belongs to no library set.
#define TAVO_AVDEVICE_ENTRIES(X) X(avdevice_version) X(avdevice_register_all)
