/*
 * Turns one in-memory fuzz input into one program run inside a process that handles many.
 * fuzz_run_input prepares the standard streams and the error reporter, calls the body and then
 * deletes the scratch files, whose names the body gets from fuzz_input_file and fuzz_output_file.
 * Both names live in one function-local static, so the references handed out stay valid from input
 * to input.
 */
#include "FuzzInput.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "support/ErrorReport.h"

namespace {

std::string scratch_folder() {
  if (access("/dev/shm", W_OK) == 0)
    return "/dev/shm";
  const char* tmp = std::getenv("TMPDIR");
  return tmp != nullptr && *tmp != '\0' ? tmp : "/tmp";
}

std::string scratch_name(const char* suffix) {
  return scratch_folder() + "/tomo_fuzz_" + std::to_string(getpid()) + suffix;
}

struct Scratch {
  std::string input = scratch_name(".in");
  std::string output = scratch_name(".out");
};

Scratch& scratch() {
  static Scratch files;
  return files;
}

void remove_scratch_files() {
  std::remove(scratch().input.c_str());
  std::remove(scratch().output.c_str());
}

void redirect(int fd, int flags) {
  int null = open("/dev/null", flags);
  if (null < 0)
    return;
  dup2(null, fd);
  close(null);
}

void prepare_input() {
  static bool prepared = false;
  if (!prepared) {
    prepared = true;
    redirect(STDIN_FILENO, O_RDONLY);
    if (std::getenv("TOMO_FUZZ_VERBOSE") == nullptr) {
      // Text still buffered must go out before the descriptor changes, or it would end up in
      // /dev/null.
      std::fflush(stdout);
      redirect(STDOUT_FILENO, O_WRONLY);
    }
  }
  std::clearerr(stdin);
  error_report_reset();
}

}  // namespace

void fuzz_run_input(const uint8_t* data, size_t size, void (*body)(const uint8_t*, size_t)) {
  prepare_input();
  try {
    body(data, size);
  } catch (const std::runtime_error&) {
    // A fatal report: the program prints it and exits 1.
  }
  remove_scratch_files();
}

const std::string& fuzz_input_file(const uint8_t* data, size_t size) {
  const std::string& name = scratch().input;
  FILE* fp = std::fopen(name.c_str(), "wb");
  // A logic_error is not a runtime_error, so it passes the handler in fuzz_run_input instead of
  // counting as a fatal report.
  if (fp == nullptr)
    throw std::logic_error("cannot create the fuzz input file " + name);
  bool written = std::fwrite(data, 1, size, fp) == size;
  // fclose is evaluated first, so the file is closed after a short write too.
  if (std::fclose(fp) != 0 || !written)
    throw std::logic_error("cannot write the fuzz input file " + name);
  return name;
}

const std::string& fuzz_output_file() { return scratch().output; }

void fuzz_fail(const char* what) {
  std::fprintf(stderr, "fuzz target check failed: %s\n", what);
  std::abort();
}

unsigned fuzz_tail_byte(const uint8_t* data, size_t size, size_t k) {
  return k < size ? data[size - 1 - k] : 0u;
}
