#include "platform/dos/dos.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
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

}  // namespace

const char* DosErrorText(int error) {
  switch (error) {
    case kDosOk: return "no error";
    case kDosFileNotFound: return "file not found";
    case kDosPathNotFound: return "path not found";
    case kDosTooManyOpenFiles: return "too many open files";
    case kDosAccessDenied: return "file access denied";
    case kDosReadPastEnd: return "read beyond end of file";
    case kDosDiskWrite: return "disk write error";
    case kDosFileNotOpen: return "file not open";
    case kDosLockViolation: return "lock violation";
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

int DosDelete(const std::string& dos_path) {
  if (g_watcher) {
    DosCall call{DosCall::kDelete, kNoHandle, dos_path, 0};
    if (int r = Watch(&call); r != kDosOk) return r;
  }
  std::string host;
  int r = ResolveDosPath(dos_path, false, &host);
  if (r != kDosOk) return r;
  if (IsDirectory(host)) return kDosAccessDenied;
  if (unlink(host.c_str()) != 0) return ErrnoToDos(errno, kDosAccessDenied);
  return kDosOk;
}

}  // namespace pc
