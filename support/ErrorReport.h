#ifndef SUPPORT_ERRORREPORT_H
#define SUPPORT_ERRORREPORT_H

#include <cstdarg>
#include <string>

// Severities of error_report.
enum {
  ERR_TRACE = -1,
  ERR_WARNING = 0,
  ERR_SEVERE = 1,
  ERR_FATAL = 2,
};

// Reports one message at the given severity: below warning it is dropped;
// messages 1 to 19 go to standard output behind their prefix, the 20th is
// replaced by a banner and later ones are suppressed. A fatal message is not
// written but thrown as std::runtime_error carrying the formatted text.
void error_report(int severity, const char* format, ...)
    __attribute__((format(printf, 2, 3)));

// The formatting step behind error_report: applies the filter and the count
// and returns the text to write (possibly empty); throws for a fatal message.
std::string error_vformat(int severity, const char* format, va_list args);

// True when a message of this severity would be counted and written now. Hot
// loops that may warn many times ask first, so that they build no text that
// would never be printed; they then call error_report_skip to keep the count.
bool error_report_would_print(int severity);

// Counts a message that the caller chose not to format because
// error_report_would_print said it would not be written.
void error_report_skip(int severity);

// The number of messages counted so far (for tests and callers that must know
// whether the limit is reached).
int error_report_count();

// Resets the count to 0. The programs never call it; tests do.
void error_report_reset();

#endif
