// Libraries under the image decoders and the app's text kit keep
// process-lifetime caches behind pointers a leak checker cannot follow:
// fontconfig and Pango's font maps, and librsvg's entity table. Each library
// that starts them defines the checker's hook weakly with this one list, so
// a program linking several gets the whole list once.
#pragma once

#define SORVEL_LSAN_SUPPRESSIONS                                          \
  "leak:libfontconfig.so\nleak:libpango\nleak:libpangoft2-1.0.so\n"        \
  "leak:librsvg\nleak:xmlParseEntityValue\n"

#define SORVEL_DEFINE_LSAN_SUPPRESSIONS()                                  \
  extern "C" __attribute__((weak, visibility("default"), used)) const char* \
  __lsan_default_suppressions() {                                          \
    return SORVEL_LSAN_SUPPRESSIONS;                                       \
  }
