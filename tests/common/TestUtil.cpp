/*
 * Supports tests that run programs in child processes, exchange data through files and capture
 * standard output. The runners build an argument list, fork through fork_program and prepare the
 * child in a callback before execv; run_program and run_program_with_memory only fill in
 * RunOptions for run_program_with. Input and output pass through files in a TempDir, read back
 * once the child has been waited for. Exit codes 125 to 127 report failures in the child before
 * the requested work began.
 */
#include "common/TestUtil.h"

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>

namespace testutil {

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "tomotest-XXXXXX").string();
  // mkdtemp replaces the X characters in place, so it needs a writable copy with its own
  // terminator.
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back('\0');
  if (mkdtemp(buf.data()) == nullptr)
    throw std::runtime_error("mkdtemp failed");
  m_path = buf.data();
}

TempDir::~TempDir() {
  std::error_code ec;
  // The error_code overload reports a failed removal in ec instead of throwing from the
  // destructor.
  std::filesystem::remove_all(m_path, ec);
}

std::string TempDir::file(const std::string& name) const { return m_path + "/" + name; }

std::string tool_path(const std::string& program) { return std::string(TOMO_TOOLS_DIR) + "/" + program; }

namespace {

std::vector<std::string> program_argv(const std::string& program,
                                      const std::vector<std::string>& args) {
  std::vector<std::string> argvStore;
  argvStore.push_back(tool_path(program));
  argvStore.insert(argvStore.end(), args.begin(), args.end());
  return argvStore;
}

// Forks a child that runs childSetup (false gives up with exit code 126) and
// then executes the program of argvStore; returns the child's process id.
pid_t fork_program(std::vector<std::string>& argvStore, const std::function<bool()>& childSetup) {
  // These pointers refer into argvStore, which must stay unchanged until execv has used them.
  std::vector<char*> argv;
  for (auto& a : argvStore)
    argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  // Output still buffered at the fork would exist in both processes and could be written twice.
  std::cout.flush();
  fflush(nullptr);
  pid_t pid = fork();
  if (pid < 0)
    throw std::runtime_error("fork failed");
  if (pid == 0) {
    if (!childSetup())
      _exit(126);
    execv(argv[0], argv.data());
    // Reached only when execv fails; _exit skips the exit handlers and stream flushing inherited
    // from the parent.
    _exit(127);
  }
  return pid;
}

}  // namespace

// The order matters: once setuid has given up root, the process may no longer change its groups.
bool drop_to_nobody(const std::vector<gid_t>& groups) {
  return setgroups(groups.size(), groups.empty() ? nullptr : groups.data()) == 0 &&
         setgid(kNobody) == 0 && setuid(kNobody) == 0;
}

