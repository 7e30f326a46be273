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
  kDosLockViolation = 33,  // a region another handle has locked; a lock not held
  kDosFileExists = 80,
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
// Closes the handle; every lock it holds is released (see DosLock).
int DosClose(DosHandle handle);
// Gives the file `from` the name `to` (both DOS paths), replacing a file already
// called `to` in one step: anyone opening `to` finds either the old file or the
// new one, never neither and never a part. `to` may be new (created as given).
int DosRename(const std::string& from, const std::string& to);

// Creates a new file, as DOS's "create new file" (int 21h 5Bh): in one step,
// so of several programs creating the same file at once exactly one succeeds and
// the others get kDosFileExists. The handle reads and writes. When the name is
// there already in any letter case: kDosFileExists (a directory: kDosAccessDenied).
// Two programs asking for the same new name in different letter cases may each
// create a file on a host file system that tells case; use one spelling.
int DosCreateNew(const std::string& dos_path, DosHandle* handle);
// Deletes a file. kDosFileNotFound, kDosPathNotFound as DosOpen; a directory, a
// read-only file (no write permission for anyone) or a directory that may not be
// changed: kDosAccessDenied. Handles still open on the file keep reading and
// writing the deleted file until they are closed.
int DosDelete(const std::string& dos_path);
// Writes what the handle has written through to the disk (int 21h 68h, "commit
// file": fsync), so that it survives the machine going down. kDosDiskWrite when
// the disk could not take it.
int DosCommit(DosHandle handle);
// Moves the handle's file position, as DOS's int 21h 42h: `offset` from the start
// (kFromStart), from the position (kFromHere) or from the end (kFromEnd); the new
// position from the start in `*position`. A position before the start:
// kDosAccessDenied; a closed handle: kDosFileNotOpen.
enum class DosSeekFrom { kFromStart, kFromHere, kFromEnd };
int DosSeek(DosHandle handle, int64_t offset, DosSeekFrom from, uint64_t* position);

// Region locks between programs, as DOS's int 21h 5Ch gives them to programs
// sharing a file (the nodes of a BBS): a lock on bytes [offset, offset + length)
// keeps every other handle from locking them - in this program or any other on
// the host, or on another host through NFS, which carries these locks like any
// fcntl lock. As on DOS, locks only keep out other locks: reads and writes are
// not stopped, so every program sharing the file locks before it touches it.
//
// - A lock is held by the handle (an open-file-description lock underneath):
//   another handle of the same file, in this program too, is kept out as another
//   program is, and closing another handle of the file never drops it.
// - None of these calls waits: a region another handle holds fails at once with
//   kDosLockViolation (DosLockWait waits for it).
// - As on DOS, a region may reach beyond the end of the file (kDosToEnd: every
//   byte from `offset` on, however far the file grows), a region that overlaps
//   one the same handle holds is refused with kDosLockViolation, and DosUnlock
//   names exactly a region the handle locked (else kDosLockViolation).
// - A length of 0, or a region beyond 2^63: kDosAccessDenied. A file system
//   offering no locks (an NFS mount without its lock service): kDosAccessDenied.
// - Locks go with the handle: DosClose releases them, and so does the end of the
//   program however it ends (a crash, a kill), since the host drops them with the
//   process - a lock never outlives its holder, and nothing is left to clear.
//   Only a child forked without exec would share the handle and keep its locks.
constexpr uint64_t kDosToEnd = UINT64_MAX;
// An exclusive (write) lock: no other handle may lock any byte of the region.
// The handle must be open for writing (kReadWrite, kCreate, kAppend, DosCreateNew);
// a read-only handle: kDosAccessDenied (use DosLockShared).
int DosLock(DosHandle handle, uint64_t offset, uint64_t length);
// A shared (read) lock: other handles may take shared locks on the region too,
// none an exclusive one. The handle must be open for reading (kRead, kReadWrite,
// DosCreateNew); else kDosAccessDenied.
int DosLockShared(DosHandle handle, uint64_t offset, uint64_t length);
int DosUnlock(DosHandle handle, uint64_t offset, uint64_t length);
// DosLock / DosLockShared, trying again until the lock is had or `timeout_ms`
// milliseconds of the PC's clock have passed (then kDosLockViolation; 0 or less:
// one try). Blocks the program meanwhile: with a machine installed it waits in
// the machine's idle passes (the screen is kept, keys are gathered, the virtual
// clock of tests moves), else it sleeps between tries; never spins. Every try is
// shown to the watcher.
int DosLockWait(DosHandle handle, uint64_t offset, uint64_t length, int timeout_ms);
int DosLockSharedWait(DosHandle handle, uint64_t offset, uint64_t length, int timeout_ms);

