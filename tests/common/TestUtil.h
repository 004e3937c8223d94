#ifndef TESTS_COMMON_TESTUTIL_H
#define TESTS_COMMON_TESTUTIL_H

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

namespace testutil {

// A fresh folder under the system's temporary folder, removed with its
// contents when the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return m_path; }
  // path() + "/" + name
  std::string file(const std::string& name) const;

 private:
  std::string m_path;
};

struct RunResult {
  int exitCode = -1;  // the exit status, or -1 when the program died of a signal
  std::string out;
  std::string err;
};

// Runs one of the suite's programs (by name, from the build's bin folder) with
// the given arguments in the folder cwd, feeding it stdinText on standard input.
RunResult run_program(const std::string& program, const std::vector<std::string>& args,
                      const std::string& cwd = ".", const std::string& stdinText = "");

// How run_program_with runs a program, beyond its arguments.
struct RunOptions {
  std::string cwd = ".";
  std::string stdinText;
  // A limit in bytes on the size of every file the program writes (what
  // ulimit -f sets), with SIGXFSZ ignored so that a write past it fails with
  // EFBIG: a full disk without root. 0 for none. The captured standard output
  // and error count against it too.
  long long fileSizeLimit = 0;
  // A file (such as /dev/full) that takes the program's standard output in
  // place of the capture; RunResult::out then stays empty.
  std::string stdoutPath;
  // A limit in bytes on the program's address space, so that an allocation
  // beyond it fails at once instead of taking the machine's memory. 0 for
  // none.
  size_t addressSpaceBytes = 0;
  // Runs the program as the unprivileged kNobody (the test must be root).
  bool asNobody = false;
};

RunResult run_program_with(const std::string& program, const std::vector<std::string>& args,
                           const RunOptions& options);

// False in a build with AddressSanitizer, which reserves more address space
// than any limit on it allows and reports a failed allocation itself.
constexpr bool address_space_limit_works() {
#if defined(__SANITIZE_ADDRESS__)
  return false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
  return false;
#else
  return true;
#endif
#else
  return true;
#endif
}

// As run_program, with the program's address space limited to the given
// number of bytes (where address_space_limit_works).
RunResult run_program_with_memory(const std::string& program,
                                  const std::vector<std::string>& args, const std::string& cwd,
                                  size_t addressSpaceBytes);

// Starts a program in the folder cwd with its standard input, output and
// error on /dev/null and SIGINT, SIGTERM and SIGHUP at their default actions,
// and returns at once with its process id; the caller waits for it.
int start_program(const std::string& program, const std::vector<std::string>& args,
                  const std::string& cwd);

// Forks a child that runs childSetup (false gives up with exit code 126)
// and then executes the program with args; returns the child's process id
// at once, for the caller to wait for.
pid_t fork_program(const std::string& program, const std::vector<std::string>& args,
                   const std::function<bool()>& childSetup);

// The unprivileged user and group that tests act as when run as root.
const uid_t kNobody = 65534;

// Drops the calling process (a forked child) to uid and gid kNobody with
// the given supplementary groups; false when that is refused.
bool drop_to_nobody(const std::vector<gid_t>& groups = {});

// Runs body in a forked child, as kNobody when asNobody (which needs root),
// and returns what body returned: -1 when the child did not exit normally,
// 125 when it could not drop its rights.
int in_child(const std::function<int()>& body, bool asNobody = false);

// Sets or clears the append-only flag of a folder; false where the file
// system has none (or the caller may not set it).
bool set_append_only(const std::string& folder, bool on);

// Reads everything from the named pipe fifo in a child and writes it to the
// file got; returns the child's process id (it exits 1 where the pipe could
// not be opened).
pid_t read_pipe_into(const std::string& fifo, const std::string& got);

// The names in a folder, "." and ".." left out, sorted.
std::vector<std::string> folder_entries(const std::string& path);

// The full path of a built program.
std::string tool_path(const std::string& program);

std::vector<unsigned char> read_file_bytes(const std::string& path);
std::string read_file_text(const std::string& path);
void write_file_bytes(const std::string& path, const std::vector<unsigned char>& bytes);
void write_file_text(const std::string& path, const std::string& text);
bool file_exists(const std::string& path);

// Little-endian byte builders for writing expected files out by hand.
void put_le16(std::vector<unsigned char>& b, int v);
void put_le32(std::vector<unsigned char>& b, long v);
void put_lef32(std::vector<unsigned char>& b, float v);
void put_lef64(std::vector<unsigned char>& b, double v);

// Captures what a piece of code writes to the C stdout (and std::cout).
class CaptureStdout {
 public:
  CaptureStdout();
  ~CaptureStdout();
  // Stops capturing and returns the text.
  std::string finish();

 private:
  int m_savedFd;
  std::string m_path;
  bool m_done;
};

}  // namespace testutil

#endif
