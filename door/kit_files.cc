// The door's files, shared between the nodes (vellomar/door.h): the DOS layer's
// file services under the door author's names. Every call passes the DOS error
// number through unchanged.
#include "platform/dos/dos.h"
#include "vellomar/door.h"

namespace vellomar {

namespace {

// Forwards the door author's file calls to the DOS layer, turning the door's open modes and seek
// origins into that layer's own enums on the way. A handle from OpenFile or CreateNewFile is the
// one to pass on to the read, write, seek, lock and close calls. LockRegion and ReadWholeFile add
// a rule of their own: a second try with a shared lock, and a missing file read as an empty one.
pc::DosOpenMode ModeOf(OpenMode mode) {
  switch (mode) {
    case OpenMode::kRead: return pc::DosOpenMode::kRead;
    case OpenMode::kReadWrite: return pc::DosOpenMode::kReadWrite;
    case OpenMode::kCreate: return pc::DosOpenMode::kCreate;
    case OpenMode::kAppend: return pc::DosOpenMode::kAppend;
  }
  // Reached only by a value outside the four enumerators, which then opens for reading.
  return pc::DosOpenMode::kRead;
}

// The largest file ReadWholeFile takes in one piece.
constexpr size_t kBlock = 65536;

}  // namespace

int OpenFile(const std::string& path, OpenMode mode, FileHandle* handle) {
  return pc::DosOpen(path, ModeOf(mode), handle);
}

int CreateNewFile(const std::string& path, FileHandle* handle) { return pc::DosCreateNew(path, handle); }

int ReadFile(FileHandle handle, void* buffer, size_t size, size_t* got) {
  return pc::DosRead(handle, buffer, size, got);
}

int WriteFile(FileHandle handle, const void* buffer, size_t size) { return pc::DosWrite(handle, buffer, size); }

int CloseFile(FileHandle handle) { return pc::DosClose(handle); }

int SeekFile(FileHandle handle, int64_t offset, SeekFrom from, uint64_t* position) {
  const pc::DosSeekFrom f = from == SeekFrom::kStart  ? pc::DosSeekFrom::kFromStart
                            : from == SeekFrom::kHere ? pc::DosSeekFrom::kFromHere
                                                      : pc::DosSeekFrom::kFromEnd;
  return pc::DosSeek(handle, offset, f, position);
}

int CommitFile(FileHandle handle) { return pc::DosCommit(handle); }

int DeleteFile(const std::string& path) { return pc::DosDelete(path); }

int RenameFile(const std::string& from, const std::string& to) { return pc::DosRename(from, to); }

bool FileExists(const std::string& path) { return pc::DosFileExists(path); }

// A read-only handle cannot hold an exclusive lock: it takes a shared one.
int LockRegion(FileHandle handle, uint64_t offset, uint64_t length, int timeout_ms) {
  int r = pc::DosLockWait(handle, offset, length, timeout_ms);
  // Only an access-denied result leads here; other errors return at once. The second wait gets the
  // full timeout_ms again, and success does not tell the caller which kind of lock it holds.
  if (r == pc::kDosAccessDenied) r = pc::DosLockSharedWait(handle, offset, length, timeout_ms);
  return r;
}

int UnlockRegion(FileHandle handle, uint64_t offset, uint64_t length) { return pc::DosUnlock(handle, offset, length); }

int ReadWholeFile(const std::string& path, std::string* bytes) {
  bytes->clear();
  pc::DosHandle h = pc::kNoHandle;
  int r = pc::DosOpen(path, pc::DosOpenMode::kRead, &h);
  // A missing file counts as success with `bytes` empty, so a caller cannot tell it from an empty
  // file.
  if (r == pc::kDosFileNotFound) return pc::kDosOk;
  if (r != pc::kDosOk) return r;
  for (;;) {
    const size_t at = bytes->size();
    bytes->resize(at + kBlock);
    size_t got = 0;
    r = pc::DosRead(h, bytes->data() + at, kBlock, &got);
    // Trims the block to what arrived: 70000 bytes read in full blocks grow to 65536, then 70000,
    // and a last read of 0 ends the loop. A short read alone does not end it.
    bytes->resize(at + got);
    if (r != pc::kDosOk || got == 0) break;
  }
  const int closed = pc::DosClose(h);
  // The handle is closed on a failed read too, and the read's error wins over the close's; `bytes`
  // then keeps what was read so far.
  return r != pc::kDosOk ? r : closed;
}

int UpdateSharedFile(const std::string& path, const std::function<bool(std::string& bytes)>& update,
                     int timeout_ms) {
  return pc::DosUpdateFile(path, update, timeout_ms);
}

const char* FileErrorText(int error) { return pc::DosErrorText(error); }

}  // namespace vellomar
