#include "support/ProgramEntry.h"

#include <cerrno>
#include <cmath>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <iostream>
#include <new>

#include "support/ErrorReport.h"
#include "support/FileReplace.h"

int program_output_check(int status) {
  // std::cout shares the C stream's buffer, so one flush of stdout sends
  // what either of them holds; an earlier failed write has left its error
  // flag set.
  const bool flushFailed = fflush(stdout) != 0;
  if (!flushFailed && !ferror(stdout) && !std::cout.fail())
    return status;
  // An output file written to standard output has its reason; the report
  // that gave it went to the failed stream.
  const int outputError = file_replace_standard_output_error();
  if (outputError != 0)
    fprintf(stderr, "Error writing standard output: %s\n", strerror(outputError));
  else
    fputs("Error writing standard output\n", stderr);
  fflush(stderr);
  return 1;
}

int program_entry(int argc, char* argv[], int (*mainRoutine)(int, char*[])) {
  try {
    return program_output_check(mainRoutine(argc, argv));
  } catch (const std::exception& e) {
    fprintf(stderr, "Exception: %s\n", e.what());
    fflush(stderr);
  } catch (...) {
    fputs("Unknown exception\n", stderr);
    fflush(stderr);
  }
  return 1;
}

bool program_step_allocates(const std::string& what, const std::function<void()>& step) {
  try {
    step();
    return true;
  } catch (const std::bad_alloc&) {
    // Said on standard error when the reporter has reached its limit and
    // would stay silent.
    if (error_report_would_print(ERR_SEVERE)) {
      error_report(ERR_SEVERE, "Not enough memory for %s", what.c_str());
    } else {
      fprintf(stderr, "Not enough memory for %s\n", what.c_str());
      fflush(stderr);
    }
    return false;
  }
}

const char* program_basename(const char* argv0) {
  const char* slash = strrchr(argv0, '/');
  return slash ? slash + 1 : argv0;
}

bool str_to_int(const char* text, int& value) {
  if (text == nullptr || *text == '\0')
    return false;
  char* end = nullptr;
  errno = 0;
  long n = strtol(text, &end, 10);
  if (*end != '\0' || errno == ERANGE || n < INT_MIN || n > INT_MAX)
    return false;
  value = static_cast<int>(n);
  return true;
}

bool str_to_double(const char* text, double& value) {
  if (text == nullptr || *text == '\0')
    return false;
  char* end = nullptr;
  errno = 0;
  double d = strtod(text, &end);
  // "nan" and "inf" convert, but no option of the suite means them.
  if (*end != '\0' || errno == ERANGE || !std::isfinite(d))
    return false;
  value = d;
  return true;
}

const char* program_version_text() {
#ifdef TOMO_VERSION
  return TOMO_VERSION;
#else
  return "Unknown version number";
#endif
}

bool option_to_int(const char* text, int& value) {
  if (text != nullptr && *text == '\0') {
    value = 0;
    return true;
  }
  return str_to_int(text, value);
}

bool option_to_double(const char* text, double& value) {
  if (text != nullptr && *text == '\0') {
    value = 0;
    return true;
  }
  return str_to_double(text, value);
}
