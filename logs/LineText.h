// Text from outside (feeds, notification texts, action names, paths) in a
// line-oriented output: one event must stay one line, whatever it carries.
#pragma once

#include <string>
#include <string_view>

// The text with every character that could break or disguise a line made
// visible: line feed, carriage return and tab as \n, \r and \t, the other
// C0 controls, DEL and bytes that are not UTF-8 as \xHH, the C1 controls,
// the Unicode line and paragraph separators and the bidirectional controls
// (U+061C, U+200E/F, U+202A-202E, U+2066-2069) as \uHHHH, and the backslash
// itself as \\ so that escaped and literal text read apart. Everything else
// is kept as it is.
std::string HMEscapedLineText(std::string_view text);
