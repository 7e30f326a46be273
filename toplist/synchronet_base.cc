#include "toplist/synchronet_base.h"

#include "platform/dos/dos.h"
#include "platform/dos/record_file.h"
#include "toplist/cp437_text.h"
#include "toplist/synchronet_stats.h"
#include "toplist/user_base_error.h"

namespace vellomar {

namespace {

constexpr size_t kLargestStats = 65536;
// A month file of 100,000 users is about 5 MB; anything far past that is not one.
constexpr size_t kLargestMonthFile = 256u << 20;
// How long a node waits for another that holds the month file's lock.
constexpr int kMonthFileWaitMs = 5000;

int CodeOf(int dos_error) {
  return dos_error == pc::kDosFileNotFound || dos_error == pc::kDosPathNotFound ? dos_error : kBaseNoAccess;
}

int64_t Since(uint64_t now, uint64_t then) { return static_cast<int64_t>(now) - static_cast<int64_t>(then); }

BaseUser Shown(const TabUser& u) {
  BaseUser b;
  b.name = SynchronetTextForReport(u.alias);
  b.location = SynchronetTextForReport(u.location);
  b.calls = static_cast<int64_t>(u.logons);
  return b;
}

// dsts.ini: missing is all zeros, as a BBS without statistics files has.
BaseTotals ReadStats(const std::string& dos_path) {
  BaseTotals totals;
  if (!pc::DosFileExists(dos_path)) return totals;
  pc::DosHandle h = pc::kNoHandle;
  int r = pc::DosOpen(dos_path, pc::DosOpenMode::kRead, &h);
  if (r != pc::kDosOk) FailUserBase(CodeOf(r), dos_path, pc::DosErrorText(r));
  std::string text(kLargestStats + 1, '\0');
  size_t got = 0;
  r = pc::DosRead(h, text.data(), text.size(), &got);
  pc::DosClose(h);
  if (r != pc::kDosOk) FailUserBase(CodeOf(r), dos_path, pc::DosErrorText(r));
  if (got > kLargestStats) FailUserBase(kBaseDamaged, dos_path, "longer than a statistics file can be");
  text.resize(got);
  std::string why;
  if (!ParseSynchronetStats(text, &totals, &why)) FailUserBase(kBaseDamaged, dos_path, why);
  return totals;
}

}  // namespace

std::vector<NumberedTabUser> LoadUserTab(const std::string& dos_path) {
  pc::RecordFile file;
  int r = file.Open(dos_path, kUserTabRecord);
  if (r != pc::kDosOk) FailUserBase(CodeOf(r), dos_path, pc::DosErrorText(r));
  std::vector<NumberedTabUser> users;
  users.reserve(static_cast<size_t>(file.RecordCount()));
  uint32_t number = 0;
  while (!file.Eof()) {
    const uint8_t* record = nullptr;
    r = file.ReadInPlace(&record);
    if (r != pc::kDosOk) FailUserBase(CodeOf(r), dos_path, pc::DosErrorText(r));
    ++number;
    NumberedTabUser u;
    std::string why;
    if (!ParseUserTabRecord(record, &u.user, &why))
      FailUserBase(kBaseDamaged, dos_path, "record " + std::to_string(number) + ": " + why);
    if (u.user.Deleted() || u.user.alias.empty()) continue;
    u.number = number;
    users.push_back(std::move(u));
  }
  file.Close();
  return users;
}

MonthStart StartFromTotals(const std::string& month, const std::vector<NumberedTabUser>& users) {
  MonthStart start;
  start.month = month;
  start.users.reserve(users.size());
  for (const NumberedTabUser& u : users) {
    MonthEntry e;
    e.number = u.number;
    e.alias = u.user.alias;
    e.up_bytes = u.user.up_bytes;
    e.up_files = u.user.up_files;
    e.down_bytes = u.user.down_bytes;
    e.down_files = u.user.down_files;
    start.users.push_back(std::move(e));
  }
  return start;
}

BaseUser MonthFiguresOf(const NumberedTabUser& u, const MonthStart& start) {
  BaseUser b = Shown(u.user);
  MonthEntry then;  // zeros: not there at the month's start
  // The entries are in ascending number; a lookup by halves.
  size_t lo = 0, hi = start.users.size();
  while (lo < hi) {
    const size_t mid = (lo + hi) / 2;
    if (start.users[mid].number < u.number) lo = mid + 1;
    else hi = mid;
  }
  if (lo < start.users.size() && start.users[lo].number == u.number && start.users[lo].alias == u.user.alias)
    then = start.users[lo];
  b.up_bytes = Since(u.user.up_bytes, then.up_bytes);
  b.up_files = Since(u.user.up_files, then.up_files);
  b.down_bytes = Since(u.user.down_bytes, then.down_bytes);
  b.down_files = Since(u.user.down_files, then.down_files);
  return b;
}

int KeepMonthStart(const std::string& dos_path, const std::string& month,
                   const std::vector<NumberedTabUser>& users, MonthStart* start,
                   std::vector<std::string>* notes, std::string* why) {
  // Every node reads and decides under the file's lock, so that of two nodes
  // starting at once in a new month one writes the start and the other reads it.
  std::string problem;
  const int r = pc::DosUpdateFile(
      dos_path,
      [&](std::string& bytes) {
        problem.clear();
        if (bytes.size() > kLargestMonthFile) {
          problem = "longer than a month file can be";
        } else if (!bytes.empty()) {  // empty: there was no file, it is new
          if (ParseMonthFile(bytes, start, &problem) && start->month == month) return false;
        }
        *start = StartFromTotals(month, users);
        bytes = FormatMonthFile(*start);
        return true;
      },
      kMonthFileWaitMs);
  if (r != pc::kDosOk) {
    *why = r == pc::kDosLockViolation
               ? "another node kept it locked for more than " + std::to_string(kMonthFileWaitMs / 1000) + " seconds"
               : std::string(pc::DosErrorText(r));
    return r == pc::kDosLockViolation ? kBaseNoAccess : r;
  }
  if (!problem.empty())
    notes->push_back("\xFE Month file " + dos_path + " was damaged (" + problem +
                     "): rebuilt, this month counts from now");
  return pc::kDosOk;
}

void ReadSynchronetBase(const UserBaseSetting& s, const pc::DateTime& now, bool download, BaseRanking* ranking,
                        BaseTotals* totals, std::vector<std::string>* notes) {
  const std::string tab_path = PathUnder(s.dir, "user/user.tab");
  const std::vector<NumberedTabUser> users = LoadUserTab(tab_path);
  *totals = ReadStats(PathUnder(s.ctrl_dir, "dsts.ini"));
  if (s.all_time) {
    for (const NumberedTabUser& u : users) {
      if (!u.user.Ranked()) continue;
      BaseUser b = Shown(u.user);
      b.up_bytes = static_cast<int64_t>(u.user.up_bytes);
      b.up_files = static_cast<int64_t>(u.user.up_files);
      b.down_bytes = static_cast<int64_t>(u.user.down_bytes);
      b.down_files = static_cast<int64_t>(u.user.down_files);
      OfferBaseUser(ranking, b, download);
    }
    return;
  }
  MonthStart start;
  std::string why;
  const int r = KeepMonthStart(s.month_file, MonthText(now.year, now.month), users, &start, notes, &why);
  if (r != pc::kDosOk) FailUserBase(r, s.month_file, why);
  for (const NumberedTabUser& u : users)
    if (u.user.Ranked()) OfferBaseUser(ranking, MonthFiguresOf(u, start), download);
}

}  // namespace vellomar
