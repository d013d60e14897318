/*
 * Turns arbitrary bytes into text that stays on one line and shows its control characters. A loop
 * decodes one UTF-8 sequence at a time, then copies its bytes or appends an escape. No input is
 * rejected: a byte that starts no valid sequence is escaped too.
 */
#include "logs/LineText.h"

#include <cstdint>
#include <cstdio>

namespace {

// The length of the well-formed UTF-8 sequence at the start of bytes and its
// code point; 0 when it is not one (overlong, surrogate, past U+10FFFF, cut).
size_t sequenceAt(std::string_view bytes, uint32_t& codePoint) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(bytes[i]); };
  // Read without a size check, so bytes must not be empty; the caller's loop condition ensures
  // that.
  const unsigned char lead = byte(0);
  size_t length = 0;
  uint32_t minimum = 0;
  if (lead < 0x80) {
    codePoint = lead;
    return 1;
  } else if ((lead & 0xE0) == 0xC0) {
    length = 2, minimum = 0x80, codePoint = lead & 0x1F;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, minimum = 0x800, codePoint = lead & 0x0F;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, minimum = 0x10000, codePoint = lead & 0x07;
  } else {
    return 0;
  }
  if (bytes.size() < length) return 0;
  for (size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return 0;
    codePoint = (codePoint << 6) | (byte(i) & 0x3F);
  }
  // The bytes C0 AF decode to 0x2F, below the two-byte minimum of 0x80, so an overlong slash is
  // refused here.
  if (codePoint < minimum || codePoint > 0x10FFFF) return 0;
  if (codePoint >= 0xD800 && codePoint <= 0xDFFF) return 0;
  return length;
}

void appendHex(std::string& out, const char* pattern, unsigned value) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, pattern, value);
  out += buffer;
}

// Characters that draw nothing and change how the rest of the line reads:
// the bidirectional marks, embeddings, overrides and isolates.
bool isBidiControl(uint32_t c) {
  return c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) ||
         (c >= 0x2066 && c <= 0x2069);
}

}  // namespace

std::string HMEscapedLineText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    uint32_t codePoint = 0;
    size_t length = sequenceAt(text.substr(i), codePoint);
    if (length == 0) {
      // Where char is signed, the byte 0xC0 would without the cast be sign-extended and print as
      // FFFFFFC0.
      appendHex(out, "\\x%02X", static_cast<unsigned char>(text[i]));
      // Skipping a single byte lets decoding resume at the very next one: E2 41 gives \xE2, then a
      // plain A.
      ++i;
      continue;
    }
    switch (codePoint) {
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\\':
        out += "\\\\";
        break;
      default:
        if (codePoint < 0x20 || codePoint == 0x7F) {
          appendHex(out, "\\x%02X", codePoint);
        } else if ((codePoint >= 0x80 && codePoint <= 0x9F) || codePoint == 0x2028 || codePoint == 0x2029 ||
                   isBidiControl(codePoint)) {
          appendHex(out, "\\u%04X", codePoint);
        } else {
          out.append(text.substr(i, length));
        }
    }
    i += length;
  }
  return out;
}
