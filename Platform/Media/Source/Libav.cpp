#include "Platform/Media/Source/Libav.h"

#include <dlfcn.h>

#include <string>

namespace media::libav {
namespace {

#define SORVEL_LIBAV_SONAME(lib, MAJOR) "lib" #lib ".so." AV_STRINGIFY(MAJOR)

struct Loaded {
  Api api;
  bool ok = false;
  std::string error;

  void* open(const char* soname) {
    // Global, so that each library finds the others' symbols as it would
    // linked in; never closed: the process keeps them as it would.
    void* h = dlopen(soname, RTLD_NOW | RTLD_GLOBAL);
    if (!h && error.empty()) error = std::string("cannot load ") + soname;
    return h;
  }

  Loaded() {
    // Dependencies first, as the dynamic linker would order them.
    void* avutil = open(SORVEL_LIBAV_SONAME(avutil, LIBAVUTIL_VERSION_MAJOR));
    void* swresample = open(SORVEL_LIBAV_SONAME(swresample, LIBSWRESAMPLE_VERSION_MAJOR));
    void* swscale = open(SORVEL_LIBAV_SONAME(swscale, LIBSWSCALE_VERSION_MAJOR));
    void* avcodec = open(SORVEL_LIBAV_SONAME(avcodec, LIBAVCODEC_VERSION_MAJOR));
    void* avformat = open(SORVEL_LIBAV_SONAME(avformat, LIBAVFORMAT_VERSION_MAJOR));
    if (!error.empty()) return;
#define SORVEL_LIBAV_RESOLVE(lib, name)                                     \
  api.name = reinterpret_cast<decltype(api.name)>(dlsym(lib, #name));       \
  if (!api.name && error.empty()) error = "no " #name " in lib" #lib;
    SORVEL_LIBAV_FUNCTIONS(SORVEL_LIBAV_RESOLVE)
#undef SORVEL_LIBAV_RESOLVE
    ok = error.empty();
  }
};

}  // namespace

const Api* load(const char** error) {
  static const Loaded* const loaded = new Loaded();  // immortal: players may run at exit
  if (!loaded->ok) {
    if (error) *error = loaded->error.c_str();
    return nullptr;
  }
  return &loaded->api;
}

}  // namespace media::libav
