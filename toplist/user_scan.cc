#include "toplist/user_scan.h"

#include "door/fatal_error.h"
#include "door/user_record.h"
#include "platform/dos.h"
#include "platform/record_file.h"

void ScanUsers(const std::string& dos_path, bool download, TopTable* table) {
  pc::RecordFile file;
  int r = file.Open(dos_path, UserRecord::kSize);
  if (r != pc::kDosOk) FatalIoError(r, dos_path, "opening");
  UserRecord user;
  while (!file.Eof()) {
    r = file.Read(user.b());
    if (r != pc::kDosOk) FatalIoError(r, dos_path, "reading");
    if (user.Hidden()) continue;
    // Most users of a big BBS cannot rank; they are passed over before their
    // texts are copied out of the record.
    int32_t bytes = download ? user.MonthDownBytes() : user.MonthUpBytes();
    if (!WouldEnter(*table, bytes)) continue;
    InsertCandidate(table, CandidateFrom(user, download));
  }
  r = file.Close();
  if (r != pc::kDosOk) FatalIoError(r, dos_path, "closing");
}
