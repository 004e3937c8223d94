// What every program writes, run as a user runs it: an output is replaced
// whole or not at all (a full disk, a size limit, a signal, a name of the
// longest legal length), standard output named as the output is written into
// as it stands, and a printout that cannot be written is a failure.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "common/TestUtil.h"

namespace {

using testutil::folder_entries;
using testutil::RunOptions;
using testutil::RunResult;
using testutil::TempDir;

// Stands for the output's name in a case's arguments.
const char kOut[] = "@";

// The size limit of the full-disk runs: every big output is well past it.
const long long kDiskLimit = 4096;

struct WriterCase {
  const char* name;
  const char* program;
  std::vector<std::string> small;  // a run that writes a small output
  std::vector<std::string> big;    // a run that writes an output past kDiskLimit
};

const WriterCase kWriters[] = {
    {"rayscan", "rayscan", {kOut, "8", "4", "--phantom", "herman"},
     {kOut, "256", "128", "--phantom", "herman"}},
    {"shapepaint", "shapepaint", {kOut, "4", "4", "--phantom", "herman"},
     {kOut, "128", "128", "--phantom", "herman"}},
    {"tomobuild", "tomobuild", {"in.pj", kOut, "4", "4"}, {"in.pj", kOut, "128", "128"}},
    {"sinoview", "sinoview", {"in.pj", kOut}, {"big.pj", kOut}},
    {"pgm", "picconvert", {"in.if", kOut}, {"in.if", kOut, "--scale", "16"}},
    {"pgmasc", "picconvert", {"in.if", kOut, "--format", "pgmasc"},
     {"in.if", kOut, "--format", "pgmasc", "--scale", "16"}},
    // a PNG needs pixels that do not compress away
    {"png", "picconvert", {"in.if", kOut, "--format", "png"},
     {"noisy.if", kOut, "--format", "png"}},
    {"png16", "picconvert", {"in.if", kOut, "--format", "png16"},
     {"noisy.if", kOut, "--format", "png16"}},
};

std::vector<std::string> with_output(std::vector<std::string> args, const std::string& out) {
  for (std::string& arg : args)
    if (arg == kOut)
      arg = out;
  return args;
}

// How run_as_a_shell_runs starts a program, beyond its arguments.
struct ShellRun {
  std::string stdoutPath;        // where standard output goes
  int stdoutFlags = O_WRONLY | O_CREAT | O_TRUNC;
  long long fileSizeLimit = 0;   // ulimit -f in bytes, SIGXFSZ at its default; 0 for none
};

// Runs a program in cwd as a shell starts it: every signal at its default
// action, no core files, standard input and error on /dev/null. Returns the
// wait status.
int run_as_a_shell_runs(const std::string& program, const std::vector<std::string>& args,
                        const std::string& cwd, const ShellRun& how, pid_t* started = nullptr) {
  const pid_t pid = testutil::fork_program(program, args, [&] {
    const int null = open("/dev/null", O_RDWR);
    const int out = open(how.stdoutPath.c_str(), how.stdoutFlags, 0644);
    if (null < 0 || out < 0 || chdir(cwd.c_str()) != 0)
      return false;
    dup2(null, 0);
    dup2(out, 1);
    dup2(null, 2);
    for (int sig = 1; sig < NSIG; sig++)
      signal(sig, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    const rlimit noCore = {0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    if (how.fileSizeLimit > 0) {
      const rlimit limit = {static_cast<rlim_t>(how.fileSizeLimit),
                            static_cast<rlim_t>(how.fileSizeLimit)};
      if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
        return false;
    }
    return true;
  });
  if (started != nullptr) {
    *started = pid;
    return 0;
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return status;
}

class Outputs : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(run("rayscan", {"in.pj", "16", "8", "--phantom", "herman"}).exitCode, 0);
    ASSERT_EQ(run("rayscan", {"big.pj", "256", "64", "--phantom", "herman"}).exitCode, 0);
    ASSERT_EQ(run("shapepaint", {"in.if", "16", "16", "--phantom", "herman"}).exitCode, 0);
    // a reconstruction from few detectors: its pixels are all different
    ASSERT_EQ(run("tomobuild", {"in.pj", "noisy.if", "128", "128"}).exitCode, 0);
    inputs = folder_entries(dir.path());
  }

  RunResult run(const std::string& program, const std::vector<std::string>& args,
                long long fileSizeLimit = 0, const std::string& stdoutPath = "") {
    RunOptions options;
    options.cwd = dir.path();
    options.fileSizeLimit = fileSizeLimit;
    options.stdoutPath = stdoutPath;
    return testutil::run_program_with(program, args, options);
  }

  std::vector<std::string> inputs_and(const std::string& name) const {
    std::vector<std::string> names = inputs;
    names.push_back(name);
    std::sort(names.begin(), names.end());
    return names;
  }

  TempDir dir;
  std::vector<std::string> inputs;
};

TEST_F(Outputs, AFullDiskKeepsTheOlderFileByteForByte) {
  for (const WriterCase& c : kWriters) {
    SCOPED_TRACE(c.name);
    // the big run does need more room than the limit gives
    ASSERT_EQ(run(c.program, with_output(c.big, "probe")).exitCode, 0);
    ASSERT_GT(static_cast<long long>(testutil::read_file_bytes(dir.file("probe")).size()),
              kDiskLimit);
    unlink(dir.file("probe").c_str());

    ASSERT_EQ(run(c.program, with_output(c.small, "out")).exitCode, 0);
    const std::vector<unsigned char> older = testutil::read_file_bytes(dir.file("out"));
    ASSERT_LT(static_cast<long long>(older.size()), kDiskLimit);

    const RunResult full = run(c.program, with_output(c.big, "out"), kDiskLimit);
    EXPECT_EQ(full.exitCode, 1) << full.out << full.err;
    // the message ends with the system's reason
    EXPECT_NE(full.out.find(": File too large\n"), std::string::npos) << full.out << full.err;
    EXPECT_EQ(testutil::read_file_bytes(dir.file("out")), older);
    EXPECT_EQ(folder_entries(dir.path()), inputs_and("out"));

    // the same under ulimit -f as a shell sets it, SIGXFSZ at its default
    TempDir capture;
    ShellRun limited;
    limited.stdoutPath = capture.file("out");
    limited.fileSizeLimit = kDiskLimit;
    const int status = run_as_a_shell_runs(c.program, with_output(c.big, "out"), dir.path(), limited);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
    EXPECT_NE(testutil::read_file_text(capture.file("out")).find(": File too large\n"),
              std::string::npos);
    EXPECT_EQ(testutil::read_file_bytes(dir.file("out")), older);
    EXPECT_EQ(folder_entries(dir.path()), inputs_and("out"));
    unlink(dir.file("out").c_str());
  }
}

TEST_F(Outputs, ANameOfTheLongestLegalLengthIsWritten) {
  for (const WriterCase& c : kWriters) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(run(c.program, with_output(c.small, "short")).exitCode, 0);
    const size_t size = testutil::read_file_bytes(dir.file("short")).size();
    unlink(dir.file("short").c_str());
    for (size_t length : {254u, 255u}) {
      const std::string name(length, 'o');
      // written twice: once new, once over the older file
      for (int pass = 0; pass < 2; pass++) {
        const RunResult r = run(c.program, with_output(c.small, name));
        EXPECT_EQ(r.exitCode, 0) << length << ": " << r.out << r.err;
        EXPECT_EQ(testutil::read_file_bytes(dir.file(name)).size(), size) << length;
        EXPECT_EQ(folder_entries(dir.path()), inputs_and(name)) << length;
      }
      unlink(dir.file(name).c_str());
    }
  }
}

TEST_F(Outputs, ASignalDuringTheWriteLeavesNoTemporary) {
  // 16 x 16 at scale 1000 is a 256 MB PGM: the write is long under way when
  // the signal comes.
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGALRM, SIGUSR1, SIGUSR2, SIGXCPU}) {
    SCOPED_TRACE(strsignal(sig));
    ASSERT_EQ(run("picconvert", {"in.if", "out.pgm"}).exitCode, 0);
    const std::vector<unsigned char> older = testutil::read_file_bytes(dir.file("out.pgm"));
    ShellRun quiet;
    quiet.stdoutPath = "/dev/null";
    pid_t pid = 0;
    run_as_a_shell_runs("picconvert", {"in.if", "out.pgm", "--scale", "1000"}, dir.path(), quiet,
                        &pid);
    // wait for the temporary to appear beside the output
    bool seen = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!seen && std::chrono::steady_clock::now() < deadline) {
      seen = folder_entries(dir.path()).size() > inputs_and("out.pgm").size();
      if (!seen)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    kill(pid, seen ? sig : SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(seen);
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), sig);
    EXPECT_EQ(testutil::read_file_bytes(dir.file("out.pgm")), older);
    EXPECT_EQ(folder_entries(dir.path()), inputs_and("out.pgm"));
  }
}

