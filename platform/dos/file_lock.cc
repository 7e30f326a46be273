// The program's lock file (file_lock.h): an open-file-description lock, so that
// the program's own opens and closes of other files never drop it, on a file
// that names its holder. The file goes when the lock is given back; a file left
// by a program that was killed holds no lock and is taken over.
#include "platform/dos/file_lock.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "platform/dos/dos.h"

namespace pc {
namespace {

int g_fd = -1;
std::string g_host_path;

int ErrorOf(int e) {
  switch (e) {
    case ENOENT: return kDosPathNotFound;
    case ENOSPC:
    case EDQUOT: return kDosDiskWrite;
    default: return kDosAccessDenied;
  }
}

// The process id written in the lock file, and the name the system gives it.
std::string HolderOf(int fd) {
  char buf[32] = {};
  ssize_t n = pread(fd, buf, sizeof buf - 1, 0);
  if (n <= 0) return "unknown";
  std::string pid;
  for (ssize_t i = 0; i < n && buf[i] >= '0' && buf[i] <= '9'; ++i) pid += buf[i];
  if (pid.empty()) return "unknown";
  std::string name;
  if (FILE* f = std::fopen(("/proc/" + pid + "/comm").c_str(), "r")) {
    char comm[64] = {};
    if (std::fgets(comm, sizeof comm, f)) name = comm;
    std::fclose(f);
    while (!name.empty() && (name.back() == '\n' || name.back() == '\r')) name.pop_back();
  }
  return name.empty() ? pid : pid + " (" + name + ")";
}

bool SameFile(int fd, const std::string& host) {
  struct stat a, b;
  return fstat(fd, &a) == 0 && stat(host.c_str(), &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace

int TakeFileLock(const std::string& dos_path, std::string* holder) {
  std::string host;
  int r = ResolveDosPath(dos_path, true, &host);
  if (r != kDosOk) return r;
  if (g_fd >= 0 && host == g_host_path) return kDosOk;
  ReleaseFileLock();
  // A holder that gives its lock back removes the file: the lock is on the file
  // that stands under the name once it is held, else the next program's try
  // would take a lock on a file nobody looks at any more.
  for (int tries = 0; tries < 10; ++tries) {
    int fd = open(host.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) return ErrorOf(errno);
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
      close(fd);
      return kDosAccessDenied;
    }
    struct flock lock = {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    if (fcntl(fd, F_OFD_SETLK, &lock) != 0) {
      const int e = errno;
      if (e == EAGAIN || e == EACCES) {
        *holder = HolderOf(fd);
        close(fd);
        return kDosLockViolation;
      }
      close(fd);
      return kDosAccessDenied;
    }
    if (!SameFile(fd, host)) {  // removed by the holder that just went
      close(fd);
      continue;
    }
    const std::string pid = std::to_string(getpid()) + "\r\n";
    if (ftruncate(fd, 0) != 0 || pwrite(fd, pid.data(), pid.size(), 0) != static_cast<ssize_t>(pid.size())) {
      const int e = errno;
      close(fd);
      unlink(host.c_str());
      return e == 0 ? kDosDiskWrite : ErrorOf(e);
    }
    g_fd = fd;
    g_host_path = host;
    return kDosOk;
  }
  return kDosAccessDenied;
}

void ReleaseFileLock() {
  if (g_fd < 0) return;
  // Removed while still held, so that no other program finds it unlocked first.
  if (SameFile(g_fd, g_host_path)) unlink(g_host_path.c_str());
  close(g_fd);
  g_fd = -1;
  g_host_path.clear();
}

}  // namespace pc
