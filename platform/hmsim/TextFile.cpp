/*
 * Reads and replaces small files whole. Each temporary is named with the pid and a counter, so
 * processes or threads writing the same path do not share one, and the last rename wins.
 */
#include "platform/hmsim/TextFile.h"

#include <atomic>
#include <fstream>
#include <sstream>

#include <sys/stat.h>
#include <unistd.h>

std::string HMReadTextFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  // For an unopened or empty file this only sets a fail bit on text, and str() still gives an
  // empty string.
  text << in.rdbuf();
  return text.str();
}

bool HMWriteTextFileAtomically(const std::string& path, const std::string& text) {
  static std::atomic<unsigned> sequence{0};
  std::string temp = path + ".tmp." + std::to_string(getpid()) + "." + std::to_string(sequence++);
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out << text;
    // Flushing here shows a write error before the old file is replaced.
    if (!out.flush()) return false;
  }
  // A file others could read never takes the place of the old one.
  if (chmod(temp.c_str(), 0600) != 0 || rename(temp.c_str(), path.c_str()) != 0) {
    unlink(temp.c_str());
    return false;
  }
  return true;
}
