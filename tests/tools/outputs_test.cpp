// What every program writes, run as a user runs it: an output is replaced
// whole or not at all (a full disk, a signal, a name of the longest legal
// length), and a printout that cannot be written is a failure.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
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
    EXPECT_NE(full.out + full.err, "");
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
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(sig);
    ASSERT_EQ(run("picconvert", {"in.if", "out.pgm"}).exitCode, 0);
    const std::vector<unsigned char> older = testutil::read_file_bytes(dir.file("out.pgm"));
    const pid_t pid =
        testutil::start_program("picconvert", {"in.if", "out.pgm", "--scale", "1000"}, dir.path());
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
  std::vector<std::string> argvStore = {testutil::tool_path("scanstat"), "big.pj", "--dump"};
  std::vector<char*> argv;
  for (std::string& arg : argvStore)
    argv.push_back(&arg[0]);
  argv.push_back(nullptr);
  fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    int fds[2];
    if (pipe(fds) != 0 || chdir(dir.path().c_str()) != 0)
      _exit(126);
    close(fds[0]);
    dup2(fds[1], 1);
    signal(SIGPIPE, SIG_DFL);
    execv(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status)) << status;
  EXPECT_EQ(WTERMSIG(status), SIGPIPE);
}

}  // namespace
