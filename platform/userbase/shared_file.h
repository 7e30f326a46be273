// A small file that the door keeps for itself and that every node reads and
// rewrites: a lock that the nodes take in turn (an fcntl lock on a companion
// file, "<file>.lck", held by this open file so that two runs in one process
// exclude each other as two processes do), and a rewrite that replaces the file
// in one step (a temporary file, flushed to the disk, renamed over the old one),
// so that a reader finds the old file or the new one, never a part of either.
#pragma once

#include <string>

namespace pc {

class SharedFileLock {
 public:
  // How long a node waits for another that holds the lock.
  static constexpr int kWaitMillis = 5000;

  SharedFileLock() = default;
  ~SharedFileLock();  // releases the lock
  SharedFileLock(const SharedFileLock&) = delete;
  SharedFileLock& operator=(const SharedFileLock&) = delete;

  // Takes the lock of the file at `host_path`, waiting at most kWaitMillis. False,
  // with `*why`, when the lock file cannot be made or another node keeps it.
  bool Take(const std::string& host_path, std::string* why);
  void Release();

 private:
  int fd_ = -1;
};

// The whole file, at most `largest` bytes. False with `*why` when it cannot be
// read; `*missing` is set (and `*why` says "not found") when there is no file.
bool ReadSharedFile(const std::string& host_path, size_t largest, std::string* bytes, bool* missing,
                    std::string* why);

// Replaces the file with `bytes` in one step. False with `*why` when it cannot
// (the old file then stays as it was).
bool ReplaceSharedFile(const std::string& host_path, const std::string& bytes, std::string* why);

}  // namespace pc
