// Reading a whole small file that someone else may have put there: only a
// regular file, opened without blocking (a FIFO never holds the caller), and
// never more than a cap (a link to /dev/zero or a huge file is refused).
#pragma once

#include <cstddef>
#include <optional>
#include <string>

// The file's bytes. nullopt when there is no file (problem left empty) or
// when it is refused or unreadable: not a regular file, more than limit
// bytes, or a read error, with the reason in problem.
std::optional<std::string> HMReadBoundedFile(const std::string& path, size_t limit,
                                             std::string* problem = nullptr);
