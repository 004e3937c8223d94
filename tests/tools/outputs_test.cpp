// What every program writes, run as a user runs it: an output is replaced
// whole or not at all (a full disk, a size limit, a signal, a name of the
// longest legal length), standard output named as the output is written into
// as it stands, and a printout that cannot be written is a failure.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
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
  std::string stdoutPath;        // where standard output goes; "" for closed (>&-)
  int stdoutFlags = O_WRONLY | O_CREAT | O_TRUNC;
  long long fileSizeLimit = 0;   // ulimit -f in bytes, SIGXFSZ at its default; 0 for none
  std::string stdinPath = "/dev/null";
  std::string stderrPath = "/dev/null";
  bool asNobody = false;         // run as uid 65534
  bool ignorePipe = false;       // SIGPIPE ignored, as under some daemons
};

// Runs a program in cwd as a shell starts it: every signal at its default
// action, no core files, standard input and error on /dev/null. Returns the
// wait status.
int run_as_a_shell_runs(const std::string& program, const std::vector<std::string>& args,
                        const std::string& cwd, const ShellRun& how, pid_t* started = nullptr) {
  const pid_t pid = testutil::fork_program(program, args, [&] {
    const int in = open(how.stdinPath.c_str(), O_RDONLY);
    const int out =
        how.stdoutPath.empty() ? -1 : open(how.stdoutPath.c_str(), how.stdoutFlags, 0644);
    const int err = open(how.stderrPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (in < 0 || err < 0 || (out < 0 && !how.stdoutPath.empty()) || chdir(cwd.c_str()) != 0)
      return false;
    dup2(in, 0);
    if (out >= 0)
      dup2(out, 1);
    else
      close(1);
    dup2(err, 2);
    if (how.asNobody && !testutil::drop_to_nobody())
      return false;
    for (int sig = 1; sig < NSIG; sig++)
      signal(sig, sig == SIGPIPE && how.ignorePipe ? SIG_IGN : SIG_DFL);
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

// The users a case runs as: the test's own, and uid 65534 where the test is
// root.
std::vector<bool> users() {
  return geteuid() == 0 ? std::vector<bool>{false, true} : std::vector<bool>{false};
}

const char* user_name(bool asUser) { return asUser ? "as uid 65534" : "as the test's user"; }

int exit_code(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : -1; }

class Outputs : public testing::Test {
 protected:
  void SetUp() override {
    // uid 65534 reads the inputs and writes its outputs here too
    if (geteuid() == 0) {
      ASSERT_EQ(chown(dir.path().c_str(), testutil::kNobody, testutil::kNobody), 0);
    }
    ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
    ASSERT_EQ(run("rayscan", {"in.pj", "16", "8", "--phantom", "herman"}).exitCode, 0);
    ASSERT_EQ(run("rayscan", {"big.pj", "256", "64", "--phantom", "herman"}).exitCode, 0);
    ASSERT_EQ(run("shapepaint", {"in.if", "16", "16", "--phantom", "herman"}).exitCode, 0);
    // a reconstruction from few detectors: its pixels are all different
    ASSERT_EQ(run("tomobuild", {"in.pj", "noisy.if", "128", "128"}).exitCode, 0);
    inputs = folder_entries(dir.path());
  }

  RunResult run(const std::string& program, const std::vector<std::string>& args,
                long long fileSizeLimit = 0, const std::string& stdoutPath = "",
                bool asNobody = false) {
    RunOptions options;
    options.asNobody = asNobody;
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

  // The output of writer c's small run as a file of its own.
  std::vector<unsigned char> reference(const WriterCase& c) {
    const RunResult r = run(c.program, with_output(c.small, "ref"));
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    const std::vector<unsigned char> bytes = testutil::read_file_bytes(dir.file("ref"));
    unlink(dir.file("ref").c_str());
    return bytes;
  }

  // Expects got to be the output ref of writer c, written at another time:
  // picconvert's bytes are the same, the others' first bytes and size.
  static void expect_same_output(const WriterCase& c, const std::vector<unsigned char>& ref,
                                 const std::vector<unsigned char>& got) {
    ASSERT_EQ(got.size(), ref.size());
    if (std::string(c.program) == "picconvert") {
      EXPECT_EQ(got, ref);
    } else {
      EXPECT_TRUE(std::equal(ref.begin(), ref.begin() + 4, got.begin()));
    }
  }

  TempDir dir;
  std::vector<std::string> inputs;
};

TEST_F(Outputs, AFullDiskKeepsTheOlderFileByteForByte) {
  for (bool asUser : users()) {
    for (const WriterCase& c : kWriters) {
      SCOPED_TRACE(user_name(asUser));
      SCOPED_TRACE(c.name);
      // the big run does need more room than the limit gives
      ASSERT_EQ(run(c.program, with_output(c.big, "probe"), 0, "", asUser).exitCode, 0);
      ASSERT_GT(static_cast<long long>(testutil::read_file_bytes(dir.file("probe")).size()),
                kDiskLimit);
      unlink(dir.file("probe").c_str());

      ASSERT_EQ(run(c.program, with_output(c.small, "out"), 0, "", asUser).exitCode, 0);
      const std::vector<unsigned char> older = testutil::read_file_bytes(dir.file("out"));
      ASSERT_LT(static_cast<long long>(older.size()), kDiskLimit);

      const RunResult full = run(c.program, with_output(c.big, "out"), kDiskLimit, "", asUser);
      EXPECT_EQ(full.exitCode, 1) << full.out << full.err;
      // the message ends with the system's reason
      EXPECT_NE(full.out.find(": File too large\n"), std::string::npos) << full.out << full.err;
      // and no other reason before it
      EXPECT_EQ(full.out.find("seeking"), std::string::npos) << full.out;
      EXPECT_EQ(testutil::read_file_bytes(dir.file("out")), older);
      EXPECT_EQ(folder_entries(dir.path()), inputs_and("out"));

      // the same under ulimit -f as a shell sets it, SIGXFSZ at its default
      TempDir capture;
      ShellRun limited;
      limited.stdoutPath = capture.file("out");
      limited.fileSizeLimit = kDiskLimit;
      limited.asNobody = asUser;
      const int status =
          run_as_a_shell_runs(c.program, with_output(c.big, "out"), dir.path(), limited);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
      EXPECT_NE(testutil::read_file_text(capture.file("out")).find(": File too large\n"),
                std::string::npos);
      EXPECT_EQ(testutil::read_file_bytes(dir.file("out")), older);
      EXPECT_EQ(folder_entries(dir.path()), inputs_and("out"));
      unlink(dir.file("out").c_str());
    }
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
  for (bool asUser : users()) {
    for (const WriterCase& c : kWriters) {
      SCOPED_TRACE(user_name(asUser));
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
        appending.asNobody = asUser;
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
      full.asNobody = asUser;
      const int status =
          run_as_a_shell_runs("picconvert", {"in.if", "/dev/stdout"}, dir.path(), full);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
    }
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

TEST_F(Outputs, EveryWriterWritesIntoANamedPipeAndAPipeOnStandardOutput) {
  for (const WriterCase& c : kWriters) {
    SCOPED_TRACE(c.name);
    const std::vector<unsigned char> ref = reference(c);
    for (bool asUser : users()) {
      SCOPED_TRACE(user_name(asUser));
      const std::string fifo = dir.file("pipe");
      ASSERT_EQ(mkfifo(fifo.c_str(), 0666), 0);
      ASSERT_EQ(chmod(fifo.c_str(), 0666), 0);
      TempDir got;
      chmod(got.path().c_str(), 0777);
      const pid_t reader = testutil::read_pipe_into(fifo, got.file("got"));
      ShellRun quiet;
      quiet.stdoutPath = "/dev/null";
      quiet.asNobody = asUser;
      EXPECT_EQ(exit_code(run_as_a_shell_runs(c.program, with_output(c.small, "pipe"), dir.path(),
                                              quiet)),
                0);
      int status = 0;
      waitpid(reader, &status, 0);
      expect_same_output(c, ref, testutil::read_file_bytes(got.file("got")));
      struct stat info;
      ASSERT_EQ(lstat(fifo.c_str(), &info), 0);
      EXPECT_TRUE(S_ISFIFO(info.st_mode));
      EXPECT_EQ(folder_entries(dir.path()), inputs_and("pipe"));

      // standard output a pipe under a size limit far below the output: a
      // pipe takes any amount, and nothing is held in a file meanwhile
      const pid_t second = testutil::read_pipe_into(fifo, got.file("got"));
      ShellRun limited;
      limited.stdoutPath = fifo;
      limited.stdoutFlags = O_WRONLY;
      limited.fileSizeLimit = 512;
      limited.asNobody = asUser;
      EXPECT_EQ(exit_code(run_as_a_shell_runs(c.program, with_output(c.small, "/dev/stdout"),
                                              dir.path(), limited)),
                0);
      waitpid(second, &status, 0);
      expect_same_output(c, ref, testutil::read_file_bytes(got.file("got")));
      unlink(fifo.c_str());
    }
  }
}

TEST_F(Outputs, ConcurrentWritersOfOneNameAllSucceed) {
  const RunResult first = run("picconvert", {"in.if", "ref.pgm"});
  ASSERT_EQ(first.exitCode, 0);
  const std::vector<unsigned char> ref = testutil::read_file_bytes(dir.file("ref.pgm"));
  unlink(dir.file("ref.pgm").c_str());
  for (bool asUser : users()) {
    SCOPED_TRACE(user_name(asUser));
    const std::string name = asUser ? "user.pgm" : "own.pgm";
    ShellRun quiet;
    quiet.stdoutPath = "/dev/null";
    quiet.asNobody = asUser;
    int failures = 0;
    for (int round = 0; round < 100; round++) {
      pid_t pids[4];
      for (pid_t& pid : pids)
        run_as_a_shell_runs("picconvert", {"in.if", name}, dir.path(), quiet, &pid);
      for (pid_t pid : pids) {
        int status = 0;
        waitpid(pid, &status, 0);
        failures += exit_code(status) != 0;
      }
    }
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(testutil::read_file_bytes(dir.file(name)), ref);
    EXPECT_EQ(folder_entries(dir.path()), inputs_and(name));
    unlink(dir.file(name).c_str());
  }
}

TEST_F(Outputs, TheKernelsRuleForFilesInSharedStickyFoldersHolds) {
  if (geteuid() != 0)
    GTEST_SKIP() << "needs root to set fs.protected_regular and act as two users";
  const char kSetting[] = "/proc/sys/fs/protected_regular";
  std::string saved;
  std::ifstream(kSetting) >> saved;
  if (saved.empty() || !(std::ofstream(kSetting) << "1\n"))
    GTEST_SKIP() << "fs.protected_regular cannot be set here";
  struct Restore {
    std::string value;
    ~Restore() { std::ofstream("/proc/sys/fs/protected_regular") << value << "\n"; }
  } restore{saved};
  const std::string shared = dir.file("sk");
  ASSERT_EQ(mkdir(shared.c_str(), 0777), 0);
  ASSERT_EQ(chmod(shared.c_str(), 01777), 0);
  // another user's file, written to by uid 65534; a file uid 65534 planted
  // and gave away, written to by root
  const struct {
    const char* what;
    const char* leaf;
    uid_t owner;
    bool asUser;
  } cases[] = {
      {"uid 65534 into uid 1000's file", "f", 1000, true},
      {"root into a file uid 65534 planted", "planted", testutil::kNobody, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string name = shared + "/" + c.leaf;
    testutil::write_file_text(name, "theirs");
    ASSERT_EQ(chown(name.c_str(), c.owner, c.owner), 0);
    ASSERT_EQ(chmod(name.c_str(), 0666), 0);
    // the shell's ">" is refused
    const int shell = testutil::in_child(
        [&] {
          const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
          return fd < 0 && errno == EACCES ? 0 : 1;
        },
        c.asUser);
    ASSERT_EQ(shell, 0);
    const RunResult r =
        run("tomobuild", {"in.pj", std::string("sk/") + c.leaf, "32", "32"}, 0, "", c.asUser);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.out.find("[fileCreate]: Permission denied\n"), std::string::npos) << r.out;
    EXPECT_EQ(testutil::read_file_text(name), "theirs");
    EXPECT_EQ(folder_entries(shared).size(), static_cast<size_t>(&c - cases + 1));
  }
}

TEST_F(Outputs, AFileThatMayBeWrittenButNotReadIsWrittenInPlace) {
  if (geteuid() != 0)
    GTEST_SKIP() << "needs root to set up a folder uid 65534 may not write";
  for (const WriterCase& c : kWriters) {
    SCOPED_TRACE(c.name);
    const std::vector<unsigned char> ref = reference(c);
    // uid 65534's own 0222 file in a folder it may not write
    const std::string ro = dir.file("ro");
    ASSERT_EQ(mkdir(ro.c_str(), 0755), 0);
    const std::string name = ro + "/w";
    testutil::write_file_text(name, "older");
    ASSERT_EQ(chown(name.c_str(), testutil::kNobody, testutil::kNobody), 0);
    ASSERT_EQ(chmod(name.c_str(), 0222), 0);
    ASSERT_EQ(chmod(ro.c_str(), 0555), 0);
    const RunResult r = run(c.program, with_output(c.small, "ro/w"), 0, "", true);
    EXPECT_EQ(r.exitCode, 0) << r.out;
    EXPECT_EQ(r.out.find("WARNING ERROR: The older file ro/w could not be kept safe: it is written "
                         "in place [file_replace]: Permission denied\n"),
              0u)
        << r.out;
    expect_same_output(c, ref, testutil::read_file_bytes(name));

    // past a size limit, SIGXFSZ at its default: reported, not killed
    TempDir capture;
    ShellRun limited;
    limited.stdoutPath = capture.file("out");
    limited.fileSizeLimit = kDiskLimit;
    limited.asNobody = true;
    const int status =
        run_as_a_shell_runs(c.program, with_output(c.big, "ro/w"), dir.path(), limited);
    EXPECT_EQ(exit_code(status), 1) << status;
    EXPECT_NE(testutil::read_file_text(capture.file("out")).find(": File too large\n"),
              std::string::npos);
    EXPECT_EQ(folder_entries(ro), std::vector<std::string>{"w"});
    chmod(ro.c_str(), 0755);
    unlink(name.c_str());
    rmdir(ro.c_str());
  }
}

TEST_F(Outputs, TheInPlaceWarningComesBeforeTheWrite) {
  // root in an append-only folder, uid 65534 in a folder it may not write;
  // 16 x 16 at scale 1000 is a 256 MB PGM, long under way when looked at
  for (bool asUser : users()) {
    SCOPED_TRACE(user_name(asUser));
    const std::string folder = dir.file("in-place");
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    const std::string name = folder + "/out.pgm";
    testutil::write_file_text(name, "older");
    ASSERT_EQ(chmod(name.c_str(), 0666), 0);
    const bool appendOnly = !asUser;
    if (appendOnly && !testutil::set_append_only(folder, true)) {
      unlink(name.c_str());
      rmdir(folder.c_str());
      continue;
    }
    TempDir capture;
    chmod(capture.path().c_str(), 0777);
    ShellRun logged;
    logged.stdoutPath = capture.file("out");
    logged.asNobody = asUser;
    pid_t pid = 0;
    run_as_a_shell_runs("picconvert", {"in.if", "in-place/out.pgm", "--scale", "1000"}, dir.path(),
                        logged, &pid);
    bool started = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!started && std::chrono::steady_clock::now() < deadline) {
      struct stat info;
      started = stat(name.c_str(), &info) == 0 && info.st_size > 1000;
      if (!started)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const std::string said = testutil::read_file_text(capture.file("out"));
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    if (appendOnly) {
      ASSERT_TRUE(testutil::set_append_only(folder, false));
    }
    EXPECT_TRUE(started);
    EXPECT_NE(said.find("it is written in place"), std::string::npos) << said;
    EXPECT_EQ(folder_entries(folder), std::vector<std::string>{"out.pgm"});
    unlink(name.c_str());
    rmdir(folder.c_str());
  }
}

TEST_F(Outputs, AFailedStandardOutputSaysWhyOnStandardError) {
  for (bool asUser : users()) {
    SCOPED_TRACE(user_name(asUser));
    TempDir logs;
    chmod(logs.path().c_str(), 0777);
    const std::string err = logs.file("err");
    struct Case {
      const char* what;
      std::string stdoutPath;
      bool ignorePipe;
      const char* reason;
    };
    std::vector<Case> cases = {
        {"closed", "", false, "Bad file descriptor"},
    };
    if (testutil::file_exists("/dev/full"))
      cases.push_back({"a full disk", "/dev/full", false, "No space left on device"});
    cases.push_back({"a pipe whose reader is gone, SIGPIPE ignored", "pipe", true, "Broken pipe"});
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      for (const char* program : {"picconvert", "tomobuild"}) {
        SCOPED_TRACE(program);
        testutil::write_file_text(err, "");
        ShellRun how;
        how.stdoutPath = c.stdoutPath;
        how.stdoutFlags = O_WRONLY;
        how.stderrPath = err;
        how.ignorePipe = c.ignorePipe;
        how.asNobody = asUser;
        const std::vector<std::string> args =
            std::string(program) == "picconvert"
                ? std::vector<std::string>{"in.if", "/dev/stdout", "--scale", "16"}
                : std::vector<std::string>{"in.pj", "/dev/stdout", "128", "128"};
        int status = 0;
        if (c.stdoutPath == "pipe") {
          // a pipe of our own whose read end is closed before the run
          int fds[2];
          ASSERT_EQ(pipe(fds), 0);
          const pid_t pid = testutil::fork_program(program, args, [&] {
            close(fds[0]);
            const int in = open("/dev/null", O_RDONLY);
            const int e = open(err.c_str(), O_WRONLY | O_APPEND);
            if (in < 0 || e < 0 || chdir(dir.path().c_str()) != 0)
              return false;
            dup2(in, 0);
            dup2(fds[1], 1);
            dup2(e, 2);
            signal(SIGPIPE, SIG_IGN);
            return !asUser || testutil::drop_to_nobody();
          });
          close(fds[0]);
          close(fds[1]);
          waitpid(pid, &status, 0);
        } else {
          status = run_as_a_shell_runs(program, args, dir.path(), how);
        }
        EXPECT_EQ(exit_code(status), 1) << status;
        EXPECT_EQ(testutil::read_file_text(err),
                  std::string("Error writing standard output: ") + c.reason + "\n");
      }
    }
    // a regular file past the size limit, SIGXFSZ at its default: the report
    // of it fails as well, and does not end the program
    TempDir limitedOut;
    chmod(limitedOut.path().c_str(), 0777);
    testutil::write_file_text(err, "");
    ShellRun limited;
    limited.stdoutPath = limitedOut.file("out");
    limited.stderrPath = err;
    limited.fileSizeLimit = kDiskLimit;
    limited.asNobody = asUser;
    EXPECT_EQ(exit_code(run_as_a_shell_runs("picconvert", {"in.if", "/dev/stdout", "--scale", "16"},
                                            dir.path(), limited)),
              1);
    EXPECT_EQ(testutil::read_file_text(err), "Error writing standard output: File too large\n");
    // a standard input on the same kind of file does not stand in for it
    ShellRun both;
    both.stdoutPath = "/dev/null";
    both.asNobody = asUser;
    EXPECT_EQ(
        exit_code(run_as_a_shell_runs("picconvert", {"in.if", "/dev/stdout"}, dir.path(), both)),
        0);
  }
}

}  // namespace
