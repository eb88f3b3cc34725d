#include "platform/win32/DisplayCheck.h"

#include <SDL.h>
#include <X11/Xlib.h>

#include <cstdlib>
#include <cstring>

namespace {

// An X server whose last client goes resets itself, and drops the connections made meanwhile.
// The check's own connection closes before the window's opens, and a bare server (xvfb-run's)
// may have no other client: this one stays open for the program's life, so the server always
// has one.
void HoldXConnection() {
  static Display* const held = XOpenDisplay(nullptr);
  static_cast<void>(held);
}

}  // namespace

bool Win32DisplayAvailable(std::string* why) {
  const char* driver = std::getenv("SDL_VIDEODRIVER");
  if (driver && *driver) return true;
  const char* display = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  if ((!display || !*display) && (!wayland || !*wayland)) {
    if (why) *why = "no display: neither DISPLAY nor WAYLAND_DISPLAY is set";
    return false;
  }
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    if (why) *why = std::string("cannot open the display: ") + SDL_GetError();
    return false;
  }
  const char* current = SDL_GetCurrentVideoDriver();
  const bool visible = current && std::strcmp(current, "offscreen") != 0 && std::strcmp(current, "dummy") != 0;
  if (!visible && why) *why = std::string("cannot open the display ") + (display ? display : wayland);
  if (visible && std::strcmp(current, "x11") == 0) HoldXConnection();
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  return visible;
}
