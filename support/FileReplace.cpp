#include "support/FileReplace.h"

#include <limits.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace {

// Name of the temporary in the output's folder; mkstemp fills in the Xs.
const char kTempLeaf[] = ".tomo-XXXXXX";

// Symbolic links followed before the name counts as a loop (the kernel's own
// limit).
const int kMaxLinkDepth = 40;

// The signals that end a run from the terminal or the system; each removes
// the temporary before the process ends as it would have.
const int kCleanupSignals[] = {SIGINT, SIGTERM, SIGHUP};
const int kNumCleanupSignals = sizeof kCleanupSignals / sizeof kCleanupSignals[0];

// The temporary the signal handler removes. A fixed buffer, filled while the
// signals are blocked, so that the handler reads only memory that stays put.
char s_tempPath[PATH_MAX];
volatile sig_atomic_t s_tempActive = 0;
struct sigaction s_previous[kNumCleanupSignals];
bool s_installed[kNumCleanupSignals];

extern "C" void file_replace_on_signal(int sig) {
  if (s_tempActive)
    unlink(s_tempPath);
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

// Installs the handler for each signal that still has its default action; a
// signal the caller ignores (a run under nohup) stays ignored.
void install_cleanup_handlers() {
  for (int i = 0; i < kNumCleanupSignals; i++) {
    s_installed[i] = false;
    if (sigaction(kCleanupSignals[i], nullptr, &s_previous[i]) != 0 ||
        s_previous[i].sa_handler != SIG_DFL || (s_previous[i].sa_flags & SA_SIGINFO))
      continue;
    struct sigaction action;
    memset(&action, 0, sizeof action);
    action.sa_handler = file_replace_on_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND;
    s_installed[i] = sigaction(kCleanupSignals[i], &action, nullptr) == 0;
  }
}

void restore_cleanup_handlers() {
  for (int i = 0; i < kNumCleanupSignals; i++)
    if (s_installed[i])
      sigaction(kCleanupSignals[i], &s_previous[i], nullptr);
}

// The temporary file beside the output: created empty on construction,
// removed on destruction unless it was renamed over the output. The first
// one alive is also the one the signal handler knows.
class ReplaceTemporary {
 public:
  explicit ReplaceTemporary(const std::string& folderPrefix) {
    const std::string pattern = folderPrefix + kTempLeaf;
    if (pattern.size() >= sizeof s_tempPath)
      return;
    CleanupSignalsBlocked blocked;
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    const int fd = mkstemp(name.data());
    if (fd < 0)
      return;
    m_path = name.data();
    m_exists = true;
    if (close(fd) != 0) {
      unlink(m_path.c_str());
      m_exists = false;
      return;
    }
    if (!s_tempActive) {
      memcpy(s_tempPath, m_path.c_str(), m_path.size() + 1);
      install_cleanup_handlers();
      s_tempActive = 1;
      m_guarded = true;
    }
  }

  ~ReplaceTemporary() {
    CleanupSignalsBlocked blocked;
    if (m_exists)
      unlink(m_path.c_str());
    release();
  }

  ReplaceTemporary(const ReplaceTemporary&) = delete;
  ReplaceTemporary& operator=(const ReplaceTemporary&) = delete;

  bool exists() const { return m_exists; }
  const std::string& path() const { return m_path; }

  // Renames the temporary to target; with the signals blocked, so that the
  // handler never removes a name that is no longer ours.
  bool renameTo(const std::string& target) {
    CleanupSignalsBlocked blocked;
    if (rename(m_path.c_str(), target.c_str()) != 0)
      return false;
    m_exists = false;
    release();
    return true;
  }

 private:
  void release() {
    if (!m_guarded)
      return;
    s_tempActive = 0;
    restore_cleanup_handlers();
    m_guarded = false;
  }

  std::string m_path;
  bool m_exists = false;
  bool m_guarded = false;
};

// The mode an ordinary create gives a new file: 0666 less the umask.
mode_t new_file_mode() {
  const mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

// The folder part of path with its final "/", or "" for a bare name.
std::string folder_prefix(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

}  // namespace

bool file_replace_target(const std::string& fileName, std::string& target) {
  std::string path = fileName;
  for (int depth = 0; depth <= kMaxLinkDepth; depth++) {
    struct stat info;
    if (lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) {
      target = path;
      return true;
    }
    std::vector<char> link(PATH_MAX);
    const ssize_t n = readlink(path.c_str(), link.data(), link.size());
    if (n <= 0 || static_cast<size_t>(n) >= link.size())
      return false;
    const std::string linked(link.data(), static_cast<size_t>(n));
    // A relative link is relative to the folder that holds the link.
    path = linked[0] == '/' ? linked : folder_prefix(path) + linked;
  }
  return false;
}

FileReplaceResult file_replace(const char* fileName,
                               const std::function<bool(const std::string& path)>& write) {
  if (fileName == nullptr || *fileName == '\0')
    return FILE_NOT_OPENED;
  mode_t mode = new_file_mode();
  struct stat info;
  if (stat(fileName, &info) == 0) {
    if (S_ISDIR(info.st_mode))
      return FILE_NOT_OPENED;
    // A device or a pipe (also behind a name such as /dev/stdout) holds no
    // older contents to keep, and its name must never turn into a regular
    // file.
    if (!S_ISREG(info.st_mode))
      return write(fileName) ? FILE_REPLACED : FILE_NOT_WRITTEN;
    if (access(fileName, W_OK) != 0)
      return FILE_NOT_OPENED;
    mode = info.st_mode & 07777;
  }
  std::string target;
  if (!file_replace_target(fileName, target))
    return FILE_NOT_OPENED;

  ReplaceTemporary temporary(folder_prefix(target));
  if (!temporary.exists())
    return FILE_NOT_OPENED;
  if (!write(temporary.path()))
    return FILE_NOT_WRITTEN;
  if (chmod(temporary.path().c_str(), mode) != 0 || !temporary.renameTo(target))
    return FILE_NOT_WRITTEN;
  return FILE_REPLACED;
}