int in_child(const std::function<int()>& body, bool asNobody) {
  std::cout.flush();
  fflush(nullptr);
  const pid_t pid = fork();
  if (pid < 0)
    throw std::runtime_error("fork failed");
  if (pid == 0) {
    if (asNobody && !drop_to_nobody())
      _exit(125);
    // Only the low eight bits of the result reach the parent, so a body returning 256 is seen as
    // 0.
    _exit(body());
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

RunResult run_program(const std::string& program, const std::vector<std::string>& args,
                      const std::string& cwd, const std::string& stdinText) {
  RunOptions options;
  options.cwd = cwd;
  options.stdinText = stdinText;
  return run_program_with(program, args, options);
}

// Files instead of pipes mean that a program writing a lot to both outputs cannot block on a full
// pipe while the parent waits.
RunResult run_program_with(const std::string& program, const std::vector<std::string>& args,
                           const RunOptions& options) {
  TempDir io;
  std::string inPath = io.file("stdin"), outPath = io.file("stdout"), errPath = io.file("stderr");
  write_file_text(inPath, options.stdinText);
  std::vector<std::string> argvStore = program_argv(program, args);
  pid_t pid = fork_program(argvStore, [&] {
    const std::string& stdoutTo = options.stdoutPath.empty() ? outPath : options.stdoutPath;
    // The files are opened before the rights are dropped, because the TempDir and its 0600 files
    // belong to the caller. Opening also precedes chdir, so a relative stdoutPath is resolved
    // against the caller's folder, not options.cwd.
    int in = open(inPath.c_str(), O_RDONLY);
    int out = open(stdoutTo.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (in < 0 || out < 0 || err < 0 || chdir(options.cwd.c_str()) != 0)
      return false;
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    if (options.asNobody && !drop_to_nobody())
      return false;
    if (options.fileSizeLimit > 0) {
      // An ignored signal stays ignored across execv, so the program sees a failed write instead
      // of being killed.
      signal(SIGXFSZ, SIG_IGN);
      const rlimit limit = {static_cast<rlim_t>(options.fileSizeLimit),
                            static_cast<rlim_t>(options.fileSizeLimit)};
      if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
        return false;
    }
    if (options.addressSpaceBytes > 0) {
      struct rlimit limit;
      if (getrlimit(RLIMIT_AS, &limit) != 0)
        return false;
      // Only the soft limit changes; setrlimit refuses a value above the hard limit, and the child
      // then exits with 126.
      limit.rlim_cur = options.addressSpaceBytes;
      if (setrlimit(RLIMIT_AS, &limit) != 0)
        return false;
    }
    return true;
  });
  int status = 0;
  waitpid(pid, &status, 0);
  RunResult r;
  r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  // With stdoutPath set, outPath was never created, and read_file_text returns an empty string for
  // a file it cannot open.
  r.out = read_file_text(outPath);
  r.err = read_file_text(errPath);
  return r;
}

RunResult run_program_with_memory(const std::string& program,
                                  const std::vector<std::string>& args, const std::string& cwd,
                                  size_t addressSpaceBytes) {
  RunOptions options;
  options.cwd = cwd;
  // A limit of 0 makes run_program_with leave the address space alone.
  options.addressSpaceBytes = address_space_limit_works() ? addressSpaceBytes : 0;
  return run_program_with(program, args, options);
}

pid_t fork_program(const std::string& program, const std::vector<std::string>& args,
                   const std::function<bool()>& childSetup) {
  std::vector<std::string> argvStore = program_argv(program, args);
  return fork_program(argvStore, childSetup);
}

int start_program(const std::string& program, const std::vector<std::string>& args,
                  const std::string& cwd) {
  std::vector<std::string> argvStore = program_argv(program, args);
  return fork_program(argvStore, [&] {
    int null = open("/dev/null", O_RDWR);
    if (null < 0 || chdir(cwd.c_str()) != 0)
      return false;
    dup2(null, 0);
    dup2(null, 1);
    dup2(null, 2);
    // A caller run in the background may ignore these; the program gets
    // them as a terminal would send them.
    for (int sig : {SIGINT, SIGTERM, SIGHUP})
      signal(sig, SIG_DFL);
    return true;
  });
}

std::vector<std::string> folder_entries(const std::string& path) {
  std::vector<std::string> names;
  // Throws std::filesystem::filesystem_error when the folder cannot be opened.
  for (const auto& entry : std::filesystem::directory_iterator(path))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<unsigned char> read_file_bytes(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::vector<unsigned char>((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

std::string read_file_text(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

void write_file_bytes(const std::string& path, const std::vector<unsigned char>& bytes) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void write_file_text(const std::string& path, const std::string& text) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f << text;
}

bool file_exists(const std::string& path) { return std::filesystem::exists(path); }

void put_le16(std::vector<unsigned char>& b, int v) {
  b.push_back(v & 0xff);
  b.push_back((v >> 8) & 0xff);
}

void put_le32(std::vector<unsigned char>& b, long v) {
  for (int i = 0; i < 4; i++)
    b.push_back((v >> (8 * i)) & 0xff);
}

void put_lef32(std::vector<unsigned char>& b, float v) {
  uint32_t u;
  std::memcpy(&u, &v, 4);
  // put_le32 writes the bit pattern, not the numeric value: 1.0f is 0x3F800000 and becomes 00 00
  // 80 3F.
  put_le32(b, static_cast<long>(u));
}

void put_lef64(std::vector<unsigned char>& b, double v) {
  uint64_t u;
  std::memcpy(&u, &v, 8);
  for (int i = 0; i < 8; i++)
    b.push_back((u >> (8 * i)) & 0xff);
}

CaptureStdout::CaptureStdout() : m_done(false) {
  char name[] = "/tmp/tomocapture-XXXXXX";
  int fd = mkstemp(name);
  if (fd < 0)
    throw std::runtime_error("mkstemp failed");
  m_path = name;
  // Text buffered before the capture must go to the old output, so both buffers are emptied before
  // descriptor 1 is redirected.
  std::cout.flush();
  fflush(stdout);
  m_savedFd = dup(1);
  dup2(fd, 1);
  close(fd);
}

std::string CaptureStdout::finish() {
  // A second call returns an empty string, which lets the destructor call finish whether or not
  // the caller already has.
  if (m_done)
    return std::string();
  // The reverse of the constructor: captured text still in the buffers has to reach the file
  // before descriptor 1 is restored.
  std::cout.flush();
  fflush(stdout);
  dup2(m_savedFd, 1);
  close(m_savedFd);
  m_done = true;
  std::string text = read_file_text(m_path);
  unlink(m_path.c_str());
  return text;
}

CaptureStdout::~CaptureStdout() { finish(); }

bool set_append_only(const std::string& folder, bool on) {
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY);
  int flags = 0;
  // The present flags are read first so that the folder's other flags are written back unchanged.
  bool ok = fd >= 0 && ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  if (ok) {
    flags = on ? flags | FS_APPEND_FL : flags & ~FS_APPEND_FL;
    ok = ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  }
  if (fd >= 0)
    close(fd);
  return ok;
}

// Opening a pipe for reading waits for a writer, so the child does it and the caller stays free to
// start one. The result is -1 when fork fails.
pid_t read_pipe_into(const std::string& fifo, const std::string& got) {
  fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    const int in = open(fifo.c_str(), O_RDONLY);
    std::string text;
    char block[65536];
    ssize_t n;
    // read returns 0 once every writer has closed the pipe; only then is got written, so wait for
    // the child before reading that file.
    while (in >= 0 && (n = read(in, block, sizeof block)) > 0)
      text.append(block, static_cast<size_t>(n));
    testutil::write_file_text(got, text);
    _exit(in >= 0 ? 0 : 1);
  }
  return pid;
}

}  // namespace testutil
