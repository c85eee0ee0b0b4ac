// Kept apart: the X11 headers SDL_syswm.h pulls in define macros (Bool,
// None) that clash with the platform's names.
#include <SDL.h>
#include <SDL_syswm.h>

namespace Host {

unsigned long WindowXid(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!window || !SDL_GetWindowWMInfo(window, &info)) return 0;
#if defined(SDL_VIDEO_DRIVER_X11)
  if (info.subsystem == SDL_SYSWM_X11) return static_cast<unsigned long>(info.info.x11.window);
#endif
  return 0;
}

}  // namespace Host
