/*
 * A timed lock on a companion file, a bounded read and a replacement by rename let several nodes
 * share one file. ReadSharedFile and ReplaceSharedFile take no lock themselves, so a caller that
 * reads, changes and rewrites has to hold a SharedFileLock across both calls, or another node's
 * change in between is lost. A call that returns false leaves its reason in `*why`.
 */
#include "platform/userbase/shared_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

namespace pc {

namespace {

// Reads errno, so it has to run before the close() or unlink() of a failure path can change it.
std::string Failed(const std::string& what, const std::string& path) {
  return what + " " + path + ": " + std::strerror(errno);
}

// "/a/b" gives "/a", "/b" gives "/" and "b" gives ".".
std::string DirectoryOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

SharedFileLock::~SharedFileLock() { Release(); }

void SharedFileLock::Release() {
  if (fd_ >= 0) close(fd_);  // closing the description drops its lock
  fd_ = -1;
}

bool SharedFileLock::Take(const std::string& host_path, std::string* why) {
  Release();
  // The lock sits beside the file because ReplaceSharedFile puts a new inode under the name: a
  // lock on the file itself would stay with the old one.
  const std::string lock_path = host_path + ".lck";
  fd_ = open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (fd_ < 0) {
    *why = Failed("cannot make the lock file", lock_path);
    return false;
  }
  // An open-file-description lock: held by this open file, not by the process.
  struct flock lock {};
  // l_start and l_len stay 0, which covers the whole file; F_OFD_SETLK needs l_pid to be 0.
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMillis);
  for (;;) {
    if (fcntl(fd_, F_OFD_SETLK, &lock) == 0) return true;
    if (errno != EAGAIN && errno != EACCES && errno != EINTR) {
      *why = Failed("cannot lock", lock_path);
      Release();
      return false;
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      *why = "another node has held " + lock_path + " for more than " + std::to_string(kWaitMillis / 1000) +
             " seconds";
      Release();
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

bool ReadSharedFile(const std::string& host_path, size_t largest, std::string* bytes, bool* missing,
                    std::string* why) {
  *missing = false;
  bytes->clear();
  const int fd = open(host_path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    *missing = errno == ENOENT;
    *why = *missing ? host_path + ": not found" : Failed("cannot open", host_path);
    return false;
  }
  char buf[65536];
  for (;;) {
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      *why = Failed("cannot read", host_path);
      close(fd);
      return false;
    }
    if (n == 0) break;
    bytes->append(buf, static_cast<size_t>(n));
    // Checked after the append: with `largest` 100, a file of 100 bytes passes and one of 101
    // fails, with the bytes read so far left in `*bytes`.
    if (bytes->size() > largest) {
      *why = host_path + ": longer than " + std::to_string(largest) + " bytes";
      close(fd);
      return false;
    }
  }
  close(fd);
  return true;
}

bool ReplaceSharedFile(const std::string& host_path, const std::string& bytes, std::string* why) {
  // In the same directory, since rename() can't cross file systems. Calls for one path within one
  // process share this name, so they must not overlap.
  const std::string temp = host_path + "." + std::to_string(getpid()) + ".new";
  const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) {
    *why = Failed("cannot create", temp);
    return false;
  }
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      *why = Failed("cannot write", temp);
      close(fd);
      unlink(temp.c_str());
      return false;
    }
    done += static_cast<size_t>(n);
  }
  // On the disk before it takes the name, so that a crash leaves the old file or
  // the whole new one.
  if (fsync(fd) != 0 || close(fd) != 0) {
    *why = Failed("cannot write", temp);
    unlink(temp.c_str());
    return false;
  }
  if (rename(temp.c_str(), host_path.c_str()) != 0) {
    *why = Failed("cannot rename the new file to", host_path);
    unlink(temp.c_str());
    return false;
  }
  // Makes the rename itself last through a crash; a failure isn't reported, as the new file
  // already has the name.
  const int dir = open(DirectoryOf(host_path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    fsync(dir);
    close(dir);
  }
  return true;
}

}  // namespace pc
