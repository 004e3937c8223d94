#include "support/FileReplace.h"

#include <acl/libacl.h>
#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <linux/openat2.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/acl.h>
#include <sys/mman.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <memory>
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

// Bytes moved per call when a finished file is copied into its place.
const size_t kCopyBlock = 1 << 16;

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

std::string descriptor_path(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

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
    if (n <= 0)
      return false;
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

// True when resolving fileName passes through one of the links of /proc that
// stand for an open descriptor (what /dev/stdout and /dev/fd/N lead to).
bool name_passes_descriptor_link(const char* fileName) {
  struct open_how how;
  memset(&how, 0, sizeof how);
  how.flags = O_PATH | O_CLOEXEC;
  how.resolve = RESOLVE_NO_MAGICLINKS;
  const long fd = syscall(SYS_openat2, AT_FDCWD, fileName, &how, sizeof how);
  if (fd >= 0) {
    close(static_cast<int>(fd));
    return false;
  }
  // A kernel without openat2: the name counts by the file it reaches.
  return errno == ELOOP || errno == ENOSYS;
}

// The process's open descriptor, other than except, that holds the file
// described by target; -1 when there is none.
int descriptor_holding(const struct stat& target, int except) {
  DIR* folder = opendir("/proc/self/fd");
  if (folder == nullptr)
    return -1;
  int found = -1;
  while (const dirent* entry = readdir(folder)) {
    char* end = nullptr;
    const long fd = strtol(entry->d_name, &end, 10);
    if (end == entry->d_name || *end != '\0' || fd == except || fd == dirfd(folder))
      continue;
    struct stat info;
    if (fstat(static_cast<int>(fd), &info) == 0 && same_file(info, target) &&
        (found < 0 || fd < found))
      found = static_cast<int>(fd);
  }
  closedir(folder);
  return found;
}

// Writes through a temporary without a name and copies the result into the
// open descriptor out at its own position, so that the writer may seek as in
// any file while the descriptor gets the bytes as a stream.
FileReplaceResult write_into_descriptor(int out,
                                        const std::function<bool(const std::string&)>& write) {
  CleanupGuard guard(-1, nullptr);
  Descriptor buffer(memfd_create("tomo-output", MFD_CLOEXEC));
  if (!buffer.valid()) {
    const char* folder = getenv("TMPDIR");
    buffer.reset(open(folder != nullptr && *folder ? folder : "/tmp",
                      O_TMPFILE | O_RDWR | O_CLOEXEC, 0600));
  }
  if (!buffer.valid())
    return fail_with(FILE_NOT_OPENED, errno);
  if (!write(descriptor_path(buffer.get())))
    return fail_with(FILE_NOT_WRITTEN, errno);
  // What the program printed before comes before the file.
  if (out == STDOUT_FILENO)
    fflush(stdout);
  if (!copy_file_contents(buffer.get(), out))
    return fail_with(FILE_NOT_WRITTEN, errno);
  return fail_with(FILE_REPLACED, 0);
}

// The temporary beside the output: created empty in the folder on
// construction, removed on destruction unless it was renamed over the
// output.
class NamedTemporary {
 public:
  explicit NamedTemporary(int folder) : m_folder(folder) {
    CleanupSignalsBlocked blocked;
    for (int attempt = 0; attempt < kTempAttempts && !valid(); attempt++) {
      random_leaf(m_leaf);
      const int fd = openat(folder, m_leaf, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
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

// Gives the temporary temp what the older file (described by older and
// opened as olderFd) had: owner, group, ACL and every mode bit. Appends to
// lost the names of what could not be kept, the first reason to err.
void keep_attributes(int temp, int olderFd, const struct stat& older,
                     std::vector<const char*>& lost, int& err) {
  struct stat now;
  if (fstat(temp, &now) != 0) {
    err = errno;
    lost.push_back("owner and group");
    return;
  }
  if ((now.st_uid != older.st_uid || now.st_gid != older.st_gid) &&
      fchown(temp, older.st_uid, older.st_gid) != 0) {
    err = errno;
    // A user who may not give the file away still keeps its group where a
    // member of it.
    if (now.st_uid != older.st_uid)
      lost.push_back("owner");
    if (now.st_gid != older.st_gid && fchown(temp, static_cast<uid_t>(-1), older.st_gid) != 0)
      lost.push_back("group");
  }
  // The older file's ACL, or none where it had only its mode (the temporary
  // may have taken the folder's default ACL).
  acl_t acl = acl_get_fd(olderFd);
  if (acl != nullptr && acl_equiv_mode(acl, nullptr) != 1) {
    acl_free(acl);
    acl = has_extended_acl(temp) ? acl_from_mode(older.st_mode) : nullptr;
  }
  if (acl != nullptr) {
    if (acl_set_fd(temp, acl) != 0) {
      if (err == 0)
        err = errno;
      lost.push_back("ACL");
    }
    acl_free(acl);
  }
  // Last, as a change of owner clears the setuid and setgid bits.
  const mode_t mode = older.st_mode & 07777;
  if (fchmod(temp, mode) != 0 || fstat(temp, &now) != 0 || (now.st_mode & 07777) != mode) {
    if (err == 0)
      err = errno != 0 ? errno : EPERM;
    lost.push_back("mode");
  }
}

std::string joined(const std::vector<const char*>& names) {
  std::string text;
  for (size_t i = 0; i < names.size(); i++) {
    if (i > 0)
      text += i + 1 == names.size() ? " and " : ", ";
    text += names[i];
  }
  return text;
}

void warn_in_place(const char* fileName, int err) {
  set_reason(err);
  error_report(ERR_WARNING,
               "The older file %s could not be kept safe: it is written in place "
               "[file_replace]%s",
               fileName, s_reason);
}

// Writes the output in place through its open descriptor output, as ">"
// does: truncated, then written.
FileReplaceResult write_in_place(const char* fileName, int output, int err,
                                 const std::function<bool(const std::string&)>& write) {
  warn_in_place(fileName, err);
  if (!write(descriptor_path(output)))
    return fail_with(FILE_NOT_WRITTEN, errno);
  if (fsync(output) != 0)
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

// Replaces the regular file found (opened O_PATH, described by info) that
// fileName names. created says it was made empty a moment ago through a
// dangling link, found then being open for writing.
FileReplaceResult replace_existing(const char* fileName, Descriptor& found, const struct stat& info,
                                   bool created,
                                   const std::function<bool(const std::string&)>& write) {
  // The kernel says whether the file may be written.
  Descriptor output(created ? -1 : open(descriptor_path(found.get()).c_str(),
                                        O_WRONLY | O_CLOEXEC | O_NOCTTY));
  if (!created && !output.valid())
    return fail_with(FILE_NOT_OPENED, errno);
  const int outputFd = created ? found.get() : output.get();

  // The folder entry to rename over: the name's own where it is no link,
  // else where the kernel found the file.
  std::string location = fileName;
  struct stat nameInfo;
  if (lstat(fileName, &nameInfo) == 0 && S_ISLNK(nameInfo.st_mode)) {
    std::vector<char> buffer(PATH_MAX + 1);
    const ssize_t n =
        readlink(descriptor_path(found.get()).c_str(), buffer.data(), buffer.size() - 1);
    if (n <= 0)
      return fail_with(FILE_NOT_OPENED, n < 0 ? errno : ENOENT);
    location.assign(buffer.data(), static_cast<size_t>(n));
  }
  const std::string leaf = leaf_name(location);
  Descriptor folder(open_folder(folder_prefix(location)));
  if (!folder.valid())
    return fail_with(FILE_NOT_OPENED, errno);
  struct stat entry;
  struct stat folderInfo;
  if (fstatat(folder.get(), leaf.c_str(), &entry, AT_SYMLINK_NOFOLLOW) != 0 ||
      !same_file(entry, info) || fstat(folder.get(), &folderInfo) != 0)
    return fail_with(FILE_NOT_OPENED, ENOENT);

  auto removeCreated = [&] {
    struct stat now;
    if (created && fstatat(folder.get(), leaf.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 &&
        same_file(now, info) && now.st_size == 0)
      unlinkat(folder.get(), leaf.c_str(), 0);
  };

  int inPlace = 0;
  if (is_mount_point(found.get(), info, folderInfo))
    inPlace = EBUSY;
  else if (sticky_forbids_rename(info, folderInfo))
    inPlace = EPERM;
  std::unique_ptr<NamedTemporary> temp;
  if (inPlace == 0) {
    temp = std::make_unique<NamedTemporary>(folder.get());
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
    const FileReplaceResult result = write_in_place(fileName, outputFd, inPlace, write);
    if (result != FILE_REPLACED)
      removeCreated();
    return result;
  }

  // A umask that leaves the owner no read or write would lock the writer out
  // of its own temporary: the owner gets them while it writes.
  struct stat tempInfo;
  if (fstat(temp->fd(), &tempInfo) != 0)
    return fail_with(FILE_NOT_OPENED, errno);
  const mode_t createdMode = tempInfo.st_mode & 07777;
  const bool lockedOut = geteuid() != 0 && (createdMode & 0600) != 0600;
  if (lockedOut && fchmod(temp->fd(), createdMode | 0600) != 0) {
    const int err = errno;
    removeCreated();
    return fail_with(FILE_NOT_OPENED, err);
  }

  auto failed = [&](int err) {
    temp.reset();
    removeCreated();
    return fail_with(FILE_NOT_WRITTEN, err);
  };
  if (!write(descriptor_path(temp->fd())))
    return failed(errno);
  std::vector<const char*> lost;
  int lostReason = 0;
  if (!created)
    keep_attributes(temp->fd(), outputFd, info, lost, lostReason);
  else if (lockedOut && fchmod(temp->fd(), createdMode) != 0)
    return failed(errno);
  if (fsync(temp->fd()) != 0)
    return failed(errno);
  if (!temp->renameTo(leaf)) {
    const int err = errno;
    // A mount point or a sticky folder that showed only at the rename: the
    // finished file is copied in place.
    if (err != EBUSY && !((err == EPERM || err == EACCES) && (folderInfo.st_mode & S_ISVTX)))
      return failed(err);
    warn_in_place(fileName, err);
    if (ftruncate(outputFd, 0) != 0 || !copy_file_contents(temp->fd(), outputFd) ||
        fsync(outputFd) != 0)
      return failed(errno);
    return fail_with(FILE_REPLACED, 0);
  }
  if (!lost.empty()) {
    set_reason(lostReason);
    error_report(ERR_WARNING, "File %s is replaced without its %s [file_replace]%s", fileName,
                 joined(lost).c_str(), s_reason);
  }
  // The rename itself reaches the disk with the folder.
  fsync(folder.get());
  return fail_with(FILE_REPLACED, 0);
}

// Writes a new file under fileName, in the folder its name gives.
FileReplaceResult replace_new(const char* fileName,
                              const std::function<bool(const std::string&)>& write) {
  const std::string leaf = leaf_name(fileName);
  if (leaf.empty() || leaf == "." || leaf == "..")
    return fail_with(FILE_NOT_OPENED, EISDIR);
  Descriptor folder(open_folder(folder_prefix(fileName)));
  if (!folder.valid())
    return fail_with(FILE_NOT_OPENED, errno);
  NamedTemporary temp(folder.get());
  if (!temp.valid())
    return fail_with(FILE_NOT_OPENED, temp.error());
  struct stat tempInfo;
  if (fstat(temp.fd(), &tempInfo) != 0)
    return fail_with(FILE_NOT_OPENED, errno);
  const mode_t createdMode = tempInfo.st_mode & 07777;
  const bool lockedOut = geteuid() != 0 && (createdMode & 0600) != 0600;
  if (lockedOut && fchmod(temp.fd(), createdMode | 0600) != 0)
    return fail_with(FILE_NOT_OPENED, errno);
  if (!write(descriptor_path(temp.fd())))
    return fail_with(FILE_NOT_WRITTEN, errno);
  if (lockedOut && fchmod(temp.fd(), createdMode) != 0)
    return fail_with(FILE_NOT_WRITTEN, errno);
  if (fsync(temp.fd()) != 0 || !temp.renameTo(leaf))
    return fail_with(FILE_NOT_WRITTEN, errno);
  fsync(folder.get());
  return fail_with(FILE_REPLACED, 0);
}

}  // namespace

const char* file_replace_reason() { return s_reason; }

FileReplaceResult file_replace(const char* fileName,
                               const std::function<bool(const std::string& path)>& write) {
  set_reason(0);
  if (fileName == nullptr || *fileName == '\0')
    return fail_with(FILE_NOT_OPENED, ENOENT);
  Descriptor found(open(fileName, O_PATH | O_CLOEXEC));
  bool created = false;
  if (!found.valid()) {
    if (errno != ENOENT)
      return fail_with(FILE_NOT_OPENED, errno);
    struct stat link;
    if (lstat(fileName, &link) != 0 || !S_ISLNK(link.st_mode))
      return replace_new(fileName, write);
    // A link to a file not yet there: the kernel creates the file it names,
    // as ">" does, and that file is then replaced.
    found.reset(open(fileName, O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY, 0666));
    if (!found.valid())
      return fail_with(FILE_NOT_OPENED, errno);
    created = true;
  }
  struct stat info;
  if (fstat(found.get(), &info) != 0)
    return fail_with(FILE_NOT_OPENED, errno);
  if (S_ISDIR(info.st_mode))
    return fail_with(FILE_NOT_OPENED, EISDIR);
  if (!created && name_passes_descriptor_link(fileName)) {
    const int out = descriptor_holding(info, found.get());
    if (out >= 0) {
      found.reset();
      return write_into_descriptor(out, write);
    }
  }
  // A device or a pipe holds no older contents to keep, and its name must
  // never turn into a regular file.
  if (!S_ISREG(info.st_mode)) {
    found.reset();
    if (!write(fileName))
      return fail_with(FILE_NOT_WRITTEN, errno);
    return fail_with(FILE_REPLACED, 0);
  }
  return replace_existing(fileName, found, info, created, write);
}
