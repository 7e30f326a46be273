// DOS file services of the emulated PC: DOS paths mapped onto host directories,
// file handles, and DOS / run-time error numbers.
//
// Paths are DOS paths: every "\" separates directories, "X:" stands for the host
// directory named by the setting DOOR_DRIVE_X (unset: error 3, path not found), and
// each component is matched without regard to letter case; a component ending in a
// dot has no extension ("DOORALL." is DOORALL), as on DOS. A path without a drive
// that begins with "\" is on the current drive, as on DOS: the root of the mapped
// drive whose directory holds the current directory (the current directory itself
// when no mapped drive holds it; never the host's "/"). Any other path without a
// drive is taken as it stands (relative to the current directory, or a host path
// when it begins with "/").
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace pc {

// DOS and run-time error numbers. 0 is success.
enum DosError : int {
  kDosOk = 0,
  kDosFileNotFound = 2,
  kDosPathNotFound = 3,
  kDosTooManyOpenFiles = 4,
  kDosAccessDenied = 5,  // also: a directory where a file was expected, read-only medium
  kDosLockViolation = 33,  // a region another program has locked
  kDosReadPastEnd = 100,
  kDosDiskWrite = 101,  // disk write error, disk full
  kDosFileNotOpen = 103,
};

// A short English description of an error number, for the sysop.
const char* DosErrorText(int error);

enum class DosOpenMode {
  kRead,       // existing file, read only
  kReadWrite,  // existing file, read and write
  kCreate,     // create or truncate, write
  kAppend,     // existing file, writes go to its end
};

// Maps a DOS path to a host path. For kCreate the last component may be new: an
// existing entry of any letter case is reused, else the name is taken as given.
// Returns kDosOk, kDosFileNotFound or kDosPathNotFound.
int ResolveDosPath(const std::string& dos_path, bool may_create, std::string* host_path);

// The lines that tell the sysop why DOS paths named in `line` (a notice of the
// door's) failed lately because of the drive mapping: "■ Drive C: is not mapped:
// set DOOR_DRIVE_C ...", or the mapping and the host directory tried that does not
// exist. Empty for every other line. The platform shows them after the notice.
std::vector<std::string> DosPathHints(const std::string& line);

// True when the path names an existing regular file that can be opened for reading.
bool DosFileExists(const std::string& dos_path);

// DOS file sharing: files opened after DosSetShareMode(0x42) are opened "deny
// none". On this system ordinary opens already share, so it is only recorded.
void DosSetShareMode(uint8_t access_code);
uint8_t DosShareMode();

using DosHandle = int;
constexpr DosHandle kNoHandle = -1;

// Opens a file. On success stores the handle and returns kDosOk; else a DOS error.
int DosOpen(const std::string& dos_path, DosOpenMode mode, DosHandle* handle);
// Reads up to `size` bytes; `*got` tells how many were read (0 at the end).
int DosRead(DosHandle handle, void* buffer, size_t size, size_t* got);
// Writes all `size` bytes or fails with kDosDiskWrite.
int DosWrite(DosHandle handle, const void* buffer, size_t size);
int DosClose(DosHandle handle);
// Gives the file `from` the name `to` (both DOS paths), replacing a file already
// called `to` in one step: anyone opening `to` finds either the old file or the
// new one, never neither and never a part. `to` may be new (created as given).
int DosRename(const std::string& from, const std::string& to);
// Deletes the file (int 21h, 41h). A missing file is kDosFileNotFound.
int DosDelete(const std::string& dos_path);

// One file operation as the door asks for it, shown to a watcher before it runs.
struct DosCall {
  enum Kind { kOpen, kRead, kWrite, kClose, kRename, kDelete } kind;
  DosHandle handle = kNoHandle;  // kRead, kWrite, kClose
  // kOpen, kDelete: the DOS path; kRename: the old name; kRead, kWrite, kClose: the path
  // the handle was opened with.
  std::string path;
  size_t size = 0;               // kRead, kWrite: the bytes asked for
};
// A watcher sees every file operation before it runs (tests: the order of the
// operations, the size of each read, and failures made on purpose). It returns
// kDosOk to let the operation run, or the error the operation gives instead (a
// close still releases the file). For a read it may lower `size`: a short read.
using DosCallWatcher = std::function<int(DosCall* call)>;
// Installs `watcher` (an empty one removes it).
void SetDosCallWatcher(DosCallWatcher watcher);

}  // namespace pc
