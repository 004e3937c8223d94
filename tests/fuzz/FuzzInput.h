#ifndef TESTS_FUZZ_FUZZINPUT_H
#define TESTS_FUZZ_FUZZINPUT_H

#include <cstddef>
#include <cstdint>
#include <string>

// Helpers shared by the fuzz targets. Each input is treated as one run of a
// program: the error reporter starts from a zero count, standard output goes
// nowhere (set TOMO_FUZZ_VERBOSE to see it) and standard input is empty, so
// that nothing waits for a terminal.

// Runs one input through body as one run of a program: prepares the process
// once and the error reporter for every input, treats a fatal report (an
// exception the program's entry would print) as the end of the run, and
// removes the scratch files afterwards. Any other exception escapes, as a
// finding.
void fuzz_run_input(const uint8_t* data, size_t size, void (*body)(const uint8_t*, size_t));

// Writes the input to this process's scratch file (in /dev/shm where there is
// one, else the temporary folder) and returns its name, for the readers that
// take a file name. The same name is reused for every input.
const std::string& fuzz_input_file(const uint8_t* data, size_t size);

// The name of a second scratch file of this process, for outputs.
const std::string& fuzz_output_file();

// Option choices taken from the input's last bytes: byte k from the end, or 0
// for a shorter input. The bytes stay part of the file as well, so the seed
// files are the programs' own files unchanged.
unsigned fuzz_tail_byte(const uint8_t* data, size_t size, size_t k);

// Reports a broken expectation of a target (a file written and read back
// that differs from what was read) and aborts, so that the fuzzer keeps the
// input as a crash.
[[noreturn]] void fuzz_fail(const char* what);

#endif
