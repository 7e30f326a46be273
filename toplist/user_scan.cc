#include "toplist/user_scan.h"

#include <cstring>

#include "door/fatal_error.h"
#include "door/user_record.h"
#include "platform/dos/dos.h"
#include "platform/dos/record_file.h"

namespace vellomar {

void ScanUsers(const std::string& dos_path, bool download, TopTable* table) {
  pc::RecordFile file;
  int r = file.Open(dos_path, UserRecord::kSize);
  if (r != pc::kDosOk) FatalIoError(r, dos_path, "opening");
  UserRecord user;
  while (!file.Eof()) {
    const uint8_t* record = nullptr;
    r = file.ReadInPlace(&record);
    if (r != pc::kDosOk) FatalIoError(r, dos_path, "reading");
    // Most users of a big BBS cannot rank; they are passed over before their
    // record is copied out of the file's buffer.
    if (GetFlag(record, kHiddenAt)) continue;
    int32_t bytes = GetInt32(record, download ? kMonthDownBytesAt : kMonthUpBytesAt);
    if (!WouldEnter(*table, bytes)) continue;
    std::memcpy(user.b(), record, UserRecord::kSize);
    InsertCandidate(table, CandidateFrom(user, download));
  }
  r = file.Close();
  if (r != pc::kDosOk) FatalIoError(r, dos_path, "closing");
}

}  // namespace vellomar
