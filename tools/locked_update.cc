// The locked read-modify-write of a BBS file (locked_update.h). The lock is taken
// on the file as it is; a writer that waited for it finds, once it has it, that
// the file at the path is a new one (the other writer's, renamed into place) and
// starts again on that one.
#include "tools/locked_update.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "tools/replace_file.h"

namespace vellomar {

namespace bbsfile {
namespace {

constexpr int kAttempts = 1000;  // new files under our feet before we give up

std::string Reason() { return std::strerror(errno); }

const char* WhatItIs(mode_t mode) {
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISSOCK(mode)) return "a socket";
  if (S_ISDIR(mode)) return "a directory";
  return "something else";
}

std::string Octal(mode_t mode) {
  char text[8];
  std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
  return text;
}

bool ReadFd(int fd, std::string* out) {
  out->clear();
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    out->append(buf, static_cast<size_t>(n));
  }
}

}  // namespace

bool UpdateFile(const std::string& path, bool force, bool read_old, const MakeBytes& make, std::string* error) {
  namespace fs = std::filesystem;
  std::error_code ec;
  std::string target = path;
  if (fs::is_symlink(target, ec)) {
    fs::path real = fs::canonical(target, ec);
    if (!ec) target = real.string();
  }
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    struct stat st;
    if (::stat(target.c_str(), &st) != 0) {
      if (errno != ENOENT) {
        *error = path + ": cannot be looked at: " + Reason();
        return false;
      }
      bool existed = false;
      if (CreateFileOnce(target, make(nullptr), &existed, error)) return true;
      if (existed) continue;  // another writer made it first: change that one
      return false;
    }
    if (S_ISDIR(st.st_mode)) {
      *error = path + ": is a directory, not a file";
      return false;
    }
    if (!S_ISREG(st.st_mode)) {
      if (!force) {
        *error = path + ": is " + WhatItIs(st.st_mode) +
                 ", not a regular file; nothing written (--force replaces it with a regular file)";
        return false;
      }
      return ReplaceFile(target, make(nullptr), error);
    }
    // On a file system mounted read-only nothing can write it, --force neither.
    struct statvfs vfs;
    if (::statvfs(target.c_str(), &vfs) == 0 && (vfs.f_flag & ST_RDONLY)) {
      *error = path + ": is on a file system mounted read-only; nothing written (remount it read-write first)";
      return false;
    }
    // Read-only for everyone, or for this user (root may write anything, so the
    // mode is looked at too).
    const bool for_nobody = (st.st_mode & 0222) == 0;
    if (!force && (for_nobody || ::access(target.c_str(), W_OK) != 0)) {
      *error = path + ": is read-only" + (for_nobody ? "" : " for this user") + " (mode " + Octal(st.st_mode) +
               ", owner " + std::to_string(st.st_uid) + ":" + std::to_string(st.st_gid) +
               "); nothing written (--force writes it all the same)";
      return false;
    }
    int fd = ::open(target.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
      if (errno == ENOENT || errno == ELOOP) continue;  // replaced between the look and the open
      *error = path + ": cannot be opened for reading: " + Reason();
      return false;
    }
    struct stat locked;
    int got = ::fstat(fd, &locked);
    if (got != 0 || !S_ISREG(locked.st_mode)) {
      ::close(fd);
      continue;
    }
    while (::flock(fd, LOCK_EX) != 0) {
      if (errno == EINTR) continue;
      *error = path + ": cannot be locked: " + Reason();
      ::close(fd);
      return false;
    }
    // Another writer may have put a new file in place while we waited.
    struct stat now;
    if (::stat(target.c_str(), &now) != 0 || now.st_dev != locked.st_dev || now.st_ino != locked.st_ino) {
      ::close(fd);
      continue;
    }
    std::string old;
    if (read_old && !ReadFd(fd, &old)) {
      *error = path + ": read failed: " + Reason() + "; nothing written";
      ::close(fd);
      return false;
    }
    bool ok = ReplaceFile(target, make(read_old ? &old : nullptr), error);
    ::close(fd);  // the lock goes with it, after the new file is in place
    return ok;
  }
  *error = path + ": kept being replaced by another program; nothing written";
  return false;
}

}  // namespace bbsfile

}  // namespace vellomar
