// The one way every writer puts its output on disk: as an ordinary create
// would, whole or not at all, through a short-named temporary that nothing
// leaves behind.

#include "support/FileReplace.h"

#include <acl/libacl.h>
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/acl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "common/TestUtil.h"
#include "support/ErrorReport.h"

namespace {
// The errno that the next fsync fails with, or 0 for a working fsync: the
// suite's writer calls this one, linked into the test program.
int g_fsyncError = 0;
}  // namespace

extern "C" int fsync(int fd) {
  if (g_fsyncError != 0) {
    errno = g_fsyncError;
    return -1;
  }
  return static_cast<int>(syscall(SYS_fsync, fd));
}

namespace {
// Where set, the mode a file had when its mode was first changed: the mode
// a temporary was created with.
bool g_recordFirstMode = false;
int g_firstMode = -1;
}  // namespace

extern "C" int fchmod(int fd, mode_t mode) {
  struct stat info;
  if (g_recordFirstMode && g_firstMode < 0 && fstat(fd, &info) == 0)
    g_firstMode = static_cast<int>(info.st_mode & 07777);
  return static_cast<int>(syscall(SYS_fchmod, fd, mode));
}

namespace {

using testutil::CaptureStdout;
using testutil::folder_entries;
using testutil::TempDir;

using testutil::in_child;
using testutil::kNobody;

// A writer that puts text into the buffer it is given and remembers the
// folder's entries while the temporary exists.
struct TextWriter {
  explicit TextWriter(std::string t, std::string f = "",
                      std::vector<std::string>* entries = nullptr)
      : text(std::move(t)), folder(std::move(f)), seenEntries(entries) {}
  std::string text;
  std::string folder;
  std::vector<std::string>* seenEntries;
  bool operator()(FileReplaceBuffer& out) const {
    if (seenEntries != nullptr)
      *seenEntries = folder_entries(folder);
    std::ostream os(&out);
    os << text;
    os.flush();
    return !os.fail();
  }
};

struct stat stat_of(const std::string& path) {
  struct stat info;
  memset(&info, 0, sizeof info);
  stat(path.c_str(), &info);
  return info;
}

mode_t mode_of(const std::string& path) { return stat_of(path).st_mode & 07777; }

// The access ACL of path as text, or "" where the file system has none.
std::string acl_text(const std::string& path) {
  acl_t acl = acl_get_file(path.c_str(), ACL_TYPE_ACCESS);
  if (acl == nullptr)
    return "";
  char* text = acl_to_any_text(acl, nullptr, ',', TEXT_NUMERIC_IDS);
  std::string result = text != nullptr ? text : "";
  acl_free(text);
  acl_free(acl);
  return result;
}

bool set_acl(const std::string& path, acl_type_t type, const char* text) {
  acl_t acl = acl_from_text(text);
  const bool ok = acl != nullptr && acl_set_file(path.c_str(), type, acl) == 0;
  acl_free(acl);
  return ok;
}

// What an ordinary create (the shell's ">") makes in folder: the mode and
// the ACL of a file opened with O_CREAT and 0666 there.
struct Created {
  mode_t mode;
  std::string acl;
};
Created as_shell_creates(const std::string& folder) {
  const std::string probe = folder + "/shell-probe";
  const int fd = open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
  close(fd);
  const Created c{mode_of(probe), acl_text(probe)};
  unlink(probe.c_str());
  return c;
}

// A folder that uid 65534 may reach: the test's folder opened to everyone.
class SharedDir : public TempDir {
 public:
  SharedDir() { chmod(path().c_str(), 0755); }
};

// The users a case runs as: the test's own, and uid 65534 where the test is
// root.
std::vector<bool> users() {
  return geteuid() == 0 ? std::vector<bool>{false, true} : std::vector<bool>{false};
}

const char* user_name(bool asUser) { return asUser ? "as uid 65534" : "as the test's user"; }

// A folder open to everyone to read, owned by the user a case runs as.
class UserDir : public SharedDir {
 public:
  explicit UserDir(bool asUser) {
    if (asUser && chown(path().c_str(), kNobody, kNobody) != 0)
      throw std::runtime_error("chown failed");
  }
};

// Makes the file path with text and mode, owned by the user a case runs as.
void user_file(const std::string& path, const std::string& text, bool asUser, mode_t mode) {
  testutil::write_file_text(path, text);
  if (asUser && chown(path.c_str(), kNobody, kNobody) != 0)
    throw std::runtime_error("chown failed");
  if (chmod(path.c_str(), mode) != 0)
    throw std::runtime_error("chmod failed");
}

// Acts as a third user, 65533, who is neither root nor 65534.
bool become_another_user() {
  return setgroups(0, nullptr) == 0 && setgid(65533) == 0 && setuid(65533) == 0;
}

TEST(FileReplace, WritesThroughAShortTemporaryBesideTheOutput) {
  TempDir dir;
  // the longest name a folder entry may have, and one short of it
  for (size_t length : {254u, 255u}) {
    const std::string leaf(length, 'n');
    const std::string name = dir.file(leaf);
    for (const char* text : {"first", "second"}) {
      std::vector<std::string> during;
      ASSERT_EQ(file_replace(name.c_str(), TextWriter{text, dir.path(), &during}),
                FILE_REPLACED)
          << length;
      // one temporary beside the output, and its name is short
      std::vector<std::string> temps;
      for (const std::string& entry : during)
        if (entry != leaf)
          temps.push_back(entry);
      ASSERT_EQ(temps.size(), 1u);
      EXPECT_LE(temps[0].size(), 16u) << temps[0];
      EXPECT_EQ(testutil::read_file_text(name), text);
      EXPECT_EQ(folder_entries(dir.path()), std::vector<std::string>{leaf});
    }
    unlink(name.c_str());
  }
  // a bare name lives in the current folder, and so does its temporary
  char* saved = getcwd(nullptr, 0);
  ASSERT_EQ(chdir(dir.path().c_str()), 0);
  std::vector<std::string> during;
  const FileReplaceResult bare = file_replace("bare.if", TextWriter{"x", ".", &during});
  EXPECT_EQ(chdir(saved), 0);
  free(saved);
  EXPECT_EQ(bare, FILE_REPLACED);
  EXPECT_EQ(during.size(), 1u);
  EXPECT_EQ(testutil::read_file_text(dir.file("bare.if")), "x");
  EXPECT_EQ(folder_entries(dir.path()), std::vector<std::string>{"bare.if"});
}

TEST(FileReplace, AnyFailureKeepsTheOlderFileAndGivesTheReason) {
  TempDir dir;
  const std::string old = dir.file("old.if");
  const std::string oldBytes = std::string("older\0contents", 14);
  testutil::write_file_text(old, oldBytes);
  // a writer that fails gives its errno, one that gives up on its own none
  for (int err : {ENOSPC, 0}) {
    auto fails = [err](FileReplaceBuffer& path) {
      TextWriter{std::string(10000, 'p')}(path);
      errno = err;
      return false;
    };
    EXPECT_EQ(file_replace(old.c_str(), fails), FILE_NOT_WRITTEN);
    EXPECT_EQ(std::string(file_replace_reason()),
              err != 0 ? ": No space left on device" : "");
    EXPECT_EQ(testutil::read_file_text(old), oldBytes);
    EXPECT_EQ(folder_entries(dir.path()), std::vector<std::string>{"old.if"});
  }

  // an exception out of the writer removes the temporary on its way
  auto throws = [](FileReplaceBuffer& path) -> bool {
    TextWriter{"partial"}(path);
    throw std::runtime_error("writer gave up");
  };
  EXPECT_THROW(file_replace(old.c_str(), throws), std::runtime_error);
  EXPECT_EQ(testutil::read_file_text(old), oldBytes);
  EXPECT_EQ(folder_entries(dir.path()), std::vector<std::string>{"old.if"});

  // nothing to open, each with the kernel's reason
  ASSERT_EQ(mkdir(dir.file("sub").c_str(), 0755), 0);
  ASSERT_EQ(symlink("loop2", dir.file("loop1").c_str()), 0);
  ASSERT_EQ(symlink("loop1", dir.file("loop2").c_str()), 0);
  const struct {
    std::string name;
    const char* reason;
  } refused[] = {
      {dir.file("missing/out.if"), ": No such file or directory"},
      {"", ": No such file or directory"},
      {dir.file("sub"), ": Is a directory"},
      {dir.file("old.if/x"), ": Not a directory"},
      {dir.file(std::string(256, 'n')), ": File name too long"},
      {dir.file("loop1"), ": Too many levels of symbolic links"},
  };
  for (const auto& c : refused) {
    EXPECT_EQ(file_replace(c.name.c_str(), TextWriter{"x"}), FILE_NOT_OPENED) << c.name;
    EXPECT_EQ(std::string(file_replace_reason()), c.reason) << c.name;
  }
  EXPECT_EQ(folder_entries(dir.path()),
            (std::vector<std::string>{"loop1", "loop2", "old.if", "sub"}));
  EXPECT_TRUE(folder_entries(dir.file("sub")).empty());
  EXPECT_EQ(testutil::read_file_text(old), oldBytes);
}

TEST(FileReplace, WhatAWriterLeavesInTheBufferIsWrittenOut) {
  TempDir dir;
  testutil::write_file_text(dir.file("old"), "older");
  auto leaves = [](FileReplaceBuffer& out) { return out.sputn("left", 4) == 4; };
  for (const char* leaf : {"new", "old"}) {
    EXPECT_EQ(file_replace(dir.file(leaf).c_str(), leaves), FILE_REPLACED);
    EXPECT_EQ(testutil::read_file_text(dir.file(leaf)), "left");
  }
  const std::string log = dir.file("log");
  EXPECT_EQ(in_child([&] {
              const int fd = open(log.c_str(), O_WRONLY | O_CREAT, 0644);
              if (fd < 0 || dup2(fd, 50) < 0)
                return 10;
              return file_replace("/dev/fd/50", leaves) == FILE_REPLACED ? 0 : 1;
            }),
            0);
  EXPECT_EQ(testutil::read_file_text(log), "left");
}

// Seeks in the buffer act as in a file: a gap past the end reads as zeros
// and the end is the furthest byte written, whether the output goes into a
// file or is kept in memory.
TEST(FileReplace, TheBufferSeeksAsAFileDoes) {
  for (bool inMemory : {false, true}) {
    SCOPED_TRACE(inMemory ? "in memory" : "into a file");
    TempDir dir;
    const std::string path = dir.file("out");
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    {
      // memory that held other bytes, for the buffer's pieces to reuse
      std::vector<std::unique_ptr<char[]>> used;
      for (int i = 0; i < 4; i++) {
        used.emplace_back(new char[1 << 20]);
        memset(used.back().get(), 'j', 1 << 20);
      }
    }
    std::unique_ptr<FileReplaceBuffer> buffer =
        inMemory ? std::make_unique<FileReplaceBuffer>() : std::make_unique<FileReplaceBuffer>(fd);
    std::ostream os(buffer.get());
    os << "0123456789";
    os.seekp(0);
    os << "AB";
    EXPECT_EQ(static_cast<std::streamoff>(os.seekp(0, std::ios::end).tellp()), 10);
    os.seekp(5000);
    os << "Z";
    os.seekp(3);
    EXPECT_EQ(static_cast<std::streamoff>(os.seekp(0, std::ios::end).tellp()), 5001);
    os.flush();
    EXPECT_TRUE(os.good());
    ASSERT_TRUE(buffer->finish());
    if (inMemory) {
      ASSERT_TRUE(buffer->writeContentsTo(fd));
    }
    close(fd);
    EXPECT_TRUE(testutil::read_file_text(path) ==
                "AB23456789" + std::string(4990, '\0') + "Z");
  }
}

TEST(FileReplace, ACloseTimeFailureIsAFailure) {
  // Under a 4 KiB size limit, 6000 bytes still fit the stream's buffer: the
  // failure shows only when the stream is closed.
  TempDir dir;
  const std::string name = dir.file("out.pgm");
  testutil::write_file_text(name, "older");
  const int code = in_child([&] {
    const rlimit limit = {4096, 4096};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
      return 10;
    const FileReplaceResult result = file_replace_stream<std::ostream>(
        name.c_str(), [](std::ostream& os) {
          os << std::string(6000, 'c');
          return static_cast<bool>(os);
        });
    if (result != FILE_NOT_WRITTEN)
      return 11;
    return std::string(file_replace_reason()) == ": File too large" ? 0 : 12;
  });
  EXPECT_EQ(code, 0);
  EXPECT_EQ(testutil::read_file_text(name), "older");
  EXPECT_EQ(folder_entries(dir.path()), std::vector<std::string>{"out.pgm"});
}

TEST(FileReplace, NewFilesAreMadeAsAnOrdinaryCreateMakesThem) {
  // umask 0277 leaves the owner no write: the writer still gets in; a
  // folder that may be written and searched but not read (0333) takes a new
  // file from its owner
  for (bool asUser : users()) {
    SCOPED_TRACE(user_name(asUser));
    for (mode_t folderMode : {0755, 0333}) {
      for (mode_t mask : {022, 027, 077, 0277, 0}) {
        SCOPED_TRACE(testing::Message() << "umask " << mask << " folder " << folderMode);
        UserDir dir(asUser);
        ASSERT_EQ(chmod(dir.path().c_str(), folderMode), 0);
        const int code = in_child(
            [&] {
              umask(mask);
              if (file_replace(dir.file("new").c_str(), TextWriter{"new"}) != FILE_REPLACED)
                return 1;
              // as an ordinary create makes it
              const int fd = open(dir.file("probe").c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
              if (fd < 0)
                return 2;
              close(fd);
              return mode_of(dir.file("new")) == mode_of(dir.file("probe")) ? 0 : 3;
            },
            asUser);
        EXPECT_EQ(code, 0);
        ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
        EXPECT_EQ(testutil::read_file_text(dir.file("new")), "new");
        EXPECT_EQ(mode_of(dir.file("new")), 0666 & ~mask);
        EXPECT_EQ(folder_entries(dir.path()), (std::vector<std::string>{"new", "probe"}));
      }
    }
  }

  // a folder's default ACL applies: others get nothing, a named user rw
  TempDir dir;
  if (!set_acl(dir.path(), ACL_TYPE_DEFAULT, "u::rwx,g::r-x,o::---,u:65534:rw-,m::rwx"))
    GTEST_SKIP() << "no ACLs on " << dir.path();
  const mode_t saved = umask(022);
  const Created shell = as_shell_creates(dir.path());
  const FileReplaceResult result = file_replace(dir.file("out.if").c_str(), TextWriter{"x"});
  umask(saved);
  ASSERT_EQ(result, FILE_REPLACED);
  EXPECT_EQ(mode_of(dir.file("out.if")), shell.mode);
  EXPECT_EQ(acl_text(dir.file("out.if")), shell.acl);
  EXPECT_NE(shell.acl.find("user:65534:rw-"), std::string::npos) << shell.acl;
  EXPECT_EQ(shell.mode & 07, 0u);
}

TEST(FileReplace, ReplacedFilesKeepEveryModeBitAndTheirACL) {
  TempDir dir;
  const std::string name = dir.file("out.if");
  // setgid with the process's own group, sticky, setuid: all kept
  for (mode_t mode : {02640u, 01604u, 04755u, 0604u}) {
    testutil::write_file_text(name, "old");
    ASSERT_EQ(chmod(name.c_str(), mode), 0);
    EXPECT_EQ(file_replace(name.c_str(), TextWriter{"new"}), FILE_REPLACED);
    EXPECT_EQ(mode_of(name), mode);
    EXPECT_EQ(testutil::read_file_text(name), "new");
  }

  // a file with named entries keeps them, and its group does not gain write
  // (the mode's group bits are the ACL's mask)
  ASSERT_EQ(chmod(name.c_str(), 0640), 0);
  if (!set_acl(name, ACL_TYPE_ACCESS, "u::rw-,g::r--,o::---,u:65534:rw-,g:65534:r--,m::rw-"))
    GTEST_SKIP() << "no ACLs on " << dir.path();
  const std::string before = acl_text(name);
  // the folder's default ACL, which the temporary takes, does not stick
  ASSERT_TRUE(set_acl(dir.path(), ACL_TYPE_DEFAULT, "u::rwx,g::rwx,o::rwx,u:65534:rwx,m::rwx"));
  EXPECT_EQ(file_replace(name.c_str(), TextWriter{"newer"}), FILE_REPLACED);
  EXPECT_EQ(acl_text(name), before);
  EXPECT_EQ(mode_of(name), 0660u);
  // and a file with none keeps having none
  testutil::write_file_text(dir.file("plain"), "old");
  ASSERT_EQ(chmod(dir.file("plain").c_str(), 0600), 0);
  const std::string plain = acl_text(dir.file("plain"));
  EXPECT_EQ(file_replace(dir.file("plain").c_str(), TextWriter{"new"}), FILE_REPLACED);
  EXPECT_EQ(acl_text(dir.file("plain")), plain);
  EXPECT_EQ(mode_of(dir.file("plain")), 0600u);
}

TEST(FileReplace, RootKeepsTheOwnerAndGroupOfAUsersFile) {
  if (geteuid() != 0)
    GTEST_SKIP() << "needs root";
  TempDir dir;
  const std::string name = dir.file("out.if");
  testutil::write_file_text(name, "old");
  ASSERT_EQ(chown(name.c_str(), kNobody, kNobody), 0);
  ASSERT_EQ(chmod(name.c_str(), 02640), 0);
  set_acl(name, ACL_TYPE_ACCESS, "u::rw-,g::r--,o::---,u:0:r--,m::r--");
  const std::string before = acl_text(name);
  error_report_reset();
  CaptureStdout capture;
  EXPECT_EQ(file_replace(name.c_str(), TextWriter{"new"}), FILE_REPLACED);
  EXPECT_EQ(capture.finish(), "");
  const struct stat info = stat_of(name);
  EXPECT_EQ(info.st_uid, kNobody);
  EXPECT_EQ(info.st_gid, kNobody);
  EXPECT_EQ(info.st_mode & 07777, 02640u);
  EXPECT_EQ(acl_text(name), before);
  EXPECT_EQ(testutil::read_file_text(name), "new");
}

TEST(FileReplace, AUserReplacingAnotherUsersFileIsWarnedOfTheOwner) {
  if (geteuid() != 0)
    GTEST_SKIP() << "needs root to act as a second user";
  SharedDir dir;
  const std::string name = dir.file("out.if");
  testutil::write_file_text(name, "old");
  ASSERT_EQ(chmod(name.c_str(), 0666), 0);
  ASSERT_EQ(chown(dir.path().c_str(), kNobody, kNobody), 0);
  const std::string log = dir.file("log");
  const int code = in_child(
      [&] {
        error_report_reset();
        CaptureStdout capture;
        const FileReplaceResult result = file_replace(name.c_str(), TextWriter{"new"});
        testutil::write_file_text(log, capture.finish());
        return result == FILE_REPLACED ? 0 : 1;
      },
      true);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(testutil::read_file_text(name), "new");
  EXPECT_EQ(testutil::read_file_text(log),
            "WARNING ERROR: File " + name +
                " is replaced without its owner and group [file_replace]: Operation not "
                "permitted\n");
  EXPECT_EQ(stat_of(name).st_uid, kNobody);
}

TEST(FileReplace, AReadOnlyFileIsRefusedToAUser) {
  const bool root = geteuid() == 0;
  SharedDir dir;
  const std::string name = dir.file("out.if");
  testutil::write_file_text(name, "old");
  ASSERT_EQ(chmod(name.c_str(), 0444), 0);
  if (root) {
    ASSERT_EQ(chown(name.c_str(), kNobody, kNobody), 0);
    ASSERT_EQ(chown(dir.path().c_str(), kNobody, kNobody), 0);
  }
  const int code = in_child(
      [&] {
        if (file_replace(name.c_str(), TextWriter{"new"}) != FILE_NOT_OPENED)
          return 1;
        return std::string(file_replace_reason()) == ": Permission denied" ? 0 : 2;
      },
      root);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(testutil::read_file_text(name), "old");
  EXPECT_EQ(folder_entries(dir.path()), std::vector<std::string>{"out.if"});
}

// Where no rename may replace the file but the file itself may be written,
// it is written in place after a warning.
TEST(FileReplace, WhereNoReplaceCanBeDoneAWritableFileIsWrittenInPlace) {
  if (geteuid() != 0)
    GTEST_SKIP() << "needs root to set up another user's folder";
  struct Case {
    const char* what;
    mode_t folderMode;
    uid_t folderOwner;
    const char* reason;
  };
  const Case cases[] = {
      {"a folder the user may not write", 0555, kNobody, "Permission denied"},
      {"another user's file in a sticky folder", 01777, 0, "Operation not permitted"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SharedDir dir;
    ASSERT_EQ(mkdir(dir.file("d").c_str(), 0755), 0);
    const std::string name = dir.file("d/out.if");
    testutil::write_file_text(name, std::string(100, 'o'));
    ASSERT_EQ(chmod(name.c_str(), 0666), 0);
    ASSERT_EQ(chown(dir.file("d").c_str(), c.folderOwner, c.folderOwner), 0);
    ASSERT_EQ(chmod(dir.file("d").c_str(), c.folderMode), 0);
    const ino_t inode = stat_of(name).st_ino;
    const std::string log = dir.file("log");
    testutil::write_file_text(log, "");
    ASSERT_EQ(chmod(log.c_str(), 0666), 0);
    const int code = in_child(
        [&] {
          error_report_reset();
          CaptureStdout capture;
          const FileReplaceResult result = file_replace(name.c_str(), TextWriter{"new"});
          const std::string out = capture.finish();
          std::ofstream(log) << out;
          return result == FILE_REPLACED ? 0 : 1;
        },
        true);
    chmod(dir.file("d").c_str(), 0755);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(testutil::read_file_text(name), "new");
    EXPECT_EQ(stat_of(name).st_ino, inode);
    EXPECT_EQ(folder_entries(dir.file("d")), std::vector<std::string>{"out.if"});
    EXPECT_EQ(testutil::read_file_text(log),
              "WARNING ERROR: The older file " + name +
                  " could not be kept safe: it is written in place [file_replace]: " + c.reason +
                  "\n");
  }
  // a full disk is never a reason to write in place: the older file stays
  TempDir dir;
  const std::string name = dir.file("out.if");
  testutil::write_file_text(name, "older");
  const int code = in_child([&] {
    signal(SIGXFSZ, SIG_IGN);
    const rlimit limit = {4096, 4096};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
      return 10;
    return file_replace(name.c_str(), TextWriter{std::string(10000, 'b')}) == FILE_NOT_WRITTEN
               ? 0
               : 1;
  });
  EXPECT_EQ(code, 0);
  EXPECT_EQ(testutil::read_file_text(name), "older");
  EXPECT_EQ(folder_entries(dir.path()), std::vector<std::string>{"out.if"});
}

TEST(FileReplace, ABindMountedFileIsWrittenInPlace) {
  if (geteuid() != 0)
    GTEST_SKIP() << "needs root";
  TempDir dir;
  const std::string name = dir.file("out.if");
  const std::string host = dir.file("host.if");
  testutil::write_file_text(name, "under");
  testutil::write_file_text(host, "host");
  // 77: no mount namespace to be had here
  const int code = in_child([&] {
    if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount(host.c_str(), name.c_str(), nullptr, MS_BIND, nullptr) != 0)
      return 77;
    CaptureStdout capture;
    const FileReplaceResult result = file_replace(name.c_str(), TextWriter{"new"});
    const std::string out = capture.finish();
    if (result != FILE_REPLACED)
      return 1;
    if (out.find("could not be kept safe: it is written in place [file_replace]: Device or "
                 "resource busy") == std::string::npos)
      return 2;
    return testutil::read_file_text(name) == "new" ? 0 : 3;
  });
  if (code == 77)
    GTEST_SKIP() << "no bind mount in a private namespace";
  EXPECT_EQ(code, 0);
  EXPECT_EQ(testutil::read_file_text(host), "new");
  EXPECT_EQ(testutil::read_file_text(name), "under");
  EXPECT_EQ(folder_entries(dir.path()), (std::vector<std::string>{"host.if", "out.if"}));
}

TEST(FileReplace, LinksAreFollowedByTheKernel) {
  TempDir dir;
  // a chain of links, one relative and one absolute, is followed to the file
  // it names; the links stay links
  ASSERT_EQ(mkdir(dir.file("real").c_str(), 0755), 0);
  testutil::write_file_text(dir.file("real/target.if"), "old");
  ASSERT_EQ(chmod(dir.file("real/target.if").c_str(), 0604), 0);
  ASSERT_EQ(symlink("real/target.if", dir.file("hop").c_str()), 0);
  ASSERT_EQ(symlink(dir.file("hop").c_str(), dir.file("link.if").c_str()), 0);
  std::vector<std::string> during;
  EXPECT_EQ(file_replace(dir.file("link.if").c_str(),
                         TextWriter{"via link", dir.file("real"), &during}),
            FILE_REPLACED);
  EXPECT_EQ(during.size(), 2u);  // the temporary sits beside the target
  EXPECT_EQ(testutil::read_file_text(dir.file("real/target.if")), "via link");
  EXPECT_EQ(mode_of(dir.file("real/target.if")), 0604u);
  struct stat info;
  ASSERT_EQ(lstat(dir.file("link.if").c_str(), &info), 0);
  EXPECT_TRUE(S_ISLNK(info.st_mode));
  EXPECT_EQ(folder_entries(dir.file("real")), std::vector<std::string>{"target.if"});

  // a link to a file not yet there creates it; a failed write leaves nothing
  ASSERT_EQ(symlink("real/later.if", dir.file("dangling").c_str()), 0);
  EXPECT_EQ(file_replace(dir.file("dangling").c_str(), [](FileReplaceBuffer&) {
    errno = EIO;
    return false;
  }),
            FILE_NOT_WRITTEN);
  EXPECT_EQ(folder_entries(dir.file("real")), std::vector<std::string>{"target.if"});
  EXPECT_EQ(file_replace(dir.file("dangling").c_str(), TextWriter{"made"}), FILE_REPLACED);
  EXPECT_EQ(testutil::read_file_text(dir.file("real/later.if")), "made");
  EXPECT_EQ(folder_entries(dir.file("real")), (std::vector<std::string>{"later.if", "target.if"}));

  // a hard link to the older file keeps the older contents
  ASSERT_EQ(link(dir.file("real/target.if").c_str(), dir.file("hard").c_str()), 0);
  EXPECT_EQ(file_replace(dir.file("real/target.if").c_str(), TextWriter{"newest"}),
            FILE_REPLACED);
  EXPECT_EQ(testutil::read_file_text(dir.file("real/target.if")), "newest");
  EXPECT_EQ(testutil::read_file_text(dir.file("hard")), "via link");
}

TEST(FileReplace, ALinkPlantedInASharedFolderIsRefusedWhereTheKernelProtectsIt) {
  std::ifstream setting("/proc/sys/fs/protected_symlinks");
  int protectedLinks = 0;
  setting >> protectedLinks;
  if (geteuid() != 0 || protectedLinks != 1)
    GTEST_SKIP() << "needs root and fs.protected_symlinks = 1";
  // another user's link in a sticky folder open to all, naming root's file
  SharedDir dir;
  ASSERT_EQ(mkdir(dir.file("shared").c_str(), 0777), 0);
  ASSERT_EQ(chmod(dir.file("shared").c_str(), 01777), 0);
  const std::string victim = dir.file("victim");
  testutil::write_file_text(victim, "root's");
  const std::string planted = dir.file("shared/out.if");
  ASSERT_EQ(in_child([&] { return symlink(victim.c_str(), planted.c_str()) == 0 ? 0 : 1; }, true),
            0);
  EXPECT_EQ(file_replace(planted.c_str(), TextWriter{"x"}), FILE_NOT_OPENED);
  EXPECT_EQ(std::string(file_replace_reason()), ": Permission denied");
  EXPECT_EQ(testutil::read_file_text(victim), "root's");
}

TEST(FileReplace, DevicesAreWrittenIntoNeverReplaced) {
  EXPECT_EQ(file_replace("/dev/null", TextWriter{"x"}), FILE_REPLACED);
  EXPECT_TRUE(S_ISCHR(stat_of("/dev/null").st_mode));
  if (testutil::file_exists("/dev/full")) {
    EXPECT_EQ(file_replace("/dev/full", TextWriter{"x"}), FILE_NOT_WRITTEN);
    EXPECT_EQ(std::string(file_replace_reason()), ": No space left on device");
  }
}

// Runs file_replace on name in a child whose standard output is the file
// stdoutFile opened with flags, after "before\n" is written to it; the writer
// writes "0123456789", seeks back to 0 and writes "AB" (as the image writers
// rewrite their header). Returns the child's exit code.
int replace_with_standard_output(const std::string& name, const std::string& stdoutFile,
                                 int flags, bool removeFirst = false) {
  return in_child([&] {
    const int fd = open(stdoutFile.c_str(), flags, 0644);
    if (fd < 0 || dup2(fd, 1) < 0)
      return 10;
    close(fd);
    if (removeFirst)
      unlink(stdoutFile.c_str());
    printf("before\n");
    const FileReplaceResult result = file_replace(name.c_str(), [](FileReplaceBuffer& path) {
      std::ostream os(&path);
      os << "0123456789";
      os.seekp(0);
      os << "AB";
      os.flush();
      return !os.fail();
    });
    printf("after\n");
    fflush(stdout);
    return result == FILE_REPLACED ? 0 : 1;
  });
}

TEST(FileReplace, StandardOutputIsWrittenIntoAsItStands) {
  for (const char* name : {"/dev/stdout", "/dev/fd/1", "/proc/self/fd/1"}) {
    SCOPED_TRACE(name);
    TempDir dir;
    const std::string log = dir.file("log");
    // appended to what is there, the writer's seeks staying inside its part
    testutil::write_file_text(log, "kept\n");
    EXPECT_EQ(replace_with_standard_output(name, log, O_WRONLY | O_APPEND), 0);
    EXPECT_EQ(testutil::read_file_text(log), "kept\nbefore\nAB23456789after\n");
    // at the position where the descriptor stands, nothing truncated
    EXPECT_EQ(replace_with_standard_output(name, log, O_WRONLY | O_TRUNC | O_CREAT), 0);
    EXPECT_EQ(testutil::read_file_text(log), "before\nAB23456789after\n");
    EXPECT_EQ(folder_entries(dir.path()), std::vector<std::string>{"log"});
    // a deleted file behind it makes no new file
    EXPECT_EQ(replace_with_standard_output(name, log, O_WRONLY | O_CREAT, true), 0);
    EXPECT_TRUE(folder_entries(dir.path()).empty());
  }
  // a failed write into it is a failure
  if (testutil::file_exists("/dev/full")) {
    EXPECT_EQ(replace_with_standard_output("/dev/stdout", "/dev/full", O_WRONLY), 1);
  }
}

TEST(FileReplace, StandardOutputOnAPipeIsWrittenInto) {
  // Far more than a pipe holds, read only once the pipe is full: a pipe set
  // not to block (by the program that shares it) is waited on as any pipe.
  const std::string big(1 << 20, 'b');
  for (bool asUser : users()) {
    for (bool nonBlocking : {false, true}) {
      for (const std::string& sent : {std::string("through the pipe"), big}) {
        SCOPED_TRACE(std::string(user_name(asUser)) + (nonBlocking ? ", not blocking" : "") +
                     ", " + std::to_string(sent.size()) + " bytes");
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        if (nonBlocking) {
          ASSERT_EQ(fcntl(fds[1], F_SETFL, fcntl(fds[1], F_GETFL) | O_NONBLOCK), 0);
        }
        fflush(nullptr);
        const pid_t pid = fork();
        if (pid == 0) {
          close(fds[0]);
          dup2(fds[1], 1);
          if (asUser && !testutil::drop_to_nobody())
            _exit(10);
          _exit(file_replace("/dev/stdout", TextWriter{sent}) == FILE_REPLACED ? 0 : 3);
        }
        close(fds[1]);
        usleep(100000);
        std::string text;
        char buffer[4096];
        ssize_t n;
        while ((n = read(fds[0], buffer, sizeof buffer)) > 0)
          text.append(buffer, static_cast<size_t>(n));
        close(fds[0]);
        int status = 0;
        waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);
        EXPECT_EQ(text.size(), sent.size());
        EXPECT_TRUE(text == sent);
      }
    }
  }
}

// Runs file_replace in a child whose writer sends the child sig half way.
// Returns the child's wait status.
int replace_interrupted_by(const std::string& name, int sig, bool ignored) {
  fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    signal(sig, ignored ? SIG_IGN : SIG_DFL);
    const FileReplaceResult result = file_replace(name.c_str(), [sig](FileReplaceBuffer& path) {
      TextWriter{std::string(5000, 'h')}(path);
      raise(sig);
      return TextWriter{" after the signal"}(path);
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

const int kEndingSignals[] = {SIGINT,  SIGTERM, SIGHUP,  SIGQUIT, SIGPIPE,
                              SIGALRM, SIGUSR1, SIGUSR2, SIGXCPU};

TEST(FileReplace, ASignalThatEndsTheRunRemovesTheTemporary) {
  // no core file from SIGQUIT and SIGXCPU in the test's folder
  const rlimit noCore = {0, 0};
  rlimit savedCore;
  getrlimit(RLIMIT_CORE, &savedCore);
  setrlimit(RLIMIT_CORE, &noCore);
  for (int sig : kEndingSignals) {
    SCOPED_TRACE(strsignal(sig));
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
  setrlimit(RLIMIT_CORE, &savedCore);
  // a signal the caller ignores (a run under nohup) stays ignored
  TempDir dir;
  const std::string name = dir.file("out.pgm");
  const int status = replace_interrupted_by(name, SIGHUP, true);
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(testutil::read_file_text(name), std::string(5000, 'h') + " after the signal");

  // after a replacement the default actions are back
  testutil::write_file_text(dir.file("plain"), "x");
  ASSERT_EQ(file_replace(dir.file("plain").c_str(), TextWriter{"y"}), FILE_REPLACED);
  for (int sig : kEndingSignals) {
    struct sigaction now;
    sigaction(sig, nullptr, &now);
    EXPECT_EQ(now.sa_handler, SIG_DFL) << sig;
  }
}

TEST(FileReplace, AWritePastTheSizeLimitFailsInsteadOfKilling) {
  // SIGXFSZ at its default, as in a shell under ulimit -f
  TempDir dir;
  const std::string name = dir.file("out.pgm");
  testutil::write_file_text(name, "older");
  const int code = in_child([&] {
    signal(SIGXFSZ, SIG_DFL);
    const rlimit limit = {4096, 4096};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
      return 10;
    const FileReplaceResult result =
        file_replace_stream<std::ostream>(name.c_str(), [](std::ostream& os) {
                                             os << std::string(100000, 'x');
                                             return static_cast<bool>(os);
                                           });
    struct sigaction now;
    sigaction(SIGXFSZ, nullptr, &now);
    if (now.sa_handler != SIG_DFL)
      return 11;
    return result == FILE_NOT_WRITTEN && std::string(file_replace_reason()) == ": File too large"
               ? 0
               : 12;
  });
  EXPECT_EQ(code, 0);
  EXPECT_EQ(testutil::read_file_text(name), "older");
  EXPECT_EQ(folder_entries(dir.path()), std::vector<std::string>{"out.pgm"});
}

TEST(FileReplace, TheTemporaryOfAReplacementIsOpenToNoOneElse) {
  if (geteuid() != 0)
    GTEST_SKIP() << "needs root to act as two other users";
  // who writes, and whose private file is replaced
  const struct {
    const char* what;
    bool writerIsUser;
    uid_t owner;
  } cases[] = {
      {"root replaces its own file", false, 0},
      {"root replaces uid 65534's file", false, kNobody},
      {"uid 65534 replaces its own file", true, kNobody},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    UserDir dir(c.writerIsUser);
    const std::string name = dir.file("secret.pgm");
    user_file(name, "SECRET", c.owner != 0, 0600);
    // created so, even with no umask to help, before it gets any other mode
    const int created = in_child(
        [&] {
          umask(0);
          g_recordFirstMode = true;
          if (file_replace(name.c_str(), TextWriter{"SECRET"}) != FILE_REPLACED)
            return 255;
          // 0: 0600; else 1 and the bits others had
          return g_firstMode == 0600 ? 0 : 1 + (g_firstMode & 077);
        },
        c.writerIsUser);
    EXPECT_EQ(created, 0);
    int ready[2];
    int go[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(go), 0);
    fflush(nullptr);
    const pid_t writer = fork();
    if (writer == 0) {
      close(ready[0]);
      close(go[1]);
      if (c.writerIsUser && !testutil::drop_to_nobody())
        _exit(125);
      const FileReplaceResult result = file_replace(name.c_str(), [&](FileReplaceBuffer& out) {
        // more than the buffer holds: the data is in the temporary
        std::ostream os(&out);
        os << std::string(200000, 's');
        os.flush();
        char signal = 'r';
        if (write(ready[1], &signal, 1) != 1 || read(go[0], &signal, 1) != 1)
          return false;
        return static_cast<bool>(os);
      });
      _exit(result == FILE_REPLACED ? 0 : 1);
    }
    close(ready[1]);
    close(go[0]);
    char signal = 0;
    ASSERT_EQ(read(ready[0], &signal, 1), 1);
    std::string temp;
    for (const std::string& entry : folder_entries(dir.path()))
      if (entry != "secret.pgm")
        temp = dir.file(entry);
    const struct stat during = stat_of(temp);
    const int opened = in_child([&] {
      if (!become_another_user())
        return 125;
      const int fd = open(temp.c_str(), O_RDONLY);
      return fd < 0 && errno == EACCES ? 0 : 1;
    });
    EXPECT_EQ(write(go[1], "g", 1), 1);
    close(ready[0]);
    close(go[1]);
    int status = 0;
    waitpid(writer, &status, 0);
    ASSERT_FALSE(temp.empty());
    EXPECT_EQ(opened, 0);
    // the older file's owner and mode before the data went in
    EXPECT_EQ(during.st_size, 200000);
    EXPECT_EQ(during.st_uid, c.owner);
    EXPECT_EQ(during.st_mode & 07777, 0600u);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(testutil::read_file_text(name), std::string(200000, 's'));
    EXPECT_EQ(mode_of(name), 0600u);
    EXPECT_EQ(stat_of(name).st_uid, c.owner);
  }
}

TEST(FileReplace, AFolderDefaultACLDoesNotStickToAReplacement) {
  for (bool asUser : users()) {
    SCOPED_TRACE(user_name(asUser));
    UserDir dir(asUser);
    const std::string name = dir.file("plain.if");
    user_file(name, "old", asUser, 0640);
    if (!set_acl(dir.path(), ACL_TYPE_DEFAULT, "u::rwx,g::rwx,o::rwx,u:65533:rwx,m::rwx"))
      GTEST_SKIP() << "no ACLs on " << dir.path();
    EXPECT_EQ(in_child(
                  [&] {
                    return file_replace(name.c_str(), TextWriter{"new"}) == FILE_REPLACED ? 0 : 1;
                  },
                  asUser),
              0);
    EXPECT_EQ(testutil::read_file_text(name), "new");
    acl_t acl = acl_get_file(name.c_str(), ACL_TYPE_ACCESS);
    ASSERT_NE(acl, nullptr);
    EXPECT_EQ(acl_equiv_mode(acl, nullptr), 0) << acl_text(name);
    acl_free(acl);
    EXPECT_EQ(mode_of(name), 0640u);
  }
}

// Runs file_replace on name with TextWriter{text} in a child, as uid 65534
// with the given supplementary groups where asUser; returns what it printed
// and sets result.
std::string replace_in_child(const std::string& name, const std::string& text, bool asUser,
                             const std::vector<gid_t>& groups, FileReplaceResult& result) {
  TempDir logs;
  chmod(logs.path().c_str(), 0777);
  const std::string log = logs.file("log");
  const int code = in_child([&] {
    if (asUser && !testutil::drop_to_nobody(groups))
      return 125;
    error_report_reset();
    CaptureStdout capture;
    const FileReplaceResult r = file_replace(name.c_str(), TextWriter{text});
    const std::string out = capture.finish();
    testutil::write_file_text(log, out);
    return static_cast<int>(r);
  });
  result = static_cast<FileReplaceResult>(code);
  return testutil::file_exists(log) ? testutil::read_file_text(log) : "(no log)";
}

TEST(FileReplace, AUserKeepsTheGroupOfAFileWhereAMember) {
  if (geteuid() != 0)
    GTEST_SKIP() << "needs root to set up another user's file";
  const gid_t group = 12345;
  UserDir dir(true);
  const std::string name = dir.file("out.if");
  testutil::write_file_text(name, "old");
  ASSERT_EQ(chown(name.c_str(), 0, group), 0);
  ASSERT_EQ(chmod(name.c_str(), 0664), 0);
  FileReplaceResult result;
  const std::string out = replace_in_child(name, "new", true, {group}, result);
  EXPECT_EQ(result, FILE_REPLACED);
  EXPECT_EQ(out, "WARNING ERROR: File " + name +
                     " is replaced without its owner [file_replace]: Operation not permitted\n");
  EXPECT_EQ(stat_of(name).st_gid, group);
  EXPECT_EQ(stat_of(name).st_uid, kNobody);
  EXPECT_EQ(mode_of(name), 0664u);
  EXPECT_EQ(testutil::read_file_text(name), "new");
}

TEST(FileReplace, ASetgidFileInASetgidFolderKeepsTheBitOrSaysSo) {
  if (geteuid() != 0)
    GTEST_SKIP() << "needs root to set up a group";
  const gid_t group = 12345;
  const struct {
    const char* what;
    bool asUser;
    std::vector<gid_t> groups;
    const char* warning;
  } cases[] = {
      {"root", false, {}, ""},
      {"a member of the group", true, {group}, ""},
      {"a user outside the group", true, {}, " is replaced without its setgid bit [file_replace]: "
                                            "Operation not permitted\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    UserDir dir(true);
    ASSERT_EQ(chown(dir.path().c_str(), kNobody, group), 0);
    ASSERT_EQ(chmod(dir.path().c_str(), 02775), 0);
    const std::string name = dir.file("out.if");
    testutil::write_file_text(name, "old");
    ASSERT_EQ(chown(name.c_str(), kNobody, group), 0);
    ASSERT_EQ(chmod(name.c_str(), 02664), 0);
    FileReplaceResult result;
    const std::string out = replace_in_child(name, "new", c.asUser, c.groups, result);
    EXPECT_EQ(result, FILE_REPLACED);
    EXPECT_EQ(testutil::read_file_text(name), "new");
    EXPECT_EQ(stat_of(name).st_gid, group);
    if (*c.warning == '\0') {
      EXPECT_EQ(out, "");
      EXPECT_EQ(mode_of(name), 02664u);
    } else {
      EXPECT_EQ(out, "WARNING ERROR: File " + name + c.warning);
      EXPECT_EQ(mode_of(name), 0664u);
    }
  }
}

TEST(FileReplace, TheOwnerOfAStickyFolderAndRootReplaceAnotherUsersFile) {
  if (geteuid() != 0)
    GTEST_SKIP() << "needs root to set up another user's file";
  {
    // root, in a shared sticky folder of uid 65533, over uid 65534's file
    SharedDir dir;
    ASSERT_EQ(mkdir(dir.file("d").c_str(), 0777), 0);
    ASSERT_EQ(chown(dir.file("d").c_str(), 65533, 65533), 0);
    ASSERT_EQ(chmod(dir.file("d").c_str(), 01777), 0);
    const std::string name = dir.file("d/out.if");
    user_file(name, "uid 65534's", true, 0644);
    ASSERT_EQ(link(name.c_str(), dir.file("hard").c_str()), 0);
    FileReplaceResult result;
    EXPECT_EQ(replace_in_child(name, "new", false, {}, result), "");
    EXPECT_EQ(result, FILE_REPLACED);
    EXPECT_EQ(testutil::read_file_text(name), "new");
    EXPECT_EQ(stat_of(name).st_uid, kNobody);
    EXPECT_EQ(testutil::read_file_text(dir.file("hard")), "uid 65534's");
    EXPECT_EQ(folder_entries(dir.file("d")), std::vector<std::string>{"out.if"});
  }
  SharedDir dir;
  ASSERT_EQ(mkdir(dir.file("d").c_str(), 0755), 0);
  ASSERT_EQ(chown(dir.file("d").c_str(), kNobody, kNobody), 0);
  ASSERT_EQ(chmod(dir.file("d").c_str(), 01755), 0);
  const std::string name = dir.file("d/out.if");
  testutil::write_file_text(name, "root's");
  ASSERT_EQ(chmod(name.c_str(), 0666), 0);
  ASSERT_EQ(link(name.c_str(), dir.file("hard").c_str()), 0);
  FileReplaceResult result;
  const std::string out = replace_in_child(name, "new", true, {}, result);
  EXPECT_EQ(result, FILE_REPLACED);
  // replaced, not written in place: no warning, and the hard link keeps
  // the older contents
  EXPECT_EQ(out, "WARNING ERROR: File " + name +
                     " is replaced without its owner and group [file_replace]: Operation not "
                     "permitted\n");
  EXPECT_EQ(testutil::read_file_text(name), "new");
  EXPECT_EQ(testutil::read_file_text(dir.file("hard")), "root's");
  EXPECT_EQ(folder_entries(dir.file("d")), std::vector<std::string>{"out.if"});
}

TEST(FileReplace, AFailingFlushToTheDiskIsAFailure) {
  for (bool asUser : users()) {
    SCOPED_TRACE(user_name(asUser));
    UserDir dir(asUser);
    const std::string name = dir.file("old.if");
    user_file(name, "older", asUser, 0644);
    const int code = in_child(
        [&] {
          g_fsyncError = EIO;
          if (file_replace(name.c_str(), TextWriter{"new"}) != FILE_NOT_WRITTEN ||
              std::string(file_replace_reason()) != ": Input/output error")
            return 1;
          if (file_replace(dir.file("new.if").c_str(), TextWriter{"new"}) != FILE_NOT_WRITTEN)
            return 2;
          return 0;
        },
        asUser);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(testutil::read_file_text(name), "older");
    EXPECT_EQ(folder_entries(dir.path()), std::vector<std::string>{"old.if"});
  }
  // in place, in a folder the user may not write
  if (geteuid() != 0)
    return;
  SharedDir dir;
  const std::string name = dir.file("old.if");
  user_file(name, "older", true, 0644);
  const int code = in_child(
      [&] {
        g_fsyncError = EIO;
        CaptureStdout capture;
        const FileReplaceResult result = file_replace(name.c_str(), TextWriter{"new"});
        capture.finish();
        return result == FILE_NOT_WRITTEN ? 0 : 1;
      },
      true);
  EXPECT_EQ(code, 0);
}

// Runs file_replace on the descriptor name in a child whose descriptor fd
// is the file target opened with flags (and descriptor 0 the same file read
// only where readOnlyZero); returns the result and the reason.
std::string replace_into_descriptor(const std::string& name, int fd, const std::string& target,
                                    int flags, bool readOnlyZero, bool asUser) {
  TempDir logs;
  chmod(logs.path().c_str(), 0777);
  const std::string log = logs.file("log");
  in_child(
      [&] {
        const int in = readOnlyZero ? open(target.c_str(), O_RDONLY) : -1;
        const int out = open(target.c_str(), flags, 0666);
        if (out < 0 || dup2(out, fd) < 0 || (readOnlyZero && (in < 0 || dup2(in, 0) < 0)))
          return 10;
        if (out != fd)
          close(out);
        if (in > 0)
          close(in);
        const FileReplaceResult result = file_replace(name.c_str(), TextWriter{"data"});
        const std::string text =
            std::to_string(static_cast<int>(result)) + file_replace_reason();
        testutil::write_file_text(log, text);
        return 0;
      },
      asUser);
  return testutil::file_exists(log) ? testutil::read_file_text(log) : "(no log)";
}

TEST(FileReplace, ADescriptorNameMeansThatDescriptor) {
  for (bool asUser : users()) {
    SCOPED_TRACE(user_name(asUser));
    UserDir dir(asUser);
    const std::string target = dir.file("target");
    ASSERT_EQ(symlink("/dev/fd/50", dir.file("link").c_str()), 0);
    // descriptor 50 is far above the next free one
    const struct {
      std::string name;
      int fd;
      int flags;
      bool readOnlyZero;
      const char* result;
      const char* contents;
    } cases[] = {
        {"/dev/fd/50", 50, O_WRONLY | O_CREAT | O_APPEND, false, "0", "kept\ndata"},
        {"/proc/self/fd/50", 50, O_WRONLY | O_CREAT | O_APPEND, false, "0", "kept\ndata"},
        {dir.file("link"), 50, O_WRONLY | O_CREAT | O_APPEND, false, "0", "kept\ndata"},
        // descriptor 0 holds the same file, read only: 1 is written into
        {"/dev/stdout", 1, O_WRONLY | O_APPEND, true, "0", "kept\ndata"},
        {"/dev/fd/0", 1, O_WRONLY | O_APPEND, true, "1: Bad file descriptor", "kept\n"},
        {"/dev/fd/51", 50, O_WRONLY | O_APPEND, false, "1: Bad file descriptor", "kept\n"},
        // written as the kernel reads it: repeated slashes and "." folders
        // say nothing, a final "/" asks for a folder
        {"/dev/fd/./50", 50, O_WRONLY | O_APPEND, false, "0", "kept\ndata"},
        {"//proc/self//fd/50", 50, O_WRONLY | O_APPEND, false, "0", "kept\ndata"},
        {"/dev/fd/50/", 50, O_WRONLY | O_APPEND, false, "1: Not a directory", "kept\n"},
        {"/dev/fd/50/.", 50, O_WRONLY | O_APPEND, false, "1: Not a directory", "kept\n"},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(c.name);
      user_file(target, "kept\n", asUser, 0644);
      EXPECT_EQ(replace_into_descriptor(c.name, c.fd, target, c.flags, c.readOnlyZero, asUser),
                c.result);
      EXPECT_EQ(testutil::read_file_text(target), c.contents);
      EXPECT_EQ(folder_entries(dir.path()), (std::vector<std::string>{"link", "target"}));
    }
  }
}

TEST(FileReplace, ANamedPipeIsWrittenIntoAndStaysAPipe) {
  for (bool asUser : users()) {
    SCOPED_TRACE(user_name(asUser));
    UserDir dir(asUser);
    const std::string fifo = dir.file("pipe");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0666), 0);
    if (asUser) {
      ASSERT_EQ(chown(fifo.c_str(), kNobody, kNobody), 0);
    }
    const std::string got = dir.file("got");
    const pid_t reader = testutil::read_pipe_into(fifo, got);
    // a writer that seeks back to its start, as the image writers do
    const int code = in_child(
        [&] {
          const FileReplaceResult result = file_replace(fifo.c_str(), [](FileReplaceBuffer& out) {
            // over several MiB, across the pieces memory is kept in, and a
            // seek past the end
            std::ostream os(&out);
            os << std::string(3000000, 'p');
            os.seekp(0);
            os << "AB";
            os.seekp((1 << 20) - 1);
            os << "XY";
            os.seekp(3000010);
            os << "Z";
            os.flush();
            return !os.fail();
          });
          return result == FILE_REPLACED ? 0 : 1;
        },
        asUser);
    int status = 0;
    waitpid(reader, &status, 0);
    EXPECT_EQ(code, 0);
    std::string expected = std::string(3000000, 'p') + std::string(10, '\0') + "Z";
    expected.replace(0, 2, "AB");
    expected.replace((1 << 20) - 1, 2, "XY");
    EXPECT_TRUE(testutil::read_file_text(got) == expected);
    struct stat info;
    ASSERT_EQ(lstat(fifo.c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
  }
}

TEST(FileReplace, NoProcIsNeeded) {
  if (geteuid() != 0)
    GTEST_SKIP() << "needs root to unmount /proc in a namespace of its own";
  SharedDir dir;
  const std::string old = dir.file("old.if");
  testutil::write_file_text(old, "older");
  ASSERT_EQ(chmod(old.c_str(), 0640), 0);
  ASSERT_EQ(symlink("old.if", dir.file("link").c_str()), 0);
  ASSERT_EQ(symlink("later.if", dir.file("dangling").c_str()), 0);
  const std::string log = dir.file("log");
  const int code = in_child([&] {
    if (unshare(CLONE_NEWNS) != 0 ||
        mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        umount2("/proc", MNT_DETACH) != 0)
      return 77;
    if (access("/proc/self", F_OK) == 0)
      return 77;
    const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (out < 0 || dup2(out, 1) < 0)
      return 10;
    if (file_replace(dir.file("new.if").c_str(), TextWriter{"new"}) != FILE_REPLACED)
      return 1;
    if (file_replace(old.c_str(), TextWriter{"replaced"}) != FILE_REPLACED)
      return 2;
    if (file_replace(dir.file("link").c_str(), TextWriter{"via link"}) != FILE_REPLACED)
      return 3;
    if (file_replace(dir.file("dangling").c_str(), TextWriter{"made"}) != FILE_REPLACED)
      return 4;
    if (file_replace("/dev/stdout", TextWriter{"to standard output"}) != FILE_REPLACED)
      return 5;
    return 0;
  });
  if (code == 77)
    GTEST_SKIP() << "no mount namespace without /proc to be had";
  EXPECT_EQ(code, 0);
  EXPECT_EQ(testutil::read_file_text(dir.file("new.if")), "new");
  EXPECT_EQ(testutil::read_file_text(old), "via link");
  EXPECT_EQ(mode_of(old), 0640u);
  EXPECT_EQ(testutil::read_file_text(dir.file("later.if")), "made");
  EXPECT_EQ(testutil::read_file_text(log), "to standard output");
  EXPECT_EQ(folder_entries(dir.path()),
            (std::vector<std::string>{"dangling", "later.if", "link", "log", "new.if", "old.if"}));
}

TEST(FileReplace, AnAppendOnlyFolderGetsNoTemporary) {
  if (geteuid() != 0)
    GTEST_SKIP() << "needs root to make a folder append-only";
  for (bool asUser : users()) {
    SCOPED_TRACE(user_name(asUser));
    UserDir dir(asUser);
    const std::string old = dir.file("old.if");
    user_file(old, std::string(100, 'o'), asUser, 0644);
    const ino_t inode = stat_of(old).st_ino;
    if (!testutil::set_append_only(dir.path(), true))
      GTEST_SKIP() << "no append-only folders on " << dir.path();
    const std::string log = dir.file("log");
    std::vector<std::string> during;
    const int code = in_child(
        [&] {
          error_report_reset();
          CaptureStdout capture;
          // the new file is written under its own name from the start
          std::vector<std::string> seen;
          const FileReplaceResult made =
              file_replace(dir.file("new.if").c_str(), TextWriter{"new", dir.path(), &seen});
          const FileReplaceResult replaced = file_replace(old.c_str(), TextWriter{"in place"});
          const std::string out = capture.finish();
          std::string text = out;
          for (const std::string& entry : seen)
            text += "seen " + entry + "\n";
          const int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
          if (fd < 0 || write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
            return 10;
          close(fd);
          return made == FILE_REPLACED && replaced == FILE_REPLACED ? 0 : 1;
        },
        asUser);
    ASSERT_TRUE(testutil::set_append_only(dir.path(), false));
    EXPECT_EQ(code, 0);
    EXPECT_EQ(testutil::read_file_text(log),
              "WARNING ERROR: The older file " + old +
                  " could not be kept safe: it is written in place [file_replace]: Operation not "
                  "permitted\nseen new.if\nseen old.if\n");
    EXPECT_EQ(testutil::read_file_text(dir.file("new.if")), "new");
    EXPECT_EQ(testutil::read_file_text(old), "in place");
    EXPECT_EQ(stat_of(old).st_ino, inode);
    EXPECT_EQ(folder_entries(dir.path()), (std::vector<std::string>{"log", "new.if", "old.if"}));
  }
}

TEST(FileReplace, ExtendedAttributesAreKept) {
  for (bool asUser : users()) {
    SCOPED_TRACE(user_name(asUser));
    UserDir dir(asUser);
    const std::string name = dir.file("x.if");
    user_file(name, "old", asUser, 0644);
    if (setxattr(name.c_str(), "user.note", "hello", 5, 0) != 0)
      GTEST_SKIP() << "no user extended attributes on " << dir.path();
    const bool trusted = geteuid() == 0 && !asUser;
    if (trusted) {
      ASSERT_EQ(setxattr(name.c_str(), "trusted.mark", "tt", 2, 0), 0);
    }
    FileReplaceResult result;
    EXPECT_EQ(replace_in_child(name, "new", asUser, {}, result), "");
    EXPECT_EQ(result, FILE_REPLACED);
    EXPECT_EQ(testutil::read_file_text(name), "new");
    char value[16] = {};
    EXPECT_EQ(getxattr(name.c_str(), "user.note", value, sizeof value), 5);
    EXPECT_STREQ(value, "hello");
    if (trusted) {
      memset(value, 0, sizeof value);
      EXPECT_EQ(getxattr(name.c_str(), "trusted.mark", value, sizeof value), 2);
      EXPECT_STREQ(value, "tt");
    }
  }
  // a user's own file that it may write but not read: its attribute cannot
  // be read either, and is named
  if (geteuid() != 0)
    return;
  UserDir dir(true);
  const std::string name = dir.file("w.if");
  user_file(name, "old", true, 0222);
  ASSERT_EQ(setxattr(name.c_str(), "user.note", "hello", 5, 0), 0);
  FileReplaceResult result;
  EXPECT_EQ(replace_in_child(name, "new", true, {}, result),
            "WARNING ERROR: File " + name +
                " is replaced without its extended attribute user.note [file_replace]: "
                "Permission denied\n");
  EXPECT_EQ(result, FILE_REPLACED);
  EXPECT_EQ(testutil::read_file_text(name), "new");
  EXPECT_EQ(mode_of(name), 0222u);
}

}  // namespace
