/*
 * Turns a password into a libsodium hash string, checks later passwords against such a string, and
 * keeps it as the single line of a file. The file is written under a temporary name and renamed
 * into place. Reading accepts only a line with the prefix that verifying also demands, so a hash
 * of another kind is turned down before any password is tried.
 */
#include "tools/web/password_file.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>

namespace web {
namespace {

constexpr size_t kMinLength = 8, kMaxLength = 128;
constexpr const char* kPrefix = "$argon2id$";

// sodium_init returns 1 when the library was already set up, so only a negative result is a
// failure; the static keeps the first answer for later calls.
bool SodiumReady() {
  static const bool ready = sodium_init() >= 0;
  return ready;
}

}  // namespace

std::string HashPassword(const std::string& password) {
  if (!SodiumReady()) return "";
  char out[crypto_pwhash_STRBYTES];
  if (crypto_pwhash_str(out, password.data(), password.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                        crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
    return "";
  return out;
}

bool VerifyPassword(const std::string& hash, const std::string& password) {
  // The length is tested before the slow hash runs, so an overlong password costs no Argon2 work.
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

bool WritePasswordFile(const std::string& path, const std::string& hash, std::string* error) {
  const std::string temp = path + ".new";
  // O_EXCL makes the open fail when the temporary name exists, so mode 0600 holds for the file
  // that gets the hash.
  int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) {
    *error = "cannot make \"" + temp + "\": " + std::strerror(errno);
    return false;
  }
  const std::string line = hash + "\n";
  bool ok = write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size()) && fsync(fd) == 0;
  // close may change errno, so the value left by write or fsync is kept for the message.
  const int write_errno = errno;
  ok = close(fd) == 0 && ok;
  if (ok && rename(temp.c_str(), path.c_str()) == 0) return true;
  *error = "cannot write \"" + path + "\": " + std::strerror(ok ? errno : write_errno);
  unlink(temp.c_str());
  return false;
}

bool ReadPasswordFile(const std::string& path, std::string* hash, std::string* error) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) {
    *error = "the password file \"" + path + "\" is not there (make it with: vellomar-web passwd " + path + ")";
    return false;
  }
  if (st.st_mode & (S_IWGRP | S_IWOTH)) {
    *error = "the password file \"" + path + "\" may be written by other users";
    return false;
  }
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  // crypto_pwhash_STRBYTES counts the terminating zero, so a hash line has to be shorter than
  // that.
  if (line.rfind(kPrefix, 0) != 0 || line.size() >= crypto_pwhash_STRBYTES) {
    *error = "the password file \"" + path + "\" holds no password hash (make it with: vellomar-web passwd " +
             path + ")";
    return false;
  }
  *hash = line;
  return true;
}

}  // namespace web
