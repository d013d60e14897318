// Holds one key grab on the root window, as another application holding a
// global shortcut would: grabkey KEYSYM MODIFIERS [exact]. MODIFIERS is like
// "control+mod1+mod4" or "none"; without "exact" the CapsLock and NumLock
// variants are grabbed too, with it only the combination itself (a press with
// Caps Lock on then still reaches other clients).
// Prints "grabbed" once the server accepted the grab, then waits to be killed.
#include <cstdio>
#include <cstring>
#include <string>

#include <X11/Xlib.h>
#include <unistd.h>

namespace {

bool failed = false;
int onError(Display*, XErrorEvent*) {
  failed = true;
  return 0;
}

unsigned modifiersOf(std::string text) {
  unsigned mask = 0;
  text += "+";
  size_t start = 0;
  for (size_t plus = text.find('+'); plus != std::string::npos; plus = text.find('+', start)) {
    std::string name = text.substr(start, plus - start);
    start = plus + 1;
    if (name == "shift")
      mask |= ShiftMask;
    else if (name == "control")
      mask |= ControlMask;
    else if (name == "mod1")
      mask |= Mod1Mask;
    else if (name == "mod4")
      mask |= Mod4Mask;
  }
  return mask;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 && !(argc == 4 && std::strcmp(argv[3], "exact") == 0)) {
    std::fprintf(stderr, "usage: grabkey KEYSYM MODIFIERS [exact]\n");
    return 2;
  }
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    std::fprintf(stderr, "grabkey: no display\n");
    return 1;
  }
  XSetErrorHandler(onError);
  KeyCode code = XKeysymToKeycode(display, XStringToKeysym(argv[1]));
  const unsigned mods = modifiersOf(argv[2]);
  const bool exact = argc == 4;
  for (unsigned extra : {0u, unsigned(LockMask), unsigned(Mod2Mask), unsigned(LockMask | Mod2Mask)}) {
    if (exact && extra != 0) continue;
    XGrabKey(display, code, mods | extra, DefaultRootWindow(display), True, GrabModeAsync, GrabModeAsync);
  }
  XSync(display, False);
  if (failed || code == 0) {
    std::fprintf(stderr, "grabkey: grab refused\n");
    return 1;
  }
  std::printf("grabbed\n");
  std::fflush(stdout);
  for (;;) pause();
}
