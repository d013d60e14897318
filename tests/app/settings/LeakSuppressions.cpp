// Leaks of the libraries under the widgets, not of ours: fontconfig's caches
// and the keyboard device Qt makes for key events without an application.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n"
         "leak:QInputDevice::primaryKeyboard\n";
}
