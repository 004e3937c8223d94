#include "support/FileReplace.h"

#include <acl/libacl.h>
#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/acl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <new>
#include <vector>

#include "support/ErrorReport.h"

namespace {

// The temporary's name in the output's folder: the prefix and random letters.
const char kTempPrefix[] = ".tomo-";
const int kTempRandomLength = 6;
const int kTempAttempts = 100;
const size_t kTempLeafSize = sizeof kTempPrefix + kTempRandomLength;

// The signals whose default action ends the process; each removes the
// temporary before the process ends as it would have.
const int kCleanupSignals[] = {SIGINT,  SIGTERM, SIGHUP,  SIGQUIT, SIGPIPE,
                               SIGALRM, SIGUSR1, SIGUSR2, SIGXCPU};
const int kNumCleanupSignals = sizeof kCleanupSignals / sizeof kCleanupSignals[0];

// Bytes moved per call when a finished file is copied into its place, and
// the size of a buffer's put area.
const size_t kCopyBlock = 1 << 16;

// The most symbolic links followed to find where an output lives, as the
// kernel follows at most 40.
const int kMaxLinks = 40;

// ": " and the reason of the last failure, or "".
char s_reason[256];

// The temporary the signal handler removes, as its folder's descriptor and
// its name there: plain memory, set while the signals are blocked, so that
// the handler only reads values that stay put.
int s_tempFolder = -1;
char s_tempLeaf[kTempLeafSize];
volatile sig_atomic_t s_tempActive = 0;
bool s_guardActive = false;
struct sigaction s_previous[kNumCleanupSignals];
bool s_installed[kNumCleanupSignals];
struct sigaction s_previousXfsz;
bool s_xfszIgnored = false;

// Why an output named as standard output could not be written there.
int s_standardOutputError = 0;

void set_reason(int err) {
  if (err == 0)
    s_reason[0] = '\0';
  else
    snprintf(s_reason, sizeof s_reason, ": %s", strerror(err));
}

FileReplaceResult fail_with(FileReplaceResult result, int err) {
  set_reason(err);
  return result;
}

extern "C" void file_replace_on_signal(int sig) {
  if (s_tempActive)
    unlinkat(s_tempFolder, s_tempLeaf, 0);
  // SA_RESETHAND has given the signal its default action back; raised again,
  // it ends the process once this handler returns.
  raise(sig);
}

sigset_t cleanup_signal_set() {
  sigset_t set;
  sigemptyset(&set);
  for (int sig : kCleanupSignals)
    sigaddset(&set, sig);
  return set;
}

// Blocks the cleanup signals for its lifetime, so that the temporary's name
// and the handlers change together.
class CleanupSignalsBlocked {
 public:
  CleanupSignalsBlocked() {
    sigset_t set = cleanup_signal_set();
    sigprocmask(SIG_BLOCK, &set, &m_saved);
  }
  ~CleanupSignalsBlocked() { sigprocmask(SIG_SETMASK, &m_saved, nullptr); }
  CleanupSignalsBlocked(const CleanupSignalsBlocked&) = delete;
  CleanupSignalsBlocked& operator=(const CleanupSignalsBlocked&) = delete;

