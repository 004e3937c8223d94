// The one way every writer puts its output on disk: whole or not at all,
// through a short-named temporary that nothing leaves behind.

#include "support/FileReplace.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/TestUtil.h"

namespace {

using testutil::folder_entries;
using testutil::TempDir;

// A writer that puts text into the path it is given and remembers the path.
struct TextWriter {
  std::string text;
  std::string* seenPath = nullptr;
  bool operator()(const std::string& path) const {
    if (seenPath != nullptr)
      *seenPath = path;
    std::ofstream os(path, std::ios::binary | std::ios::trunc);
    os << text;
    os.close();
    return !os.fail();
  }
};

mode_t mode_of(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

TEST(FileReplace, WritesThroughAShortTemporaryBesideTheOutput) {
  TempDir dir;
  // the longest name a folder entry may have, and one short of it
  for (size_t length : {254u, 255u}) {
    const std::string name = dir.file(std::string(length, 'n'));
    std::string seen;
    ASSERT_EQ(file_replace(name.c_str(), TextWriter{"first", &seen}), FILE_REPLACED) << length;
    EXPECT_EQ(seen.rfind(dir.path() + "/", 0), 0u) << seen;
    EXPECT_LE(seen.size() - dir.path().size() - 1, 16u) << seen;
    ASSERT_EQ(file_replace(name.c_str(), TextWriter{"second"}), FILE_REPLACED);
    EXPECT_EQ(testutil::read_file_text(name), "second");
    EXPECT_EQ(folder_entries(dir.path()), std::vector<std::string>{std::string(length, 'n')});
    unlink(name.c_str());
  }
  // a bare name lives in the current folder, and so does its temporary
  char* saved = getcwd(nullptr, 0);
  ASSERT_EQ(chdir(dir.path().c_str()), 0);
  std::string seen;
  const FileReplaceResult bare = file_replace("bare.if", TextWriter{"x", &seen});
  EXPECT_EQ(chdir(saved), 0);
  free(saved);
  EXPECT_EQ(bare, FILE_REPLACED);
  EXPECT_EQ(seen.find('/'), std::string::npos) << seen;
  EXPECT_EQ(testutil::read_file_text(dir.file("bare.if")), "x");
  EXPECT_EQ(folder_entries(dir.path()), std::vector<std::string>{"bare.if"});
}

TEST(FileReplace, AnyFailureKeepsTheOlderFileAndLeavesNothing) {
  TempDir dir;
  const std::string old = dir.file("old.if");
  const std::string oldBytes = std::string("older\0contents", 14);
  testutil::write_file_text(old, oldBytes);
  auto fails = [](const std::string& path) {
    TextWriter{std::string(10000, 'p')}(path);
    return false;
  };
  EXPECT_EQ(file_replace(old.c_str(), fails), FILE_NOT_WRITTEN);
  EXPECT_EQ(testutil::read_file_text(old), oldBytes);
  EXPECT_EQ(folder_entries(dir.path()), std::vector<std::string>{"old.if"});

  // an exception out of the writer removes the temporary on its way
  auto throws = [](const std::string& path) -> bool {
    TextWriter{"partial"}(path);
    throw std::runtime_error("writer gave up");
  };
  EXPECT_THROW(file_replace(old.c_str(), throws), std::runtime_error);
  EXPECT_EQ(testutil::read_file_text(old), oldBytes);
  EXPECT_EQ(folder_entries(dir.path()), std::vector<std::string>{"old.if"});

  // nothing to open: no folder, no name, a folder under the name
  ASSERT_EQ(mkdir(dir.file("sub").c_str(), 0755), 0);
  for (const std::string& name : {dir.file("missing/out.if"), std::string(), dir.file("sub")})
    EXPECT_EQ(file_replace(name.c_str(), TextWriter{"x"}), FILE_NOT_OPENED) << name;
  // a name too long for a folder entry fails at the rename
  EXPECT_EQ(file_replace(dir.file(std::string(256, 'n')).c_str(), TextWriter{"x"}),
            FILE_NOT_WRITTEN);
  EXPECT_EQ(folder_entries(dir.path()), (std::vector<std::string>{"old.if", "sub"}));
  EXPECT_TRUE(folder_entries(dir.file("sub")).empty());
}

TEST(FileReplace, ModesLinksAndDevices) {
  TempDir dir;
  const mode_t savedMask = umask(027);
  const std::string fresh = dir.file("fresh.pj");
  EXPECT_EQ(file_replace(fresh.c_str(), TextWriter{"new"}), FILE_REPLACED);
  EXPECT_EQ(mode_of(fresh), 0640u);  // 0666 less the umask
  umask(savedMask);

  // an existing file keeps its own mode, whatever the umask
  ASSERT_EQ(chmod(fresh.c_str(), 0604), 0);
  EXPECT_EQ(file_replace(fresh.c_str(), TextWriter{"newer"}), FILE_REPLACED);
  EXPECT_EQ(mode_of(fresh), 0604u);

  // a chain of links, one relative and one absolute, is followed to the file
  // it names; the links stay links
  ASSERT_EQ(mkdir(dir.file("real").c_str(), 0755), 0);
  testutil::write_file_text(dir.file("real/target.if"), "old");
  ASSERT_EQ(symlink("real/target.if", dir.file("hop").c_str()), 0);
  ASSERT_EQ(symlink(dir.file("hop").c_str(), dir.file("link.if").c_str()), 0);
  std::string seen;
  EXPECT_EQ(file_replace(dir.file("link.if").c_str(), TextWriter{"via link", &seen}),
            FILE_REPLACED);
  EXPECT_EQ(seen.rfind(dir.file("real/"), 0), 0u) << seen;  // the target's folder
  EXPECT_EQ(testutil::read_file_text(dir.file("real/target.if")), "via link");
  struct stat info;
  ASSERT_EQ(lstat(dir.file("link.if").c_str(), &info), 0);
  EXPECT_TRUE(S_ISLNK(info.st_mode));
  EXPECT_EQ(folder_entries(dir.file("real")), std::vector<std::string>{"target.if"});

  // a link to a file not yet there creates it
  ASSERT_EQ(symlink("real/later.if", dir.file("dangling").c_str()), 0);
  EXPECT_EQ(file_replace(dir.file("dangling").c_str(), TextWriter{"made"}), FILE_REPLACED);
  EXPECT_EQ(testutil::read_file_text(dir.file("real/later.if")), "made");

  // links in a loop are refused
  ASSERT_EQ(symlink("loop2", dir.file("loop1").c_str()), 0);
  ASSERT_EQ(symlink("loop1", dir.file("loop2").c_str()), 0);
  EXPECT_EQ(file_replace(dir.file("loop1").c_str(), TextWriter{"x"}), FILE_NOT_OPENED);

  // a hard link to the older file keeps the older contents
  ASSERT_EQ(link(fresh.c_str(), dir.file("hard").c_str()), 0);
  EXPECT_EQ(file_replace(fresh.c_str(), TextWriter{"newest"}), FILE_REPLACED);
  EXPECT_EQ(testutil::read_file_text(fresh), "newest");
  EXPECT_EQ(testutil::read_file_text(dir.file("hard")), "newer");

  // a device is written into, never replaced; its failure is the writer's
  EXPECT_EQ(file_replace("/dev/null", TextWriter{"x"}), FILE_REPLACED);
  ASSERT_EQ(stat("/dev/null", &info), 0);
  EXPECT_TRUE(S_ISCHR(info.st_mode));
  if (testutil::file_exists("/dev/full")) {
    EXPECT_EQ(file_replace("/dev/full", TextWriter{"x"}), FILE_NOT_WRITTEN);
  }
}

TEST(FileReplace, StandardOutputOnAPipeIsWrittenInto) {
  // /dev/stdout names the pipe through links that lead to no folder entry.
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    dup2(fds[1], 1);
    _exit(file_replace("/dev/stdout", TextWriter{"through the pipe"}) == FILE_REPLACED ? 0 : 3);
  }
  close(fds[1]);
  std::string text;
  char buffer[64];
  ssize_t n;
  while ((n = read(fds[0], buffer, sizeof buffer)) > 0)
    text.append(buffer, static_cast<size_t>(n));
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(text, "through the pipe");
}

// Runs file_replace in a child whose writer sends the child sig half way.
// Returns the child's wait status.
int replace_interrupted_by(const std::string& name, int sig, bool ignored) {
  fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    signal(sig, ignored ? SIG_IGN : SIG_DFL);
    const FileReplaceResult result = file_replace(name.c_str(), [sig](const std::string& path) {
      TextWriter{std::string(5000, 'h')}(path);
      raise(sig);
      return TextWriter{"after the signal"}(path);
    });
    // the handler is gone once the temporary is
    struct sigaction now;
    sigaction(sig, nullptr, &now);
    _exit(result == FILE_REPLACED && now.sa_handler == (ignored ? SIG_IGN : SIG_DFL) ? 0 : 3);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return status;
}

TEST(FileReplace, ASignalThatEndsTheRunRemovesTheTemporary) {
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(sig);
    TempDir dir;
    const std::string name = dir.file("out.pgm");
    testutil::write_file_text(name, "older");
    const int status = replace_interrupted_by(name, sig, false);
    // the process still ends by the signal, as it would have
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), sig);
    EXPECT_EQ(testutil::read_file_text(name), "older");
    EXPECT_EQ(folder_entries(dir.path()), std::vector<std::string>{"out.pgm"});
  }
  // a signal the caller ignores (a run under nohup) stays ignored
  TempDir dir;
  const std::string name = dir.file("out.pgm");
  const int status = replace_interrupted_by(name, SIGHUP, true);
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(testutil::read_file_text(name), "after the signal");

  // after a replacement the default actions are back
  TextWriter{"x"}(dir.file("plain"));
  ASSERT_EQ(file_replace(dir.file("plain").c_str(), TextWriter{"y"}), FILE_REPLACED);
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
    struct sigaction now;
    sigaction(sig, nullptr, &now);
    EXPECT_EQ(now.sa_handler, SIG_DFL) << sig;
  }
}

}  // namespace