// How the DOS layer waits while it tries a lock again: the PC's clock and one idle
// pass of up to `max_ms`. The installed machine sets it (null: none installed;
// then the host's clock and a plain sleep).
struct DosWaiter {
  uint64_t (*millis)() = nullptr;
  void (*idle)(int max_ms) = nullptr;
};
void SetDosWaiter(const DosWaiter& waiter);
// The milliseconds of the clock those waits count on (see DosWaiter).
uint64_t DosWaitClockMs();

// One file operation as the door asks for it, shown to a watcher before it runs.
struct DosCall {
  enum Kind { kOpen, kRead, kWrite, kClose, kRename, kCreateNew, kDelete, kCommit, kLock, kUnlock } kind;
  DosHandle handle = kNoHandle;  // kRead, kWrite, kClose, kCommit, kLock, kUnlock
  // kOpen, kCreateNew, kDelete: the DOS path; kRename: the old name; the others:
  // the path the handle was opened with.
  std::string path;
  size_t size = 0;               // kRead, kWrite: the bytes asked for; kLock, kUnlock: the length
  uint64_t offset = 0;           // kLock, kUnlock: where the region starts
  bool shared = false;           // kLock: a shared lock
};
// A watcher sees every file operation before it runs (tests: the order of the
// operations, the size of each read, and failures made on purpose). It returns
// kDosOk to let the operation run, or the error the operation gives instead (a
// close still releases the file). For a read it may lower `size`: a short read.
using DosCallWatcher = std::function<int(DosCall* call)>;
// Installs `watcher` (an empty one removes it).
void SetDosCallWatcher(DosCallWatcher watcher);

// Rewrites a file that several programs share (a wall all nodes read and add to)
// so that no program's change is lost and no reader ever sees a part:
//  1. opens the file, or creates it when it is missing (DosCreateNew; when
//     another program creates it at the same moment, its file is opened instead);
//  2. locks the whole file (DosLockWait, waiting up to `timeout_ms` in all);
//  3. checks that `dos_path` still names the file it has locked, else starts
//     over. Needed because the lock is on a file, not on a name: while this
//     program waited, the holder of the lock renamed its new version over the
//     name and released the lock by closing the old file; the lock this program
//     then gets is on that old, unnamed file, and a change made from it would
//     overwrite the holder's change. The check is made under the lock, and every
//     program replaces the file only while it holds the lock of the file the
//     name shows, so what passes the check stays the named file until the end;
//  4. reads the whole file and calls `update` with its bytes; `update` changes
//     them and returns true, or returns false to leave the file as it is;
//  5. writes the new bytes to a new file beside it (the name with ".$$$" added),
//     with the file's permissions, commits it to the disk (DosCommit) and renames
//     it over the file (DosRename) while still holding the lock; then closes.
//     When the name is a symbolic link, the file it points to is replaced, and
//     the link stays.
// Readers that open the file without a lock see the old bytes or the new ones,
// never a part. Returns kDosOk (also when `update` returned false); the lock not
// had in time: kDosLockViolation; else the failing call's DOS error, the file
// unchanged. The file beside it never stays behind but for a crash in step 5,
// and the next update removes it. A crash at any moment leaves the file
// whole, old or new, and the lock goes with the crashed program. `update` runs
// with the lock held: it must not wait for the caller (the other nodes wait
// meanwhile), nor update this file.
// Exceptions (from `update`, or ending the program in a wait) pass through,
// with the handles closed and the file beside it removed. Every program that
// changes the file does so through this call: one that locks the file and
// writes it in place would, once another has replaced it, write to the old file.
using DosFileUpdate = std::function<bool(std::string& bytes)>;
int DosUpdateFile(const std::string& dos_path, const DosFileUpdate& update, int timeout_ms);

}  // namespace pc
