#include "platform/dos/dos.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <unordered_map>
#include <vector>

namespace pc {
namespace {

uint8_t g_share_mode = 0;
DosCallWatcher g_watcher;
// The DOS path of every open handle, so that a watcher can tell which file a read,
// write or close is for.
std::unordered_map<DosHandle, std::string> g_open_paths;

std::string PathOf(DosHandle handle) {
  auto it = g_open_paths.find(handle);
  return it == g_open_paths.end() ? std::string() : it->second;
}

// Shows the operation to the watcher, if any: kDosOk lets it run.
int Watch(DosCall* call) { return g_watcher ? g_watcher(call) : kDosOk; }

int ErrnoToDos(int e, int otherwise) {
  switch (e) {
    case ENOENT: return kDosFileNotFound;
    case ENOTDIR: return kDosPathNotFound;
    case EMFILE:
    case ENFILE: return kDosTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS:
    case ETXTBSY: return kDosAccessDenied;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
    case EIO: return kDosDiskWrite;
    case EBADF: return kDosFileNotOpen;
    default: return otherwise;
  }
}

bool IsDirectory(const std::string& p) {
  struct stat st;
  return stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool Exists(const std::string& p) {
  struct stat st;
  return lstat(p.c_str(), &st) == 0;
}

// Finds `name` in directory `dir`, exact first, then without regard to case.
bool FindEntry(const std::string& dir, const std::string& name, std::string* found) {
  std::string base = dir.empty() ? "." : dir;
  std::string exact = (dir.empty() ? name : (dir == "/" ? "/" + name : dir + "/" + name));
  if (Exists(exact)) {
    *found = name;
    return true;
  }
  DIR* d = opendir(base.c_str());
  if (!d) return false;
  bool ok = false;
  while (dirent* e = readdir(d)) {
    if (strcasecmp(e->d_name, name.c_str()) == 0) {
      *found = e->d_name;
      ok = true;
      break;
    }
  }
  closedir(d);
  return ok;
}

std::string Join(const std::string& dir, const std::string& name) {
  if (dir.empty()) return name;
  if (dir.back() == '/') return dir + name;
  return dir + "/" + name;
}

// The regions each handle has locked, as DOS keeps them: a handle's regions never
// overlap, and an unlock names one of them exactly. The host's lock of a handle
// is the union of its regions.
struct LockedRegion {
  uint64_t offset;
  uint64_t length;  // kDosToEnd: to the end and beyond
};
std::unordered_map<DosHandle, std::vector<LockedRegion>> g_locks;

void ForgetLocks(DosHandle handle) { g_locks.erase(handle); }

bool Overlap(const LockedRegion& a, uint64_t offset, uint64_t length) {
  const bool a_before = a.length != kDosToEnd && a.offset + a.length <= offset;
  const bool b_before = length != kDosToEnd && offset + length <= a.offset;
  return !a_before && !b_before;
}

// kDosOk when [offset, offset + length) is a region the host can lock.
int CheckRegion(uint64_t offset, uint64_t length) {
  constexpr uint64_t kMax = static_cast<uint64_t>(INT64_MAX);
  if (length == 0 || offset > kMax) return kDosAccessDenied;
  if (length != kDosToEnd && length > kMax - offset) return kDosAccessDenied;
  return kDosOk;
}

// Sets the host's open-file-description lock: F_WRLCK, F_RDLCK or F_UNLCK.
int SetHostLock(DosHandle handle, short type, uint64_t offset, uint64_t length) {
  struct flock fl = {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = static_cast<off_t>(offset);
  fl.l_len = length == kDosToEnd ? 0 : static_cast<off_t>(length);
  fl.l_pid = 0;
  for (;;) {
    if (fcntl(handle, F_OFD_SETLK, &fl) == 0) return kDosOk;
    switch (errno) {
      case EINTR: continue;
      case EAGAIN:
      case EACCES: return kDosLockViolation;
      case EBADF: return kDosFileNotOpen;
      default: return kDosAccessDenied;  // ENOLCK: no locks on this file system
    }
  }
}

// One try at a lock, without waiting.
int TryLock(DosHandle handle, uint64_t offset, uint64_t length, bool shared) {
  if (handle < 0) return kDosFileNotOpen;
  if (int r = CheckRegion(offset, length); r != kDosOk) return r;
  const int flags = fcntl(handle, F_GETFL);
  if (flags < 0) return kDosFileNotOpen;
  const int access = flags & O_ACCMODE;
  if (shared ? access == O_WRONLY : access == O_RDONLY) return kDosAccessDenied;
  if (g_watcher) {
    DosCall call{DosCall::kLock, handle, PathOf(handle), static_cast<size_t>(length), offset, shared};
    if (int r = Watch(&call); r != kDosOk) return r;
  }
  auto it = g_locks.find(handle);
  if (it != g_locks.end()) {
    for (const LockedRegion& held : it->second)
      if (Overlap(held, offset, length)) return kDosLockViolation;
  }
  if (int r = SetHostLock(handle, shared ? F_RDLCK : F_WRLCK, offset, length); r != kDosOk) return r;
  g_locks[handle].push_back({offset, length});
  return kDosOk;
}

DosWaiter g_waiter;

uint64_t HostMillis() {
  return static_cast<uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
          .count());
}

// Tries the lock until it is had or `timeout_ms` of the PC's clock pass. Between
// tries it waits 1 ms, then twice as long each time up to kLongestPauseMs: a lock
// held for a moment is had soon, one held long costs few tries.
int LockWait(DosHandle handle, uint64_t offset, uint64_t length, int timeout_ms, bool shared) {
  constexpr int kLongestPauseMs = 16;
  const DosWaiter waiter = g_waiter;
  const bool machine = waiter.millis && waiter.idle;
  auto now = [&] { return machine ? waiter.millis() : HostMillis(); };
  const uint64_t end = now() + static_cast<uint64_t>(std::max(timeout_ms, 0));
  int pause = 1;
  for (;;) {
    int r = TryLock(handle, offset, length, shared);
    if (r != kDosLockViolation) return r;
    const uint64_t t = now();
    if (t >= end) return kDosLockViolation;
    const int ms = static_cast<int>(std::min<uint64_t>(static_cast<uint64_t>(pause), end - t));
    if (machine) {
      waiter.idle(ms);
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    }
    pause = std::min(pause * 2, kLongestPauseMs);
  }
}

}  // namespace

const char* DosErrorText(int error) {
  switch (error) {
    case kDosOk: return "no error";
    case kDosFileNotFound: return "file not found";
    case kDosPathNotFound: return "path not found";
    case kDosTooManyOpenFiles: return "too many open files";
    case kDosAccessDenied: return "file access denied";
    case kDosLockViolation: return "lock violation";
    case kDosFileExists: return "file exists";
    case kDosReadPastEnd: return "read beyond end of file";
    case kDosDiskWrite: return "disk write error";
    case kDosFileNotOpen: return "file not open";
    default: return "I/O error";
  }
}

namespace {

// The DOS paths that failed lately because of the drive mapping, each with the
// line that tells the sysop why (DosPathHints). Few: a door tries few paths.
struct PathHint {
  std::string upper_path;
  std::string hint;
};
std::vector<PathHint> g_hints;
constexpr size_t kHintsKept = 8;

std::string Upper(const std::string& s) {
  std::string u = s;
  for (char& c : u)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return u;
}

void ForgetHint(const std::string& dos_path) {
  const std::string u = Upper(dos_path);
  for (size_t i = 0; i < g_hints.size(); ++i) {
    if (g_hints[i].upper_path == u) {
      g_hints.erase(g_hints.begin() + static_cast<long>(i));
      return;
    }
  }
}

void NoteHint(const std::string& dos_path, const std::string& hint) {
  ForgetHint(dos_path);
  if (g_hints.size() == kHintsKept) g_hints.erase(g_hints.begin());
  g_hints.push_back({Upper(dos_path), hint});
}

std::string DriveSetting(char letter) { return std::string("DOOR_DRIVE_") + letter; }

// The host directory of drive `letter`, or empty when it is not mapped.
std::string DriveDirectory(char letter) {
  const char* dir = std::getenv(DriveSetting(letter).c_str());
  return dir ? dir : "";
}

// The host path with symbolic links and "." resolved, or empty.
std::string RealPath(const std::string& p) {
  char* r = realpath(p.c_str(), nullptr);
  if (!r) return "";
  std::string out = r;
  free(r);
  return out;
}

// The current drive, as DOS would have it: the mapped drive whose directory
// holds the current directory (the innermost when mappings nest), or 0.
char CurrentDrive() {
  const std::string cwd = RealPath(".");
  if (cwd.empty()) return 0;
  char best = 0;
  size_t best_length = 0;
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    const std::string dir = DriveDirectory(letter);
    if (dir.empty()) continue;
    std::string root = RealPath(dir);
    if (root.empty()) continue;
    if (root.back() != '/') root += '/';
    if ((cwd + "/").compare(0, root.size(), root) != 0) continue;
    if (best == 0 || root.size() > best_length) {
      best = letter;
      best_length = root.size();
    }
  }
  return best;
}

// The line for a path on drive `letter` whose host directory `tried` is missing,
// or is there but no directory (a file named for the drive, say).
std::string MissingDirectoryHint(char letter, const std::string& tried) {
  const std::string what = Exists(tried) ? " is not a directory" : " does not exist";
  return std::string("\xFE Drive ") + letter + ": is " + DriveSetting(letter) + "=" + DriveDirectory(letter) +
         ", but " + tried + what;
}

}  // namespace

int ResolveDosPath(const std::string& dos_path, bool may_create, std::string* host_path) {
  std::string path = dos_path;
  std::string root;
  char drive = 0;  // the mapped drive the path is on, for the sysop's hint
  if (path.size() >= 2 && path[1] == ':' &&
      ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'))) {
    char letter = static_cast<char>(path[0] & ~0x20);
    root = DriveDirectory(letter);
    if (root.empty()) {
      NoteHint(dos_path, std::string("\xFE Drive ") + letter + ": is not mapped: set " + DriveSetting(letter) +
                             " to the directory that stands for it");
      return kDosPathNotFound;
    }
    drive = letter;
    path = path.substr(2);
  } else if (!path.empty() && path[0] == '/') {
    root = "/";  // a host path
  } else if (!path.empty() && path[0] == '\\') {
    // The root of the current drive, as on DOS; without a mapped drive holding the
    // current directory, the current directory stands for it.
    drive = CurrentDrive();
    root = drive ? DriveDirectory(drive) : ".";
  }

  // Split into components at "\" and "/".
  // A name ending in a dot has no extension, as on DOS: "DOORALL." is DOORALL.
  std::vector<std::string> parts;
  std::string cur;
  auto take = [&parts](std::string part) {
    if (part.size() > 1 && part.back() == '.' && part != "..") part.pop_back();
    if (!part.empty()) parts.push_back(std::move(part));
  };
  for (char c : path) {
    if (c == '\\' || c == '/') {
      take(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  take(cur);
  if (parts.empty()) {
    *host_path = root.empty() ? "." : root;
    return kDosOk;
  }

  // A directory on the way that is not there: on a mapped drive the sysop is
  // told which host directory was tried.
  auto missing = [&](const std::string& tried) {
    if (drive) NoteHint(dos_path, MissingDirectoryHint(drive, tried));
    return kDosPathNotFound;
  };
  std::string resolved = root;
  for (size_t i = 0; i < parts.size(); ++i) {
    const std::string& part = parts[i];
    bool last = i + 1 == parts.size();
    if (part == "." || part == "..") {
      resolved = Join(resolved, part);
      continue;
    }
    if (!resolved.empty() && !IsDirectory(resolved)) return missing(resolved);
    std::string found;
    if (FindEntry(resolved, part, &found)) {
      resolved = Join(resolved, found);
    } else if (last) {
      resolved = Join(resolved, part);
      *host_path = resolved;
      ForgetHint(dos_path);
      return may_create ? kDosOk : kDosFileNotFound;
    } else {
      return missing(Join(resolved, part));
    }
  }
  *host_path = resolved;
  ForgetHint(dos_path);
  return kDosOk;
}

std::vector<std::string> DosPathHints(const std::string& line) {
  std::vector<std::string> hints;
  if (g_hints.empty()) return hints;
  const std::string u = Upper(line);
  for (const PathHint& h : g_hints) {
    if (u.find(h.upper_path) != std::string::npos) hints.push_back(h.hint);
  }
  return hints;
}

bool DosFileExists(const std::string& dos_path) {
  std::string host;
  if (ResolveDosPath(dos_path, false, &host) != kDosOk) return false;
  struct stat st;
  if (stat(host.c_str(), &st) != 0) return false;
  if (!S_ISREG(st.st_mode)) return false;
  return access(host.c_str(), R_OK) == 0;
}

void DosSetShareMode(uint8_t access_code) { g_share_mode = access_code; }
uint8_t DosShareMode() { return g_share_mode; }

void SetDosCallWatcher(DosCallWatcher watcher) { g_watcher = std::move(watcher); }

int DosOpen(const std::string& dos_path, DosOpenMode mode, DosHandle* handle) {
  *handle = kNoHandle;
  if (g_watcher) {
    DosCall call{DosCall::kOpen, kNoHandle, dos_path, 0};
    if (int r = Watch(&call); r != kDosOk) return r;
  }
  std::string host;
  int r = ResolveDosPath(dos_path, mode == DosOpenMode::kCreate, &host);
  if (r != kDosOk) return r;
  if (IsDirectory(host)) return kDosAccessDenied;
  int flags = O_CLOEXEC;
  switch (mode) {
    case DosOpenMode::kRead: flags |= O_RDONLY; break;
    case DosOpenMode::kReadWrite: flags |= O_RDWR; break;
    case DosOpenMode::kCreate: flags |= O_WRONLY | O_CREAT | O_TRUNC; break;
    case DosOpenMode::kAppend: flags |= O_WRONLY | O_APPEND; break;
  }
  // O_NONBLOCK so that a FIFO or device standing where a file should be cannot
  // hold the open; only regular files are DOS files here.
  int fd = open(host.c_str(), flags | O_NONBLOCK, 0666);
  if (fd < 0) return ErrnoToDos(errno, kDosAccessDenied);
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return kDosAccessDenied;
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  *handle = fd;
  g_open_paths[fd] = dos_path;
  return kDosOk;
}

int DosSeek(DosHandle handle, int64_t offset, DosSeekFrom from, uint64_t* position) {
  *position = 0;
  if (handle < 0) return kDosFileNotOpen;
  const int whence = from == DosSeekFrom::kFromStart ? SEEK_SET : from == DosSeekFrom::kFromHere ? SEEK_CUR : SEEK_END;
  const off_t at = lseek(handle, static_cast<off_t>(offset), whence);
  if (at < 0) return errno == EBADF ? kDosFileNotOpen : kDosAccessDenied;
  *position = static_cast<uint64_t>(at);
  return kDosOk;
}

int DosRead(DosHandle handle, void* buffer, size_t size, size_t* got) {
  *got = 0;
  if (handle < 0) return kDosFileNotOpen;
  if (g_watcher) {
    DosCall call{DosCall::kRead, handle, PathOf(handle), size};
    if (int r = Watch(&call); r != kDosOk) return r;
    if (call.size < size) size = call.size;
  }
  char* p = static_cast<char*>(buffer);
  while (*got < size) {
    ssize_t n = read(handle, p + *got, size - *got);
    if (n < 0) {
      if (errno == EINTR) continue;
      // A failing read is the run-time's disk read error.
      return errno == EIO ? kDosReadPastEnd : ErrnoToDos(errno, kDosAccessDenied);
    }
    if (n == 0) break;
    *got += static_cast<size_t>(n);
  }
  return kDosOk;
}

int DosWrite(DosHandle handle, const void* buffer, size_t size) {
  if (handle < 0) return kDosFileNotOpen;
  if (g_watcher) {
    DosCall call{DosCall::kWrite, handle, PathOf(handle), size};
    if (int r = Watch(&call); r != kDosOk) return r;
  }
  const char* p = static_cast<const char*>(buffer);
  size_t done = 0;
  while (done < size) {
    ssize_t n = write(handle, p + done, size - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return ErrnoToDos(errno, kDosDiskWrite);
    }
    if (n == 0) return kDosDiskWrite;
    done += static_cast<size_t>(n);
  }
  return kDosOk;
}

int DosClose(DosHandle handle) {
  if (handle < 0) return kDosFileNotOpen;
  const std::string path = PathOf(handle);
  g_open_paths.erase(handle);
  // The host drops the handle's locks with its last descriptor, closed below.
  ForgetLocks(handle);
  if (g_watcher) {
    DosCall call{DosCall::kClose, handle, path, 0};
    if (int r = Watch(&call); r != kDosOk) {
      close(handle);
      return r;
    }
  }
  if (close(handle) != 0 && errno != EINTR) return ErrnoToDos(errno, kDosDiskWrite);
  return kDosOk;
}

int DosRename(const std::string& from, const std::string& to) {
  if (g_watcher) {
    DosCall call{DosCall::kRename, kNoHandle, from, 0};
    if (int r = Watch(&call); r != kDosOk) return r;
  }
  std::string host_from, host_to;
  int r = ResolveDosPath(from, false, &host_from);
  if (r != kDosOk) return r;
  r = ResolveDosPath(to, true, &host_to);
  if (r != kDosOk) return r;
  if (IsDirectory(host_to)) return kDosAccessDenied;
  if (rename(host_from.c_str(), host_to.c_str()) != 0) return ErrnoToDos(errno, kDosAccessDenied);
  return kDosOk;
}

int DosCreateNew(const std::string& dos_path, DosHandle* handle) {
  *handle = kNoHandle;
  if (g_watcher) {
    DosCall call{DosCall::kCreateNew, kNoHandle, dos_path, 0};
    if (int r = Watch(&call); r != kDosOk) return r;
  }
  std::string host;
  int r = ResolveDosPath(dos_path, true, &host);
  if (r != kDosOk) return r;
  // O_EXCL makes the test for the name and the creation one step; it also refuses
  // a symbolic link standing at the name, wherever it points.
  int fd = open(host.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) {
    if (errno == EEXIST) return IsDirectory(host) ? kDosAccessDenied : kDosFileExists;
    return ErrnoToDos(errno, kDosAccessDenied);
  }
  *handle = fd;
  g_open_paths[fd] = dos_path;
  return kDosOk;
}

int DosDelete(const std::string& dos_path) {
  if (g_watcher) {
    DosCall call{DosCall::kDelete, kNoHandle, dos_path, 0};
    if (int r = Watch(&call); r != kDosOk) return r;
  }
  std::string host;
  int r = ResolveDosPath(dos_path, false, &host);
  if (r != kDosOk) return r;
  struct stat st;
  if (lstat(host.c_str(), &st) != 0) return ErrnoToDos(errno, kDosAccessDenied);
  if (S_ISDIR(st.st_mode)) return kDosAccessDenied;
  // DOS refuses to delete a read-only file; here that is a file nobody may write.
  if (S_ISREG(st.st_mode) && (st.st_mode & 0222) == 0) return kDosAccessDenied;
  if (unlink(host.c_str()) != 0) return ErrnoToDos(errno, kDosAccessDenied);
  return kDosOk;
}

int DosCommit(DosHandle handle) {
  if (handle < 0) return kDosFileNotOpen;
  if (g_watcher) {
    DosCall call{DosCall::kCommit, handle, PathOf(handle), 0};
    if (int r = Watch(&call); r != kDosOk) return r;
  }
  while (fsync(handle) != 0) {
    if (errno == EINTR) continue;
    return ErrnoToDos(errno, kDosDiskWrite);
  }
  return kDosOk;
}

int DosLock(DosHandle handle, uint64_t offset, uint64_t length) { return TryLock(handle, offset, length, false); }

int DosLockShared(DosHandle handle, uint64_t offset, uint64_t length) {
  return TryLock(handle, offset, length, true);
}

int DosUnlock(DosHandle handle, uint64_t offset, uint64_t length) {
  if (handle < 0) return kDosFileNotOpen;
  if (int r = CheckRegion(offset, length); r != kDosOk) return r;
  if (g_watcher) {
    DosCall call{DosCall::kUnlock, handle, PathOf(handle), static_cast<size_t>(length), offset};
    if (int r = Watch(&call); r != kDosOk) return r;
  }
  auto it = g_locks.find(handle);
  if (it == g_locks.end()) return kDosLockViolation;
  auto& held = it->second;
  auto region = std::find_if(held.begin(), held.end(), [&](const LockedRegion& l) {
    return l.offset == offset && l.length == length;
  });
  if (region == held.end()) return kDosLockViolation;
  if (int r = SetHostLock(handle, F_UNLCK, offset, length); r != kDosOk) return r;
  held.erase(region);
  if (held.empty()) g_locks.erase(it);
  return kDosOk;
}

int DosLockWait(DosHandle handle, uint64_t offset, uint64_t length, int timeout_ms) {
  return LockWait(handle, offset, length, timeout_ms, false);
}

int DosLockSharedWait(DosHandle handle, uint64_t offset, uint64_t length, int timeout_ms) {
  return LockWait(handle, offset, length, timeout_ms, true);
}

void SetDosWaiter(const DosWaiter& waiter) { g_waiter = waiter; }

uint64_t DosWaitClockMs() { return g_waiter.millis && g_waiter.idle ? g_waiter.millis() : HostMillis(); }

}  // namespace pc
