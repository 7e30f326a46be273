/*
 * Turns passwords into salted argon2id hashes with libsodium, checks passwords against them, and
 * keeps a hash in a file. A new hash goes into a locked FILE.new that is renamed over FILE, so a
 * reader finds the old hash or the new one, not half of one. Reading insists on a regular file
 * closed to group and others and on the same hash prefix that VerifyPassword wants.
 */
#include "tools/web/password_file.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace web {
namespace {

// Counted in bytes. VerifyPassword applies the upper limit too, so lowering it would shut out
// longer passwords already in use.
constexpr size_t kMinLength = 8, kMaxLength = 128;
constexpr const char* kPrefix = "$argon2id$";

bool SodiumReady() {
  // A static local is initialised once even when several threads arrive together. sodium_init
  // gives 1 when it was already done, hence >= 0.
  static const bool ready = sodium_init() >= 0;
  return ready;
}

}  // namespace

std::string HashPassword(const std::string& password) {
  if (!SodiumReady()) return "";
  // libsodium writes a string ended by a zero byte that holds the salt and the cost limits too, so
  // the hash alone is enough to verify, and the same password hashes differently each time.
  char out[crypto_pwhash_STRBYTES];
  if (crypto_pwhash_str(out, password.data(), password.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                        crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
    return "";
  return out;
}

bool VerifyPassword(const std::string& hash, const std::string& password) {
  // The length is tested first, so an overlong password costs no hashing.
  if (!SodiumReady() || hash.rfind(kPrefix, 0) != 0 || password.size() > kMaxLength) return false;
  return crypto_pwhash_str_verify(hash.c_str(), password.data(), password.size()) == 0;
}

std::string PasswordProblem(const std::string& password) {
  if (password.size() < kMinLength) return "the password must have at least 8 characters";
  if (password.size() > kMaxLength) return "the password may have at most 128 characters";
  if (password.find_first_of("\r\n") != std::string::npos || password.find('\0') != std::string::npos)
    return "the password may not hold a line break";
  return "";
}

namespace {

// The temporary file FILE.new, made owner-only and locked while it is written.
// One left by a run that died (nobody holds its lock) is removed and made again;
// one another `passwd` is writing now is left alone.
int MakeTemporary(const std::string& temp, std::string* error) {
  // Two rounds: the first may only clear away a stale file, the second then creates a new one.
  for (int attempt = 0; attempt < 2; ++attempt) {
    // O_EXCL makes creation fail if anything has the name already, a symbolic link included. Mode
    // 0600 survives the rename and is what ReadPasswordFile asks for.
    int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd >= 0) {
      if (flock(fd, LOCK_EX | LOCK_NB) == 0) return fd;
      close(fd);  // taken by another between our open and lock: theirs
      *error = "\"" + temp + "\" is being written by another vellomar-web passwd";
      return -1;
    }
    if (errno != EEXIST) break;
    // O_NONBLOCK keeps the open from hanging on a FIFO of that name.
    const int old = open(temp.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    struct stat st {};
    if (old < 0 || fstat(old, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid()) {
      if (old >= 0) close(old);
      *error = "\"" + temp + "\" is in the way and is no file of this user's; remove it";
      return -1;
    }
    if (flock(old, LOCK_EX | LOCK_NB) != 0) {
      close(old);
      *error = "\"" + temp + "\" is being written by another vellomar-web passwd";
      return -1;
    }
    unlink(temp.c_str());  // stale: a run that died left it
    close(old);
  }
  *error = "cannot make \"" + temp + "\": " + std::strerror(errno);
  return -1;
}

}  // namespace

bool WritePasswordFile(const std::string& path, const std::string& hash, std::string* error) {
  // Beside FILE, hence in the same file system, as rename needs to replace it in one step.
  const std::string temp = path + ".new";
  int fd = MakeTemporary(temp, error);
  if (fd < 0) return false;
  const std::string line = hash + "\n";
  // Synced before the rename, so that a crash cannot leave FILE with its new name but without its
  // content.
  bool ok = write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size()) && fsync(fd) == 0;
  // Kept at once, because unlink and close below may change errno.
  int write_errno = errno;
  // Renamed while still locked, so that nobody takes the file for a stale one.
  if (ok && rename(temp.c_str(), path.c_str()) != 0) {
    ok = false;
    write_errno = errno;
  }
  if (!ok) unlink(temp.c_str());
  if (close(fd) != 0 && ok) {
    ok = false;
    write_errno = errno;
  }
  if (ok) return true;
  *error = "cannot write \"" + path + "\": " + std::strerror(write_errno);
  return false;
}

bool ReadPasswordFile(const std::string& path, std::string* hash, std::string* error) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  struct stat st {};
  if (fd < 0) {
    *error = errno == ENOENT ? "the password file \"" + path + "\" is not there (make it with: vellomar-web passwd " +
                                   path + ")"
                             : "cannot read the password file \"" + path + "\": " + std::strerror(errno);
    return false;
  }
  // Asks the open descriptor, not the path, so the file checked is the file read.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    *error = "the password file \"" + path + "\" is no file";
    return false;
  }
  // Any bit for group or others is enough: 0640 leaves 0040 and is refused, 0600 leaves 0.
  if (st.st_mode & (S_IRWXG | S_IRWXO)) {
    close(fd);
    *error = "the password file \"" + path + "\" may be read or written by other users (fix it with: chmod 600 " +
             path + ")";
    return false;
  }
  std::string line;
  char buf[256];
  const ssize_t got = read(fd, buf, sizeof buf);
  close(fd);
  if (got > 0) line.assign(buf, static_cast<size_t>(got));
  line = line.substr(0, line.find('\n'));
  // An empty file or a failed read leaves `line` empty and ends here too.
  if (line.rfind(kPrefix, 0) != 0 || line.size() >= crypto_pwhash_STRBYTES) {
    *error = "the password file \"" + path + "\" holds no password hash (make it with: vellomar-web passwd " +
             path + ")";
    return false;
  }
  *hash = line;
  return true;
}

}  // namespace web
