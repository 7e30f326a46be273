// The one place bbsfile needs the host's file calls: std::ofstream can neither
// flush a file to the disk nor create a temporary file safely.
#include "tools/replace_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

namespace vellomar {

namespace bbsfile {
namespace {

std::string Reason() { return std::strerror(errno); }

bool WriteAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// Writes `bytes` to a new file beside `path` (symbolic links followed) and puts
// it in place: renamed over the old file, or with `create_only` linked in where
// there is none yet.
bool PutInPlace(const std::string& path, const std::string& bytes, bool create_only, bool* existed,
                std::string* error) {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::path target = path;
  if (fs::is_symlink(target, ec)) {
    fs::path real = fs::canonical(target, ec);
    if (!ec) target = real;
  }
  const fs::path dir = target.has_parent_path() ? target.parent_path() : fs::path(".");

  std::string temp = (dir / ("." + target.filename().string() + ".bbsfile-XXXXXX")).string();
  std::vector<char> name(temp.begin(), temp.end());
  name.push_back('\0');
  int fd = ::mkstemp(name.data());
  if (fd < 0) {
    *error = path + ": cannot write a new file in " + dir.string() + ": " + Reason();
    return false;
  }
  temp = name.data();
  auto fail = [&](const std::string& what) {
    *error = path + ": " + what + ": " + Reason() + " (the old file is unchanged)";
    if (fd >= 0) ::close(fd);
    ::unlink(temp.c_str());
    return false;
  };

  // The new file gets the old one's owner, group and permissions, or the
  // permissions a new file would get. The owner first: a change of owner may
  // clear the set-id bits of the mode.
  struct stat old_stat;
  mode_t mode;
  if (::stat(target.c_str(), &old_stat) == 0) {
    mode = old_stat.st_mode & 07777;
    struct stat new_stat;
    if (::fstat(fd, &new_stat) != 0) return fail("cannot look at the new file");
    if ((new_stat.st_uid != old_stat.st_uid || new_stat.st_gid != old_stat.st_gid) &&
        ::fchown(fd, old_stat.st_uid, old_stat.st_gid) != 0)
      return fail("cannot give the new file the old one's owner and group (" + std::to_string(old_stat.st_uid) +
                  ":" + std::to_string(old_stat.st_gid) + ")");
  } else {
    mode_t mask = ::umask(0);
    ::umask(mask);
    mode = 0666 & ~mask;
  }
  if (::fchmod(fd, mode) != 0) return fail("setting the permissions failed");
  if (!WriteAll(fd, bytes)) return fail("write failed");
  if (::fsync(fd) != 0) return fail("flushing to the disk failed");
  int closed = ::close(fd);
  fd = -1;
  if (closed != 0) return fail("write failed");
  if (create_only) {
    // A link fails where a file already is: nobody else's new file is overwritten.
    if (::link(temp.c_str(), target.c_str()) != 0) {
      if (errno == EEXIST) {
        ::unlink(temp.c_str());
        *existed = true;
        return false;
      }
      return fail("cannot be created");
    }
    ::unlink(temp.c_str());
  } else if (::rename(temp.c_str(), target.c_str()) != 0) {
    return fail("cannot be replaced");
  }

  // The rename itself reaches the disk with the directory.
  int dir_fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY);
  if (dir_fd >= 0) {
    ::fsync(dir_fd);
    ::close(dir_fd);
  }
  return true;
}

}  // namespace

bool ReplaceFile(const std::string& path, const std::string& bytes, std::string* error) {
  bool existed = false;
  return PutInPlace(path, bytes, false, &existed, error);
}

bool CreateFileOnce(const std::string& path, const std::string& bytes, bool* existed, std::string* error) {
  *existed = false;
  return PutInPlace(path, bytes, true, existed, error);
}

}  // namespace bbsfile

}  // namespace vellomar
