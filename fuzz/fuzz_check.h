// The checks of the fuzz targets beyond "no crash". A failed check names
// itself and traps, so that both the replay and libFuzzer report the input
// (libFuzzer keeps it as a crash file).
#pragma once

#include <cstdio>

#define FUZZ_CHECK(cond)                                                                 \
  do {                                                                                   \
    if (!(cond)) {                                                                       \
      std::fprintf(stderr, "%s:%d: fuzz check failed: %s\n", __FILE__, __LINE__, #cond); \
      __builtin_trap();                                                                  \
    }                                                                                    \
  } while (0)
