// The workspace's open-URL service. The simulated system may carry a System
// Settings stand-in: the directory <root>/workspace. When it exists it takes
// every "x-apple.systempreferences:" URL whose text starts with one of the
// lines of <root>/workspace/accepts (every such URL when that file is
// missing) and appends each URL it took as one line to
// <root>/workspace/opened. Without the stand-in the desktop's own URL
// handler decides.
#pragma once

#include <optional>
#include <string>

// True when a handler took the URL for opening.
[[nodiscard]] bool HMWorkspaceOpenURL(const std::string& url);

// The simulated system's stand-in's answer; none when there is no stand-in.
std::optional<bool> HMWorkspaceStandInOpenURL(const std::string& url);
