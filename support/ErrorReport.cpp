/*
 * Turns printf-style messages into prefixed text, limited by one count shared across the process.
 * error_report writes what error_vformat returns, an empty string meaning nothing to write.
 * error_report_skip advances the same count, so messages left unformatted still use up the limit.
 */
#include "support/ErrorReport.h"

#include <cstdio>
#include <stdexcept>

namespace {

const int kMinSeverity = ERR_WARNING;
const int kMaxErrorCount = 20;
const size_t kMaxMessageLength = 2000;

int s_errorCount = 0;

const char* const kBanner =
    "*****************************************************************\n"
    "***   M A X I M U M   E R R O R   C O U N T   R E A C H E D   ***\n"
    "***                                                           ***\n"
    "***           No further errors will be reported              ***\n"
    "*****************************************************************\n";

std::string format_message(const char* format, va_list args) {
  char buffer[kMaxMessageLength + 1];
  // Text beyond 2000 characters is cut but still null-terminated; n may then exceed the buffer, so
  // it is not used as a length.
  int n = vsnprintf(buffer, sizeof buffer, format, args);
  if (n < 0)
    return std::string();
  return std::string(buffer);
}

std::string severity_prefix(int severity) {
  switch (severity) {
    case ERR_TRACE: return "Trace: ";
    case ERR_WARNING: return "WARNING ERROR: ";
    case ERR_SEVERE: return "SEVERE ERROR: ";
    case ERR_FATAL: return "FATAL ERROR: ";
    default: return "Illegal error severity #" + std::to_string(severity) + ": ";
  }
}

}  // namespace

std::string error_vformat(int severity, const char* format, va_list args) {
  if (severity < kMinSeverity)
    return std::string();
  int n = ++s_errorCount;
  // A fatal message is counted but bypasses the limit, so it still throws after 20 others.
  if (severity != ERR_FATAL) {
    if (n > kMaxErrorCount)
      return std::string();
    if (n == kMaxErrorCount)
      return kBanner;
  }
  std::string message = format_message(format, args);
  if (severity == ERR_FATAL)
    throw std::runtime_error(message);
  return severity_prefix(severity) + message + "\n";
}

void error_report(int severity, const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text;
  try {
    text = error_vformat(severity, format, args);
  } catch (...) {
    // A fatal message leaves through here, and va_end must run on this path too.
    va_end(args);
    throw;
  }
  va_end(args);
  if (!text.empty())
    fwrite(text.data(), 1, text.size(), stdout);
}

bool error_report_would_print(int severity) {
  if (severity < kMinSeverity)
    return false;
  // With 19 counted this is still true: the 20th call yields the banner.
  return severity == ERR_FATAL || s_errorCount + 1 <= kMaxErrorCount;
}

void error_report_skip(int severity) {
  if (severity >= kMinSeverity)
    ++s_errorCount;
}

int error_report_count() { return s_errorCount; }

void error_report_reset() { s_errorCount = 0; }
