// The two logs: the status log and the diagnostics log. One line per event,
// "yyyy-MM-dd HH:mm:ss.SSS Z" then a blank and the message. Logging never
// fails visibly: a line that cannot be written is lost, nothing else changes.
#pragma once

#include <string>
#include <string_view>

#include "logs/Format.h"

// Appends "<time stamp> <message>\n" to the file at path with one write on
// an O_APPEND descriptor, creating the parent directories and the file.
void HMAppendLineToPath(const std::string& path, std::string_view message);

// The local time stamp of now in the pattern "yyyy-MM-dd HH:mm:ss.SSS Z".
std::string HMLogTimestamp();

template <typename... Args>
void HMAppendLog(std::string_view format, const Args&... args);
template <typename... Args>
void HMAppendDiagnostics(std::string_view format, const Args&... args);

// "pid=%d ppid=%d parentBundle=%@ parentName=%@" for this process.
std::string HMLaunchContextSummary();

// ---- implementation ----

std::string HMStatusLogPath();
std::string HMDiagnosticsLogPath();

template <typename... Args>
void HMAppendLog(std::string_view format, const Args&... args) {
  HMAppendLineToPath(HMStatusLogPath(), HMFormat(format, args...));
}

template <typename... Args>
void HMAppendDiagnostics(std::string_view format, const Args&... args) {
  HMAppendLineToPath(HMDiagnosticsLogPath(), HMFormat(format, args...));
}