 private:
  sigset_t m_saved;
};

// Installs the handler for each signal that still has its default action (a
// signal the caller ignores, as under nohup, stays ignored) and ignores
// SIGXFSZ, so that a write past the size limit fails with EFBIG.
void install_cleanup_handlers() {
  for (int i = 0; i < kNumCleanupSignals; i++) {
    s_installed[i] = false;
    if (sigaction(kCleanupSignals[i], nullptr, &s_previous[i]) != 0 ||
        s_previous[i].sa_handler != SIG_DFL || (s_previous[i].sa_flags & SA_SIGINFO))
      continue;
    struct sigaction action;
    memset(&action, 0, sizeof action);
    action.sa_handler = file_replace_on_signal;
    action.sa_mask = cleanup_signal_set();
    action.sa_flags = SA_RESETHAND;
    s_installed[i] = sigaction(kCleanupSignals[i], &action, nullptr) == 0;
  }
  s_xfszIgnored = false;
  if (sigaction(SIGXFSZ, nullptr, &s_previousXfsz) == 0 && s_previousXfsz.sa_handler == SIG_DFL &&
      !(s_previousXfsz.sa_flags & SA_SIGINFO)) {
    struct sigaction ignore;
    memset(&ignore, 0, sizeof ignore);
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    s_xfszIgnored = sigaction(SIGXFSZ, &ignore, nullptr) == 0;
  }
}

void restore_cleanup_handlers() {
  for (int i = 0; i < kNumCleanupSignals; i++)
    if (s_installed[i])
      sigaction(kCleanupSignals[i], &s_previous[i], nullptr);
  if (s_xfszIgnored)
    sigaction(SIGXFSZ, &s_previousXfsz, nullptr);
}

// Holds the signal handlers while a temporary exists. Given a folder and a
// name, the handlers remove that file; without (a temporary that has no name)
// only SIGXFSZ is ignored. The first guard alive is the one that counts.
class CleanupGuard {
 public:
  CleanupGuard(int folder, const char* leaf) {
    CleanupSignalsBlocked blocked;
    if (s_guardActive)
      return;
    if (folder >= 0) {
      s_tempFolder = folder;
      strncpy(s_tempLeaf, leaf, sizeof s_tempLeaf - 1);
      s_tempLeaf[sizeof s_tempLeaf - 1] = '\0';
      s_tempActive = 1;
    }
    install_cleanup_handlers();
    s_guardActive = true;
    m_owner = true;
  }
  ~CleanupGuard() { release(); }
  CleanupGuard(const CleanupGuard&) = delete;
  CleanupGuard& operator=(const CleanupGuard&) = delete;

  // The temporary is gone or renamed: the handlers stand down.
  void release() {
    CleanupSignalsBlocked blocked;
    if (!m_owner)
      return;
    s_tempActive = 0;
    restore_cleanup_handlers();
    s_guardActive = false;
    m_owner = false;
  }

 private:
  bool m_owner = false;
};

// A descriptor closed on destruction.
class Descriptor {
 public:
  explicit Descriptor(int fd = -1) : m_fd(fd) {}
  ~Descriptor() { reset(); }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;

  int get() const { return m_fd; }
  bool valid() const { return m_fd >= 0; }
  void reset(int fd = -1) {
    if (m_fd >= 0)
      close(m_fd);
    m_fd = fd;
  }

