// The display check on a private X server with no other client.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <string>

#include "platform/win32/DisplayCheck.h"
#include "support/WaitUntil.h"
#include "support/XSession.h"

// Last: Xlib's macros (None, Bool, Status) clash with names in the headers above.
// clang-format off
#include <X11/Xlib.h>
#include <X11/Xatom.h>
// clang-format on

namespace {

// An X server whose last client goes resets itself: it forgets its root window's properties and
// drops connections made meanwhile. The program's window connects after the check's connection
// has closed, so the check must leave the server a client; a server that resets in between shows
// here as a lost root property.
TEST(DisplayCheckTest, TheServerKeepsAClientFromTheCheckToTheWindow) {
  XSession x(false);
  ASSERT_TRUE(x.ok()) << "Xvfb could not be started";
  ASSERT_EQ(0, setenv("DISPLAY", x.display().c_str(), 1));
  unsetenv("WAYLAND_DISPLAY");
  unsetenv("SDL_VIDEODRIVER");
  std::signal(SIGPIPE, SIG_IGN);  // a connection the server drops while it resets

  Display* first = XOpenDisplay(nullptr);
  ASSERT_TRUE(first);
  const Atom mark = XInternAtom(first, "ORBELLE_DISPLAY_CHECK_MARK", False);
  const unsigned char kept[] = "kept";
  XChangeProperty(first, DefaultRootWindow(first), mark, XA_STRING, 8, PropModeReplace, kept, 4);
  XSync(first, False);

  std::string why;
  ASSERT_TRUE(Win32DisplayAvailable(&why)) << why;
  XCloseDisplay(first);

  Display* second = nullptr;
  ASSERT_TRUE(WaitUntil([&] { return (second = XOpenDisplay(nullptr)) != nullptr; }));
  const Atom found = XInternAtom(second, "ORBELLE_DISPLAY_CHECK_MARK", True);
  std::string value;
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  if (found != None &&
      XGetWindowProperty(second, DefaultRootWindow(second), found, 0, 16, False, XA_STRING, &type, &format, &count,
                         &after, &data) == Success &&
      data) {
    value.assign(reinterpret_cast<const char*>(data), count);
    XFree(data);
  }
  XCloseDisplay(second);
  EXPECT_EQ("kept", value);
}

}  // namespace
