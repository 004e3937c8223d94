#ifndef SUPPORT_PROGRAMENTRY_H
#define SUPPORT_PROGRAMENTRY_H

#include <functional>
#include <string>

// Runs a program's main routine and returns its result as the exit code. An
// exception that escapes it is printed on standard error as "Exception: " and
// its text (or "Unknown exception") and gives exit code 1.
// A routine that returns normally has its standard output checked as well
// (program_output_check).
int program_entry(int argc, char* argv[], int (*mainRoutine)(int, char*[]));

// Flushes standard output once, at the end of a run, and checks that all of
// it was written. When not, prints one line on standard error and gives
// exit code 1 in place of status. (A closed pipe ends the process with
// SIGPIPE before this, as for any program.)
int program_output_check(int status);

// Runs one step of a program that allocates in proportion to its data. A
// failed allocation in it is reported as the severe error "Not enough memory
// for " and what (on standard error once the reporter has reached its limit)
// and gives false; otherwise the result is true.
bool program_step_allocates(const std::string& what, const std::function<void()>& step);

// The program's name as its usage text shows it: the part of argv[0] after
// the last "/".
const char* program_basename(const char* argv0);

// The version text that --version prints.
const char* program_version_text();

// A number option's argument: an empty argument reads as 0, anything else
// must convert whole (str_to_int / str_to_double).
bool option_to_int(const char* text, int& value);
bool option_to_double(const char* text, double& value);

// Converts the whole of text to a number; false when any of it is left over,
// it is empty, it is out of range or (for a real number) it is not finite.
bool str_to_int(const char* text, int& value);
bool str_to_double(const char* text, double& value);

#endif
