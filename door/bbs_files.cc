#include "door/bbs_files.h"

#include <array>

#include "door/door_session.h"
#include "door/fatal_error.h"
#include "door/startup.h"
#include "door/write_troubles.h"
#include "platform/dos/dos.h"
#include "platform/dos/process.h"
#include "platform/dos/record_file.h"

namespace vellomar {

namespace {

constexpr size_t kNodeRecordSize = 106;

// Reads the first record of `path` into `record`. Returns false, touching nothing,
// when the file cannot be opened; ends the program when it opens but the record
// cannot be read or the file not closed.
bool ReadFirstRecord(const std::string& path, size_t size, uint8_t* record) {
  pc::RecordFile file;
  if (file.Open(path, size) != pc::kDosOk) return false;
  int r = file.Read(record);
  if (r != pc::kDosOk) FatalIoError(r, path, "reading");
  r = file.Close();
  if (r != pc::kDosOk) FatalIoError(r, path, "closing");
  return true;
}

// The drop file that could not be opened at start-up, or "".
std::string g_drop_not_read;

bool ReadDropRecordFrom(const std::string& path) {
  std::array<uint8_t, DropRecord::kSize> bytes{};
  if (!ReadFirstRecord(path, bytes.size(), bytes.data())) return false;
  Drop().FromBytes(bytes.data());
  return true;
}

}  // namespace

std::string ConfigFilePath(int node) {
  return DropTrailingBackslash(pc::GetEnv("KOLTAN")) + "\\CONFIG." + std::to_string(node);
}

void ReadBbsConfig() {
  ReadFirstRecord(ConfigFilePath(Door().NodeNumber), BbsConfig::kSize, Config().b());
}

void ReadDropFile() {
  const std::string node = std::to_string(Door().NodeNumber);
  const std::string koldoor = Config().DataDir() + "\\KOLDOOR." + node;
  g_drop_not_read = ReadDropRecordFrom(koldoor) ? "" : koldoor;
  if (Config().UseSxDoor()) {
    const std::string sx = Config().DataDir() + "\\SXDOOR." + node;
    if (pc::DosFileExists(sx) && ReadDropRecordFrom(sx)) g_drop_not_read.clear();
  }
}

std::string DropFileNotRead() {
  if (g_drop_not_read.empty()) return "";
  return "without a drop file: " + g_drop_not_read + " could not be read";
}

void ResetDropFileNotRead() { g_drop_not_read.clear(); }

void WriteNodeStatus(uint8_t activity, const std::string& text) {
  if (Door().FromForeignDrop) return;
  // The whole record is made before the file is touched, and written in one piece.
  std::array<uint8_t, kNodeRecordSize> rec{};
  const UserRecord& user = Caller();
  PutText(rec.data(), 0, 30, user.Handle());
  PutText(rec.data(), 31, 30, user.Location());
  PutInt32(rec.data(), 62, Drop().Node1114());
  PutInt32(rec.data(), 66, Config().ConnectSpeed());
  rec[70] = user.WhoFlagByte();
  rec[71] = activity;
  PutText(rec.data(), 72, 20, text);
  PutInt32(rec.data(), 93, user.TimeLeft());
  PutInt32(rec.data(), 97, user.NodeInfo());
  PutInt32(rec.data(), 101, user.Conference());
  rec[105] = Drop().Node1119();

  // The BBS may read the node file at any moment: the record goes to a file of
  // its own first, and only a whole one takes the node file's name, so the BBS
  // finds the old record or the new one, never a part. A failure leaves the node
  // file as it was.
  const std::string node = std::to_string(Door().NodeNumber);
  const std::string path = Config().DataDir() + "\\NODE." + node;
  const std::string fresh = Config().DataDir() + "\\NODE" + node + ".NEW";
  // A failure leaves no part of a record behind either, and the sysop is told.
  pc::RecordFile file;
  int r = file.Create(fresh, kNodeRecordSize);
  if (r == pc::kDosOk) {
    r = file.Write(rec.data());
    const int closed = file.Close();
    if (r == pc::kDosOk) r = closed;
    if (r == pc::kDosOk) r = pc::DosRename(fresh, path);
    if (r != pc::kDosOk) pc::DosDelete(fresh);
  }
  if (r != pc::kDosOk) TellWriteTrouble("node file", path, r);
}

namespace {

// The lock file's handle while this program holds the node. The ends of a run
// close it (UnlockNode); the host drops the lock with the process anyway.
pc::DosHandle g_node_lock = pc::kNoHandle;
// The holder's name at the lock file's start: "process 12345 (sampledoor)",
// blank-filled, then CR LF.
constexpr size_t kHolderSize = 62;

// Who holds the node, as the holder wrote it.
std::string LockHolder(const std::string& path) {
  std::string holder;
  pc::DosHandle h;
  if (pc::DosOpen(path, pc::DosOpenMode::kRead, &h) == pc::kDosOk) {
    char text[kHolderSize] = {};
    size_t got = 0;
    pc::DosRead(h, text, sizeof text, &got);
    pc::DosClose(h);
    holder.assign(text, got);
  }
  while (!holder.empty() && (holder.back() == ' ' || holder.back() == '\0')) holder.pop_back();
  return holder.empty() ? "another program" : holder;
}

}  // namespace

void UnlockNode() {
  if (g_node_lock == pc::kNoHandle) return;
  pc::DosClose(g_node_lock);  // the lock goes with the handle, whatever the close says
  g_node_lock = pc::kNoHandle;
}

void LockNode() {
  if (Door().FromForeignDrop) return;
  UnlockNode();  // one an earlier program in this process left
  const std::string node = std::to_string(Door().NodeNumber);
  const std::string path = Config().DataDir() + "\\NODE" + node + ".LCK";
  // The lock file stays from run to run; the lock goes with its holder, however
  // that ends. One that cannot be made (a data directory the door may not write)
  // protects nothing, and the node file's own failure tells the sysop.
  pc::DosHandle h;
  int r = pc::DosOpen(path, pc::DosOpenMode::kReadWrite, &h);
  if (r == pc::kDosFileNotFound) {
    r = pc::DosCreateNew(path, &h);
    if (r == pc::kDosFileExists) r = pc::DosOpen(path, pc::DosOpenMode::kReadWrite, &h);
  }
  if (r != pc::kDosOk) return;
  r = pc::DosLock(h, 0, pc::kDosToEnd);
  if (r != pc::kDosOk) {
    pc::DosClose(h);
    if (r == pc::kDosLockViolation)
      FailStartUp("\xFE Node " + node + " is in use by " + LockHolder(path) + ": one door at a time on a node");
    return;
  }
  std::string holder = "process " + std::to_string(pc::ProcessId()) + " (" + pc::ProgramName() + ")";
  holder.resize(kHolderSize, ' ');
  holder += "\r\n";
  pc::DosWrite(h, holder.data(), holder.size());  // a holder without its name still holds
  g_node_lock = h;
}

}  // namespace vellomar