TEST_F(Outputs, AFailureThatShowsOnlyAtTheCloseKeepsTheOlderFile) {
  // 80 x 80 samples: past the size limit, but within the stream's buffer, so
  // the write fails only when the file is closed.
  const std::vector<std::string> args = {"in.if", "out.pgm", "--scale", "5"};
  ASSERT_EQ(run("picconvert", args).exitCode, 0);
  const size_t size = testutil::read_file_bytes(dir.file("out.pgm")).size();
  ASSERT_GT(size, static_cast<size_t>(kDiskLimit));
  ASSERT_LT(size, 8192u);
  ASSERT_EQ(run("picconvert", {"in.if", "out.pgm"}).exitCode, 0);
  const std::vector<unsigned char> older = testutil::read_file_bytes(dir.file("out.pgm"));
  const RunResult full = run("picconvert", args, kDiskLimit);
  EXPECT_EQ(full.exitCode, 1);
  EXPECT_EQ(full.out, "SEVERE ERROR: Unable to write file out.pgm: File too large\n");
  EXPECT_EQ(testutil::read_file_bytes(dir.file("out.pgm")), older);
  EXPECT_EQ(folder_entries(dir.path()), inputs_and("out.pgm"));
}

TEST_F(Outputs, StandardOutputAsTheOutputIsAppendedToWhatIsThere) {
  for (const WriterCase& c : kWriters) {
    SCOPED_TRACE(c.name);
    // the same output as a file of its own, to compare with
    ASSERT_EQ(run(c.program, with_output(c.small, "ref")).exitCode, 0);
    const std::vector<unsigned char> ref = testutil::read_file_bytes(dir.file("ref"));
    unlink(dir.file("ref").c_str());
    for (const char* name : {"/dev/stdout", "/dev/fd/1"}) {
      SCOPED_TRACE(name);
      TempDir logs;
      const std::string log = logs.file("log");
      testutil::write_file_text(log, "kept\n");
      ShellRun appending;
      appending.stdoutPath = log;
      appending.stdoutFlags = O_WRONLY | O_APPEND;
      const int status = run_as_a_shell_runs(c.program, with_output(c.small, name), dir.path(),
                                             appending);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
      const std::vector<unsigned char> bytes = testutil::read_file_bytes(log);
      ASSERT_EQ(bytes.size(), ref.size() + 5);
      EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 5), "kept\n");
      // the header as written, its size field rewritten in place: the same
      // first bytes (the dates further on may differ)
      EXPECT_TRUE(std::equal(ref.begin(), ref.begin() + 4, bytes.begin() + 5));
      if (std::string(c.program) == "picconvert") {
        EXPECT_TRUE(std::equal(ref.begin(), ref.end(), bytes.begin() + 5));
      }
      EXPECT_EQ(folder_entries(logs.path()), std::vector<std::string>{"log"});
      EXPECT_EQ(folder_entries(dir.path()), inputs);
    }
  }
  // a standard output that takes nothing makes the run a failure
  if (testutil::file_exists("/dev/full")) {
    ShellRun full;
    full.stdoutPath = "/dev/full";
    full.stdoutFlags = O_WRONLY;
    const int status = run_as_a_shell_runs("picconvert", {"in.if", "/dev/stdout"}, dir.path(), full);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
  }
}

