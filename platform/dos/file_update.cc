// DosUpdateFile: a shared file rewritten under its lock and renamed into place
// (the steps and why in dos.h).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

#include "platform/dos/dos.h"

namespace pc {
namespace {

// The bytes read from the file at a time.
constexpr size_t kReadChunk = 64 * 1024;
// How often a name that is missing one moment and there the next (a program
// deleting the file while others create it) is tried before giving up.
constexpr int kOpenTries = 100;

// The files of one try: closed, and the file beside removed, however the try
// ends (an error, the file replaced meanwhile, an exception).
struct UpdateFiles {
  DosHandle file = kNoHandle;
  DosHandle beside = kNoHandle;
  std::string beside_host;  // while the file beside may exist

  UpdateFiles() = default;
  UpdateFiles(const UpdateFiles&) = delete;
  UpdateFiles& operator=(const UpdateFiles&) = delete;
  ~UpdateFiles() {
    if (beside != kNoHandle) DosClose(beside);
    if (!beside_host.empty()) unlink(beside_host.c_str());
    if (file != kNoHandle) DosClose(file);
  }
};

// Opens the file to update, or creates it when it is missing. Of programs
// creating it at once, one creates it and the others open what it created.
int OpenOrCreate(const std::string& dos_path, DosHandle* handle) {
  int r = kDosFileNotFound;
  for (int i = 0; i < kOpenTries; ++i) {
    r = DosOpen(dos_path, DosOpenMode::kReadWrite, handle);
    if (r != kDosFileNotFound) return r;
    r = DosCreateNew(dos_path, handle);
    if (r != kDosFileExists) return r;
  }
  return kDosFileNotFound;
}

// True when `dos_path` names the very file open on `handle` (whose status is
// `held`), not one put in its place or nothing.
bool StillNamed(const std::string& dos_path, const struct stat& held) {
  std::string host;
  if (ResolveDosPath(dos_path, false, &host) != kDosOk) return false;
  struct stat named;
  if (stat(host.c_str(), &named) != 0) return false;
  return named.st_dev == held.st_dev && named.st_ino == held.st_ino;
}

// The host path of the file `dos_path` names when its last component is a
// symbolic link; else empty.
std::string LinkTarget(const std::string& dos_path) {
  std::string host;
  struct stat st;
  if (ResolveDosPath(dos_path, false, &host) != kDosOk || lstat(host.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
    return "";
  char* real = realpath(host.c_str(), nullptr);
  if (!real) return "";
  std::string out = real;
  free(real);
  return out;
}

int ReadAll(DosHandle handle, std::string* bytes) {
  bytes->clear();
  for (;;) {
    const size_t had = bytes->size();
    bytes->resize(had + kReadChunk);
    size_t got = 0;
    int r = DosRead(handle, bytes->data() + had, kReadChunk, &got);
    bytes->resize(had + got);
    if (r != kDosOk) return r;
    if (got == 0) return kDosOk;
  }
}

// Commits the directory holding `host_path`, so that a rename into it survives
// the machine going down. Best effort: the file itself is already whole.
void CommitDirectory(const std::string& host_path) {
  const size_t slash = host_path.rfind('/');
  const std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : host_path.substr(0, slash);
  int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

}  // namespace

int DosUpdateFile(const std::string& dos_path, const DosFileUpdate& update, int timeout_ms) {
  const uint64_t end = DosWaitClockMs() + static_cast<uint64_t>(std::max(timeout_ms, 0));
  for (;;) {
    UpdateFiles files;
    if (int r = OpenOrCreate(dos_path, &files.file); r != kDosOk) return r;
    const uint64_t now = DosWaitClockMs();
    const int left = now >= end ? 0 : static_cast<int>(std::min<uint64_t>(end - now, INT32_MAX));
    if (int r = DosLockWait(files.file, 0, kDosToEnd, left); r != kDosOk) return r;
    struct stat held;
    if (fstat(files.file, &held) != 0) return kDosAccessDenied;
    if (!StillNamed(dos_path, held)) {
      // Replaced (or deleted) while this program waited: the lock is on a file
      // nobody reads any more. Start over on the file the name shows now.
      if (DosWaitClockMs() >= end) return kDosLockViolation;
      continue;
    }

    std::string bytes;
    if (int r = ReadAll(files.file, &bytes); r != kDosOk) return r;
    if (!update(bytes)) return kDosOk;

    // A name that is a symbolic link (a wall shared from elsewhere) stays one:
    // the new version replaces the file it points to, beside that file.
    std::string target = dos_path, beside_path = dos_path + ".$$$";
    if (std::string real = LinkTarget(dos_path); !real.empty()) {
      target = real;
      beside_path = real + ".$$$";
    }
    std::string host;
    if (int r = ResolveDosPath(beside_path, true, &host); r != kDosOk) return r;
    // What a crash left there goes first; then the file beside is created new,
    // so that nothing standing at its name (a link) is written through.
    unlink(host.c_str());
    if (int r = DosCreateNew(beside_path, &files.beside); r != kDosOk) return r;
    files.beside_host = host;
    // The new version keeps the permissions of the old (a group the nodes share).
    fchmod(files.beside, held.st_mode & 07777);
    if (int r = DosWrite(files.beside, bytes.data(), bytes.size()); r != kDosOk) return r;
    if (int r = DosCommit(files.beside); r != kDosOk) return r;
    const DosHandle beside = files.beside;
    files.beside = kNoHandle;
    if (int r = DosClose(beside); r != kDosOk) return r;
    if (int r = DosRename(beside_path, target); r != kDosOk) return r;
    files.beside_host.clear();
    CommitDirectory(host);
    return kDosOk;  // closing the old file releases the lock
  }
}

}  // namespace pc