 private:
  int m_fd;
};

using Writer = std::function<bool(FileReplaceBuffer&)>;

bool same_file(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The folder part of path with its final "/", or "" for a bare name.
std::string folder_prefix(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string leaf_name(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Opens a folder to create, rename and flush in; a folder that may not be
// read still serves for all but the flush.
int open_folder(const std::string& prefix) {
  const char* name = prefix.empty() ? "." : prefix.c_str();
  const int fd = open(name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  return fd >= 0 || errno != EACCES ? fd : open(name, O_PATH | O_DIRECTORY | O_CLOEXEC);
}

bool write_all(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t n = write(fd, data, size);
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // A descriptor that another program set not to block (a pipe it
      // shares) is waited on until it takes more, as a blocking one waits.
      struct pollfd ready = {fd, POLLOUT, 0};
      if (poll(&ready, 1, -1) < 0 && errno != EINTR)
        return false;
      continue;
    }
    if (n < 0)
      return false;
    if (n == 0) {
      errno = EIO;
      return false;
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// Copies the whole of the file from (read from its start) into to at to's
// own position.
bool copy_file_contents(int from, int to) {
  std::vector<char> block(kCopyBlock);
  off_t offset = 0;
  for (;;) {
    const ssize_t n = pread(from, block.data(), block.size(), offset);
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0)
      return false;
    if (n == 0)
      return true;
    if (!write_all(to, block.data(), static_cast<size_t>(n)))
      return false;
    offset += n;
  }
}

// The descriptor that name stands for as the shell reads such names (the
// standard streams, /dev/fd/N and the process's own fd folder in /proc),
// without asking /proc; -1 for any other name.
int named_descriptor(const std::string& written) {
  // Read as the kernel reads it: repeated slashes and "." folders say
  // nothing. A name that ends in a folder ("/", "/.") is no descriptor.
  const size_t last = written.rfind('/');
  if (last != std::string::npos && (last + 1 == written.size() || written.substr(last) == "/."))
    return -1;
  std::string name;
  for (size_t at = 0; at < written.size();) {
    const size_t end = std::min(written.find('/', at), written.size());
    const std::string part = written.substr(at, end - at);
    if (!part.empty() && part != ".")
      name += (name.empty() && written[0] != '/' ? "" : "/") + part;
    at = end + 1;
  }
  static const struct {
    const char* name;
    int fd;
  } kStandard[] = {{"/dev/stdin", 0}, {"/dev/stdout", 1}, {"/dev/stderr", 2}};
  for (const auto& standard : kStandard)
    if (name == standard.name)
      return standard.fd;
  const std::string prefixes[] = {"/dev/fd/", "/proc/self/fd/", "/proc/thread-self/fd/",
                                  "/proc/" + std::to_string(getpid()) + "/fd/"};
  for (const std::string& prefix : prefixes) {
    if (name.compare(0, prefix.size(), prefix) != 0)
      continue;
    const std::string digits = name.substr(prefix.size());
    if (digits.empty() || digits.size() > 9 ||
        digits.find_first_not_of("0123456789") != std::string::npos)
      return -1;
    return atoi(digits.c_str());
  }
  return -1;
}

// Follows the symbolic links that fileName ends in, as the kernel will, to
// the name of the folder entry that holds the output (location), or to the
// descriptor a name on the way stands for (descriptor, else -1). Where a
// link cannot be read the kernel has the last word when it opens the name.
void resolve_location(const char* fileName, std::string& location, int& descriptor) {
  location = fileName;
  descriptor = -1;
  for (int hop = 0; hop <= kMaxLinks; hop++) {
    descriptor = named_descriptor(location);
    if (descriptor >= 0)
      return;
    struct stat info;
    if (lstat(location.c_str(), &info) != 0 || !S_ISLNK(info.st_mode))
      return;
    std::vector<char> target(PATH_MAX + 1);
    const ssize_t n = readlink(location.c_str(), target.data(), target.size() - 1);
    if (n <= 0)
      return;
    const std::string next(target.data(), static_cast<size_t>(n));
    location = next[0] == '/' ? next : folder_prefix(location) + next;
  }
}

// Runs write into buffer and writes out what the buffer still holds; false
// with errno at the reason (0 for a writer that gave up on its own).
bool run_writer(const Writer& write, FileReplaceBuffer& buffer) {
  errno = 0;
  const bool ok = write(buffer);
  const int writerError = errno;
  if (!ok) {
    errno = buffer.error() != 0 ? buffer.error() : writerError;
    return false;
  }
  if (!buffer.finish()) {
    errno = buffer.error();
    return false;
  }
  return true;
}

// Puts the whole output together in memory and then writes it into the open
// descriptor out at its own position, so that the writer may seek as in any
// file while a pipe, a device or a descriptor that appends gets the bytes as
// one stream.
FileReplaceResult write_through_memory(int out, const Writer& write) {
  CleanupGuard guard(-1, nullptr);
  FileReplaceBuffer buffer;
  if (!run_writer(write, buffer))
    return fail_with(FILE_NOT_WRITTEN, errno);
  // What the program printed before comes before the file.
  if (out == STDOUT_FILENO)
    fflush(stdout);
  if (!buffer.writeContentsTo(out)) {
    const int err = errno;
    if (out == STDOUT_FILENO) {
      s_standardOutputError = err;
      // The report of this failure goes to the same standard output: past
      // the size limit it fails too, and is not to end the program.
      guard.release();
      struct sigaction now;
      if (err == EFBIG && sigaction(SIGXFSZ, nullptr, &now) == 0 && now.sa_handler == SIG_DFL)
        signal(SIGXFSZ, SIG_IGN);
    }
    return fail_with(FILE_NOT_WRITTEN, err);
  }
  return fail_with(FILE_REPLACED, 0);
}

// Writes into the process's own descriptor fd, which a descriptor name
// stands for; a descriptor not open for writing is refused as a write into
// it would be.
FileReplaceResult write_into_named_descriptor(int fd, const Writer& write) {
  const int flags = fcntl(fd, F_GETFL);
  if (flags < 0 || (flags & O_PATH) || (flags & O_ACCMODE) == O_RDONLY) {
    const int err = flags < 0 ? errno : EBADF;
    if (fd == STDOUT_FILENO)
      s_standardOutputError = err;
    return fail_with(FILE_NOT_OPENED, err);
  }
  return write_through_memory(fd, write);
}

// The temporary beside the output: created empty in the folder with the
// given mode on construction, removed on destruction unless it was renamed
// over the output.
class NamedTemporary {
 public:
  NamedTemporary(int folder, mode_t mode) : m_folder(folder) {
    CleanupSignalsBlocked blocked;
    for (int attempt = 0; attempt < kTempAttempts && !valid(); attempt++) {
      random_leaf(m_leaf);
      const int fd = openat(folder, m_leaf, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, mode);
      if (fd >= 0)
        m_fd.reset(fd);
      else if (errno != EEXIST)
        break;
    }
    if (!valid()) {
      m_error = errno;
      return;
    }
    m_guard = std::make_unique<CleanupGuard>(folder, m_leaf);
  }

  ~NamedTemporary() {
    CleanupSignalsBlocked blocked;
    if (valid() && !m_renamed)
      unlinkat(m_folder, m_leaf, 0);
  }

  NamedTemporary(const NamedTemporary&) = delete;
  NamedTemporary& operator=(const NamedTemporary&) = delete;

  bool valid() const { return m_fd.valid(); }
  int error() const { return m_error; }
  int fd() const { return m_fd.get(); }

  // Renames the temporary to leaf in its folder; with the signals blocked, so
  // that the handler never removes a name that is no longer ours.
  bool renameTo(const std::string& leaf) {
    CleanupSignalsBlocked blocked;
    if (renameat(m_folder, m_leaf, m_folder, leaf.c_str()) != 0)
      return false;
    m_renamed = true;
    m_guard->release();
    return true;
  }

 private:
  static void random_leaf(char (&leaf)[kTempLeafSize]) {
    static const char kLetters[] =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    unsigned char bytes[kTempRandomLength];
    if (getrandom(bytes, sizeof bytes, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bytes)) {
      static unsigned long counter = 0;
      struct timespec now;
      clock_gettime(CLOCK_REALTIME, &now);
      unsigned long mix = static_cast<unsigned long>(now.tv_nsec) ^
                          (static_cast<unsigned long>(getpid()) << 20) ^ (++counter << 40);
      for (unsigned char& b : bytes) {
        mix = mix * 6364136223846793005UL + 1442695040888963407UL;
        b = static_cast<unsigned char>(mix >> 56);
      }
    }
    memcpy(leaf, kTempPrefix, sizeof kTempPrefix - 1);
    for (int i = 0; i < kTempRandomLength; i++)
      leaf[sizeof kTempPrefix - 1 + i] = kLetters[bytes[i] % (sizeof kLetters - 1)];
    leaf[kTempLeafSize - 1] = '\0';
  }

  int m_folder;
  char m_leaf[kTempLeafSize] = {};
  Descriptor m_fd;
  int m_error = 0;
  bool m_renamed = false;
  std::unique_ptr<CleanupGuard> m_guard;
};

// True when the access ACL of fd holds more than its mode says.
bool has_extended_acl(int fd) {
  acl_t acl = acl_get_fd(fd);
  if (acl == nullptr)
    return false;
  const bool extended = acl_equiv_mode(acl, nullptr) == 1;
  acl_free(acl);
  return extended;
}

// What of the older file could not be given to its replacement: the names
// for the one warning and the first reason.
struct LostAttributes {
  std::vector<std::string> names;
  int reason = 0;
  void add(const std::string& name, int err) {
    names.push_back(name);
    if (reason == 0)
      reason = err != 0 ? err : EPERM;
  }
};

// Copies the extended attributes of the older file (user.*, and trusted.*
// and security.* where the process may read and set them) onto the
// temporary. The ACL goes its own way; a file capability is left out, as a
// write into the older file would have dropped it.
void keep_extended_attributes(int temp, int older, LostAttributes& lost) {
  ssize_t size = flistxattr(older, nullptr, 0);
  if (size <= 0)
    return;
  std::vector<char> names(static_cast<size_t>(size));
  size = flistxattr(older, names.data(), names.size());
  if (size <= 0)
    return;
  std::vector<char> value;
  std::vector<char> present;
  for (const char* name = names.data(); name < names.data() + size; name += strlen(name) + 1) {
    if (strncmp(name, "system.", 7) == 0 || strcmp(name, "security.capability") == 0)
      continue;
    const std::string label = std::string("extended attribute ") + name;
    ssize_t length = fgetxattr(older, name, nullptr, 0);
    if (length >= 0) {
      value.resize(static_cast<size_t>(length));
      length = fgetxattr(older, name, value.data(), value.size());
    }
    if (length < 0) {
      lost.add(label, errno);
      continue;
    }
    // The temporary may have the same already (a security label it was
    // created with).
    const ssize_t had = fgetxattr(temp, name, nullptr, 0);
    if (had == length) {
      present.resize(static_cast<size_t>(had));
      if (fgetxattr(temp, name, present.data(), present.size()) == length &&
          std::equal(present.begin(), present.end(), value.begin()))
        continue;
    }
    if (fsetxattr(temp, name, value.data(), static_cast<size_t>(length), 0) != 0)
      lost.add(label, errno);
  }
}

// Gives the temporary temp, before any data goes in, what the older file
// (described by older and open as olderFd) had: owner, group, ACL, extended
// attributes and permission bits.
void keep_access(int temp, int olderFd, const struct stat& older, LostAttributes& lost) {
  struct stat now;
  if (fstat(temp, &now) != 0) {
    lost.add("owner and group", errno);
    return;
  }
  if ((now.st_uid != older.st_uid || now.st_gid != older.st_gid) &&
      fchown(temp, older.st_uid, older.st_gid) != 0) {
    const int err = errno;
    // A user who may not give the file away still keeps its group where a
    // member of it.
    if (now.st_uid != older.st_uid)
      lost.add("owner", err);
    if (now.st_gid != older.st_gid && fchown(temp, static_cast<uid_t>(-1), older.st_gid) != 0)
      lost.add("group", err);
  }
  // The older file's ACL, or none where it had only its mode (the temporary
  // may have taken the folder's default ACL).
  acl_t acl = acl_get_fd(olderFd);
  if (acl != nullptr && acl_equiv_mode(acl, nullptr) != 1) {
    acl_free(acl);
    acl = has_extended_acl(temp) ? acl_from_mode(older.st_mode) : nullptr;
  }
  if (acl != nullptr) {
    if (acl_set_fd(temp, acl) != 0)
      lost.add("ACL", errno);
    acl_free(acl);
  }
  keep_extended_attributes(temp, olderFd, lost);
  if (fchmod(temp, older.st_mode & 0777) != 0)
    lost.add("mode", errno);
}

// Gives the finished temporary the older file's whole mode: the setuid,
// setgid and sticky bits come last, as a write or a change of owner clears
// them. The kernel drops a setgid bit silently for a user outside the
// file's group; a bit dropped is named.
void keep_mode(int temp, const struct stat& older, LostAttributes& lost) {
  const mode_t mode = older.st_mode & 07777;
  errno = 0;
  struct stat now;
  if (fchmod(temp, mode) != 0 || fstat(temp, &now) != 0) {
    lost.add("mode", errno);
    return;
  }
  const mode_t dropped = mode & ~now.st_mode & 07777;
  if (dropped == 0 && (now.st_mode & 07777) == mode)
    return;
  if (dropped == S_ISGID)
    lost.add("setgid bit", EPERM);
  else if (dropped == S_ISUID)
    lost.add("setuid bit", EPERM);
  else
    lost.add("mode", EPERM);
}

std::string joined(const std::vector<std::string>& names) {
  std::string text;
  for (size_t i = 0; i < names.size(); i++) {
    if (i > 0)
      text += i + 1 == names.size() ? " and " : ", ";
    text += names[i];
  }
  return text;
}

// The warning is on its way out before the write starts.
void warn_in_place(const char* fileName, int err) {
  set_reason(err);
  error_report(ERR_WARNING,
               "The older file %s could not be kept safe: it is written in place "
               "[file_replace]%s",
               fileName, s_reason);
  fflush(stdout);
}

// Writes the output in place through its open descriptor output, as ">"
// does: truncated, then written and flushed to the disk.
FileReplaceResult write_in_place(const char* fileName, int output, int err, const Writer& write) {
  warn_in_place(fileName, err);
  CleanupGuard guard(-1, nullptr);
  if (ftruncate(output, 0) != 0)
    return fail_with(FILE_NOT_WRITTEN, errno);
  FileReplaceBuffer buffer(output);
  if (!run_writer(write, buffer) || fsync(output) != 0)
    return fail_with(FILE_NOT_WRITTEN, errno);
  return fail_with(FILE_REPLACED, 0);
}

// True when the output is the root of a mount of its own (a file bind
// mounted over another), which no rename may replace.
bool is_mount_point(int file, const struct stat& info, const struct stat& folder) {
  struct statx extra;
  if (statx(file, "", AT_EMPTY_PATH, STATX_BASIC_STATS, &extra) == 0 &&
      (extra.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT))
    return (extra.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
  return info.st_dev != folder.st_dev;
}

// True when a sticky folder keeps this process from renaming over the file:
// it owns neither the file nor the folder.
bool sticky_forbids_rename(const struct stat& info, const struct stat& folder) {
  const uid_t self = geteuid();
  return (folder.st_mode & S_ISVTX) && self != 0 && info.st_uid != self && folder.st_uid != self;
}

// True for an append-only folder (chattr +a): files may be created in it,
// but none renamed over or removed.
bool is_append_only(int folder) {
  struct statx extra;
  return statx(folder, "", AT_EMPTY_PATH, STATX_BASIC_STATS, &extra) == 0 &&
         (extra.stx_attributes_mask & STATX_ATTR_APPEND) &&
         (extra.stx_attributes & STATX_ATTR_APPEND);
}

// Replaces the regular file open for writing as output (described by info)
// that fileName names, its folder entry at location. created says it was
// made empty a moment ago through a dangling link.
FileReplaceResult replace_existing(const char* fileName, const std::string& location,
                                   Descriptor& output, const struct stat& info, bool created,
                                   const Writer& write) {
  const std::string leaf = leaf_name(location);
  Descriptor folder(open_folder(folder_prefix(location)));
  if (!folder.valid())
    return fail_with(FILE_NOT_OPENED, errno);
  struct stat entry;
  struct stat folderInfo;
  if (fstat(folder.get(), &folderInfo) != 0)
    return fail_with(FILE_NOT_OPENED, errno);
  // Through links the entry found must be the file the kernel opened; under
  // the name itself another writer may have replaced the file meanwhile,
  // and the entry is replaced all the same.
  if (location != fileName &&
      (fstatat(folder.get(), leaf.c_str(), &entry, AT_SYMLINK_NOFOLLOW) != 0 ||
       !same_file(entry, info)))
    return fail_with(FILE_NOT_OPENED, ENOENT);

  auto removeCreated = [&] {
    struct stat now;
    if (created && fstatat(folder.get(), leaf.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 &&
        same_file(now, info) && now.st_size == 0)
      unlinkat(folder.get(), leaf.c_str(), 0);
  };

  int inPlace = 0;
  if (is_mount_point(output.get(), info, folderInfo))
    inPlace = EBUSY;
  else if (sticky_forbids_rename(info, folderInfo) || is_append_only(folder.get()))
    inPlace = EPERM;
  std::unique_ptr<NamedTemporary> temp;
  if (inPlace == 0) {
    // Open to its owner only until it has the older file's access.
    temp = std::make_unique<NamedTemporary>(folder.get(), 0600);
    if (!temp->valid()) {
      const int err = temp->error();
      if (err != EACCES && err != EPERM && err != EROFS) {
        removeCreated();
        return fail_with(FILE_NOT_OPENED, err);
      }
      inPlace = err;
    }
  }
  if (inPlace != 0) {
    const FileReplaceResult result = write_in_place(fileName, output.get(), inPlace, write);
    if (result != FILE_REPLACED)
      removeCreated();
    return result;
  }

  auto failed = [&](int err) {
    temp.reset();
    removeCreated();
    return fail_with(FILE_NOT_WRITTEN, err);
  };
  LostAttributes lost;
  keep_access(temp->fd(), output.get(), info, lost);
  FileReplaceBuffer buffer(temp->fd());
  if (!run_writer(write, buffer))
    return failed(errno);
  keep_mode(temp->fd(), info, lost);
  if (fsync(temp->fd()) != 0)
    return failed(errno);
  if (!temp->renameTo(leaf)) {
    const int err = errno;
    // A mount point, a sticky or an append-only folder that showed only at
    // the rename: the finished file is copied in place.
    if (err != EBUSY && err != EPERM && !(err == EACCES && (folderInfo.st_mode & S_ISVTX)))
      return failed(err);
    warn_in_place(fileName, err);
    if (ftruncate(output.get(), 0) != 0 || !copy_file_contents(temp->fd(), output.get()) ||
        fsync(output.get()) != 0)
      return failed(errno);
    return fail_with(FILE_REPLACED, 0);
  }
  if (!lost.names.empty()) {
    set_reason(lost.reason);
    error_report(ERR_WARNING, "File %s is replaced without its %s [file_replace]%s", fileName,
                 joined(lost.names).c_str(), s_reason);
  }
  // The rename itself reaches the disk with the folder.
  fsync(folder.get());
  return fail_with(FILE_REPLACED, 0);
}

// Writes a new file under fileName, in the folder its name gives.
FileReplaceResult replace_new(const char* fileName, const Writer& write) {
  const std::string leaf = leaf_name(fileName);
  if (leaf.empty() || leaf == "." || leaf == "..")
    return fail_with(FILE_NOT_OPENED, EISDIR);
  Descriptor folder(open_folder(folder_prefix(fileName)));
  if (!folder.valid())
    return fail_with(FILE_NOT_OPENED, errno);
  if (is_append_only(folder.get())) {
    // No temporary could be removed or renamed there: the file is made and
    // written directly, as ">" makes it.
    CleanupGuard guard(-1, nullptr);
    Descriptor output(openat(folder.get(), leaf.c_str(),
                             O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY, 0666));
    if (!output.valid())
      return fail_with(FILE_NOT_OPENED, errno);
    FileReplaceBuffer buffer(output.get());
    if (!run_writer(write, buffer) || fsync(output.get()) != 0)
      return fail_with(FILE_NOT_WRITTEN, errno);
    return fail_with(FILE_REPLACED, 0);
  }
  NamedTemporary temp(folder.get(), 0666);
  if (!temp.valid())
    return fail_with(FILE_NOT_OPENED, temp.error());
  FileReplaceBuffer buffer(temp.fd());
  if (!run_writer(write, buffer))
    return fail_with(FILE_NOT_WRITTEN, errno);
  if (fsync(temp.fd()) != 0 || !temp.renameTo(leaf))
    return fail_with(FILE_NOT_WRITTEN, errno);
  fsync(folder.get());
  return fail_with(FILE_REPLACED, 0);
}

}  // namespace

FileReplaceBuffer::FileReplaceBuffer(int fd) : m_fd(fd), m_block(kCopyBlock) {
  setp(m_block.data(), m_block.data() + m_block.size());
}

FileReplaceBuffer::FileReplaceBuffer() : FileReplaceBuffer(-1) {}

bool FileReplaceBuffer::putAt(off_t offset, const char* data, size_t size) {
  if (m_error != 0)
    return false;
  if (m_fd < 0) {
    size_t at = static_cast<size_t>(offset);
    const size_t end = at + size;
    try {
      while (m_pieces.size() * kMemoryPiece < end)
        m_pieces.emplace_back(new char[kMemoryPiece]);
    } catch (const std::bad_alloc&) {
      m_error = ENOMEM;
      return false;
    }
    // A seek past the end leaves zeros behind, as in a file.
    for (size_t gap = m_memorySize; gap < at;) {
      const size_t n = std::min(at - gap, kMemoryPiece - gap % kMemoryPiece);
      memset(m_pieces[gap / kMemoryPiece].get() + gap % kMemoryPiece, 0, n);
      gap += n;
    }
    while (size > 0) {
      const size_t n = std::min(size, kMemoryPiece - at % kMemoryPiece);
      memcpy(m_pieces[at / kMemoryPiece].get() + at % kMemoryPiece, data, n);
      data += n;
      size -= n;
      at += n;
    }
    m_memorySize = std::max(m_memorySize, end);
    return true;
  }
  while (size > 0) {
    const ssize_t n = pwrite(m_fd, data, size, offset);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0) {
      m_error = n < 0 ? errno : EIO;
      return false;
    }
    data += n;
    size -= static_cast<size_t>(n);
    offset += n;
  }
  return true;
}

bool FileReplaceBuffer::flushPending() {
  const size_t pending = static_cast<size_t>(pptr() - pbase());
  const bool ok = pending == 0 ? m_error == 0 : putAt(m_base, pbase(), pending);
  m_base += static_cast<off_t>(pending);
  setp(m_block.data(), m_block.data() + m_block.size());
  return ok;
}

bool FileReplaceBuffer::finish() {
  if (!flushPending())
    return false;
  // The memory holds what was written up to the furthest position.
  return m_error == 0;
}

FileReplaceBuffer::int_type FileReplaceBuffer::overflow(int_type c) {
  if (!flushPending())
    return traits_type::eof();
  if (!traits_type::eq_int_type(c, traits_type::eof())) {
    *pptr() = traits_type::to_char_type(c);
    pbump(1);
  }
  return traits_type::not_eof(c);
}

std::streamsize FileReplaceBuffer::xsputn(const char* s, std::streamsize n) {
  if (n <= 0)
    return 0;
  const std::streamsize room = epptr() - pptr();
  if (n <= room) {
    std::copy(s, s + n, pptr());
    pbump(static_cast<int>(n));
    return n;
  }
  if (!flushPending())
    return 0;
  if (n >= static_cast<std::streamsize>(m_block.size())) {
    if (!putAt(m_base, s, static_cast<size_t>(n)))
      return 0;
    m_base += n;
    return n;
  }
  std::copy(s, s + n, pptr());
  pbump(static_cast<int>(n));
  return n;
}

bool FileReplaceBuffer::writeContentsTo(int fd) const {
  for (size_t at = 0; at < m_memorySize; at += kMemoryPiece) {
    const size_t n = std::min(kMemoryPiece, m_memorySize - at);
    if (!write_all(fd, m_pieces[at / kMemoryPiece].get(), n))
      return false;
  }
  return true;
}

int FileReplaceBuffer::sync() { return flushPending() ? 0 : -1; }

FileReplaceBuffer::pos_type FileReplaceBuffer::seekoff(off_type off, std::ios::seekdir dir,
                                                       std::ios::openmode which) {
  off_type from = 0;
  if (dir == std::ios::cur) {
    from = position();
  } else if (dir == std::ios::end) {
    // The furthest byte written: what is in memory or in the file, which
    // was empty to begin with, or what the put area holds.
    off_t end = position();
    if (m_fd < 0) {
      end = std::max(end, static_cast<off_t>(m_memorySize));
    } else {
      struct stat info;
      if (fstat(m_fd, &info) == 0)
        end = std::max(end, info.st_size);
    }
    from = end;
  }
  return seekpos(pos_type(from + off), which);
}

FileReplaceBuffer::pos_type FileReplaceBuffer::seekpos(pos_type pos, std::ios::openmode which) {
  const off_type target = off_type(pos);
  if (!(which & std::ios::out) || target < 0 || m_error != 0)
    return pos_type(off_type(-1));
  // A seek to where the writer already stands (tellp, or the next record)
  // costs nothing.
  if (target == position())
    return pos;
  if (!flushPending())
    return pos_type(off_type(-1));
  m_base = static_cast<off_t>(target);
  return pos;
}

const char* file_replace_reason() { return s_reason; }

int file_replace_standard_output_error() { return s_standardOutputError; }

FileReplaceResult file_replace(const char* fileName, const Writer& write) {
  set_reason(0);
  if (fileName == nullptr || *fileName == '\0')
    return fail_with(FILE_NOT_OPENED, ENOENT);
  std::string location;
  int descriptor = -1;
  resolve_location(fileName, location, descriptor);
  if (descriptor >= 0)
    return write_into_named_descriptor(descriptor, write);
  bool created = false;
  struct stat info;
  if (stat(fileName, &info) != 0) {
    if (errno != ENOENT)
      return fail_with(FILE_NOT_OPENED, errno);
    if (location == fileName)
      return replace_new(fileName, write);
    // A link to a file not yet there: the kernel creates the file it names,
    // as ">" does, and that file is then replaced.
    created = true;
  } else if (S_ISDIR(info.st_mode)) {
    return fail_with(FILE_NOT_OPENED, EISDIR);
  }
  // Opened as ">" opens it, O_CREAT included, so that the kernel applies
  // its rules for files in shared sticky folders; nothing is truncated.
  Descriptor output(open(fileName, O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY, 0666));
  if (!output.valid())
    return fail_with(FILE_NOT_OPENED, errno);
  if (fstat(output.get(), &info) != 0)
    return fail_with(FILE_NOT_OPENED, errno);
  // A device or a pipe holds no older contents to keep, and its name must
  // never turn into a regular file.
  if (!S_ISREG(info.st_mode))
    return write_through_memory(output.get(), write);
  return replace_existing(fileName, location, output, info, created, write);
}
