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

}  // namespace

bool ReplaceFile(const std::string& path, const std::string& bytes, std::string* error) {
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

  // The new file gets the old one's permissions, or those a new file would get.
  struct stat old_stat;
  mode_t mode;
  if (::stat(target.c_str(), &old_stat) == 0) {
    mode = old_stat.st_mode & 07777;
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
  if (::rename(temp.c_str(), target.c_str()) != 0) return fail("cannot be replaced");

  // The rename itself reaches the disk with the directory.
  int dir_fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY);
  if (dir_fd >= 0) {
    ::fsync(dir_fd);
    ::close(dir_fd);
  }
  return true;
}

}  // namespace bbsfile