TEST_F(Outputs, EveryPrintoutToAFailingStandardOutputIsAFailure) {
  if (!testutil::file_exists("/dev/full"))
    GTEST_SKIP() << "no /dev/full";
  struct Case {
    const char* program;
    std::vector<std::string> args;
  };
  const Case cases[] = {
      {"scanstat", {"in.pj"}},
      {"scanstat", {"in.pj", "--dump"}},
      {"picconvert", {"in.if", "--format", "disp", "--stats"}},
      {"picconvert", {"in.if", "--format", "disp", "--labels"}},
      {"picconvert", {"in.if", "out.pgm", "--stats"}},
      {"sinoview", {"in.pj", "out.if", "--dump"}},
      {"sinoview", {"in.pj", "out.if", "--verbose"}},
      {"tomobuild", {"in.pj", "out.if", "8", "8", "--verbose"}},
      {"rayscan", {"out.pj", "8", "4", "--phantom", "herman", "--verbose"}},
      {"shapepaint", {"out.if", "8", "8", "--phantom", "herman", "--verbose"}},
      {"rayscan", {"--help"}},
      {"tomobuild", {"--help"}},
      {"shapepaint", {"--help"}},
      {"picconvert", {"--help"}},
      {"sinoview", {"--version"}},
      {"scanstat", {"--version"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.program) + " " + c.args.back());
    const RunResult ok = run(c.program, c.args);
    EXPECT_EQ(ok.exitCode, 0) << ok.out << ok.err;
    EXPECT_NE(ok.out, "");
    const RunResult full = run(c.program, c.args, 0, "/dev/full");
    EXPECT_EQ(full.exitCode, 1);
    EXPECT_EQ(full.err, "Error writing standard output\n");
  }
}

TEST_F(Outputs, AClosedPipeEndsTheProgramAsUsual) {
  // The reader has gone before the first byte: the write raises SIGPIPE,
  // which ends the program with its default action.
  const pid_t pid = testutil::fork_program("scanstat", {"big.pj", "--dump"}, [&] {
    int fds[2];
    if (pipe(fds) != 0 || chdir(dir.path().c_str()) != 0)
      return false;
    close(fds[0]);
    dup2(fds[1], 1);
    signal(SIGPIPE, SIG_DFL);
    return true;
  });
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status)) << status;
  EXPECT_EQ(WTERMSIG(status), SIGPIPE);
}

}  // namespace
