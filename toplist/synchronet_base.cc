/*
 * Builds the ranking of a Synchronet BBS out of its user file, its statistics file and, for a
 * month's ranking, the door's month file. ReadSynchronetBase runs the steps in order: load the
 * live users, read the totals, get the month's start, then offer each ranked user with either full
 * totals or the growth since that start. The month's start comes from the file when it holds the
 * current month and otherwise from the users just loaded. Errors travel up as a filled
 * UserBaseFault and a false result, except in KeepMonthStart, which returns a code and a text that
 * its caller turns into a fault.
 */
#include "toplist/synchronet_base.h"

#include <algorithm>

#include "platform/dos/dos.h"
#include "platform/dos/record_file.h"
#include "toplist/cp437_text.h"
#include "toplist/synchronet_stats.h"

namespace vellomar {

namespace {

constexpr size_t kLargestStats = 65536;
// A month file of 100,000 users is about 5 MB; anything far past that is not one.
constexpr size_t kLargestMonthFile = 256u << 20;
// How long a node waits for another that holds the month file's lock.
constexpr int kMonthFileWaitMs = 5000;

// A missing file or path keeps its own code; the other DOS errors become kBaseNoAccess.
int CodeOf(int dos_error) {
  return dos_error == pc::kDosFileNotFound || dos_error == pc::kDosPathNotFound ? dos_error : kBaseNoAccess;
}

// Returns false so that a caller can fill the fault and leave in one statement.
bool Fault(UserBaseFault* fault, int code, const std::string& path, const std::string& what) {
  *fault = UserBaseFault{code, path, what};
  return false;
}

// The result is signed, so totals lowered since the start give a negative growth: 500 now against
// 800 then is -300.
int64_t Since(uint64_t now, uint64_t then) { return static_cast<int64_t>(now) - static_cast<int64_t>(then); }

// Fills only what both kinds of ranking share; the caller sets bytes and files. The calls are the
// user's total logons in a month's ranking too, because a MonthEntry holds no logons.
BaseUser Shown(const TabUser& u) {
  BaseUser b;
  b.name = SynchronetTextForReport(u.alias);
  b.location = SynchronetTextForReport(u.location);
  b.calls = static_cast<int64_t>(u.logons);
  return b;
}

// The file's bytes, or its first `limit` + 1 when it is longer, so that one
// longer than `limit` shows as such.
int ReadUpTo(const std::string& dos_path, size_t limit, std::string* text) {
  text->clear();
  pc::DosHandle h = pc::kNoHandle;
  int r = pc::DosOpen(dos_path, pc::DosOpenMode::kRead, &h);
  if (r != pc::kDosOk) return r;
  std::vector<char> chunk(64 * 1024);
  while (text->size() <= limit) {
    size_t got = 0;
    // Asks for no more than is left up to `limit` + 1, so the text can pass the limit by one byte
    // and no further.
    r = pc::DosRead(h, chunk.data(), std::min(chunk.size(), limit + 1 - text->size()), &got);
    if (r != pc::kDosOk || got == 0) break;
    text->append(chunk.data(), got);
  }
  // Reached after a failed read as well, so the handle is closed on every way out once the open
  // has worked; `r` still holds the read's result.
  pc::DosClose(h);
  return r;
}

// dsts.ini: missing is all zeros, as a BBS without statistics files has.
bool ReadStats(const std::string& dos_path, BaseTotals* totals, UserBaseFault* fault) {
  *totals = BaseTotals{};
  if (!pc::DosFileExists(dos_path)) return true;
  pc::DosHandle h = pc::kNoHandle;
  int r = pc::DosOpen(dos_path, pc::DosOpenMode::kRead, &h);
  if (r != pc::kDosOk) return Fault(fault, CodeOf(r), dos_path, pc::DosErrorText(r));
  // One byte more than the limit, so that a file that is too long shows by filling it.
  std::string text(kLargestStats + 1, '\0');
  size_t got = 0;
  r = pc::DosRead(h, text.data(), text.size(), &got);
  pc::DosClose(h);
  if (r != pc::kDosOk) return Fault(fault, CodeOf(r), dos_path, pc::DosErrorText(r));
  if (got > kLargestStats) return Fault(fault, kBaseDamaged, dos_path, "longer than a statistics file can be");
  text.resize(got);
  std::string why;
  if (!ParseSynchronetStats(text, totals, &why)) return Fault(fault, kBaseDamaged, dos_path, why);
  return true;
}

// Whether the user is ranked; one left out is counted under its reason.
bool Counted(const TabUser& u, BaseCounts* counts) {
  if (u.Ranked()) {
    ++counts->ranked;
    return true;
  }
  // The order decides for a user to whom more than one reason applies: inactive goes before
  // hidden, and what is neither counts as deleted. Each user adds to one counter only.
  ++(u.Inactive() ? counts->inactive : u.Quiet() ? counts->hidden : counts->deleted);
  return false;
}

}  // namespace

bool LoadUserTab(const std::string& dos_path, std::vector<NumberedTabUser>* users, BaseCounts* counts,
                 UserBaseFault* fault) {
  users->clear();
  pc::RecordFile file;
  int r = file.Open(dos_path, kUserTabRecord);
  if (r != pc::kDosOk) return Fault(fault, CodeOf(r), dos_path, pc::DosErrorText(r));
  users->reserve(static_cast<size_t>(file.RecordCount()));
  uint32_t number = 0;
  while (!file.Eof()) {
    const uint8_t* record = nullptr;
    r = file.ReadInPlace(&record);
    if (r != pc::kDosOk) return Fault(fault, CodeOf(r), dos_path, pc::DosErrorText(r));
    // Counted before the slot is judged, so a deleted slot still uses up its number: if record 2
    // is deleted, the next user is number 3. The list therefore rises in number without repeats,
    // as the month file needs.
    ++number;
    NumberedTabUser u;
    std::string why;
    if (!ParseUserTabRecord(record, &u.user, &why))
      return Fault(fault, kBaseDamaged, dos_path, "record " + std::to_string(number) + ": " + why);
    ++counts->read;
    if (u.user.Deleted() || u.user.alias.empty()) {
      ++counts->deleted;
      continue;
    }
    u.number = number;
    users->push_back(std::move(u));
  }
  file.Close();
  return true;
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
  // Ends with `lo` at the first entry whose number is not below the user's. Looking for 4 among 1,
  // 4, 9: mid 1 sets hi to 1, mid 0 sets lo to 1, and the search stops at entry 1.
  while (lo < hi) {
    const size_t mid = (lo + hi) / 2;
    if (start.users[mid].number < u.number) lo = mid + 1;
    else hi = mid;
  }
  // The alias has to match as well, since a slot can pass to a new user: with 900 bytes at the
  // start and 50 now under another alias, the figure is 50 and not -850.
  if (lo < start.users.size() && start.users[lo].number == u.number && start.users[lo].alias == u.user.alias)
    then = start.users[lo];
  b.up_bytes = Since(u.user.up_bytes, then.up_bytes);
  b.up_files = Since(u.user.up_files, then.up_files);
  b.down_bytes = Since(u.user.down_bytes, then.down_bytes);
  b.down_files = Since(u.user.down_files, then.down_files);
  return b;
}

MonthFileState JudgeMonthFile(const std::string& bytes, const std::string& month, MonthStart* start,
                              std::string* problem) {
  problem->clear();
  // `problem` stays empty here, so a first run makes the file without a note about damage.
  if (bytes.empty()) return MonthFileState::kNone;  // no file, or one just made: it is new
  if (bytes.size() > kLargestMonthFile) {
    *problem = "longer than a month file can be";
    return MonthFileState::kDamaged;
  }
  if (!ParseMonthFile(bytes, start, problem)) return MonthFileState::kDamaged;
  return start->month == month ? MonthFileState::kThisMonth : MonthFileState::kOtherMonth;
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
        // A new, damaged or older file takes the same way: the start is made from the current
        // totals and the file's bytes are replaced. False leaves the file as it is, with `start`
        // already read from it.
        if (JudgeMonthFile(bytes, month, start, &problem) == MonthFileState::kThisMonth) return false;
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
  // `problem` is set only for a damaged file, so a plain change of month gives no note; the note
  // is added only once the update has succeeded.
  if (!problem.empty())
    notes->push_back("\xFE Month file " + dos_path + " was damaged (" + problem +
                     "): rebuilt, this month counts from now");
  return pc::kDosOk;
}

bool LookAtMonthFile(const std::string& dos_path, const std::string& month,
                     const std::vector<NumberedTabUser>& users, MonthStart* start, BaseReading* reading,
                     UserBaseFault* fault) {
  std::string bytes;
  const int r = ReadUpTo(dos_path, kLargestMonthFile, &bytes);
  // A missing file is no fault: `bytes` is then empty and is judged as kNone.
  if (r != pc::kDosOk && r != pc::kDosFileNotFound) return Fault(fault, CodeOf(r), dos_path, pc::DosErrorText(r));
  reading->month_file = JudgeMonthFile(bytes, month, start, &reading->month_file_problem);
  // Only in these two states was the file parsed in full. Its month and user count are noted now,
  // because `start` may be overwritten below.
  if (reading->month_file == MonthFileState::kThisMonth || reading->month_file == MonthFileState::kOtherMonth) {
    reading->month_file_month = start->month;
    reading->month_file_users = start->users.size();
  }
  // What the next run makes of a file without this month: the totals of now.
  if (reading->month_file != MonthFileState::kThisMonth) *start = StartFromTotals(month, users);
  return true;
}

bool ReadSynchronetBase(const UserBaseSetting& s, const pc::DateTime& now, bool download, MonthFileUse use,
                        BaseReading* reading, UserBaseFault* fault) {
  const std::string tab_path = PathUnder(s.dir, "user/user.tab");
  const std::string stats_path = PathUnder(s.ctrl_dir, "dsts.ini");
  // Listed before anything is read, so the reading names its files even when a step below fails.
  reading->files = {{"users", tab_path}, {"totals", stats_path}};
  if (!s.all_time) reading->files.push_back({"month file", s.month_file});
  std::vector<NumberedTabUser> users;
  // The statistics are read only after the user file has loaded, so `fault` tells of the first
  // failure.
  if (!LoadUserTab(tab_path, &users, &reading->counts, fault) || !ReadStats(stats_path, &reading->totals, fault))
    return false;
  if (s.all_time) {
    for (const NumberedTabUser& u : users) {
      if (!Counted(u.user, &reading->counts)) continue;
      BaseUser b = Shown(u.user);
      b.up_bytes = static_cast<int64_t>(u.user.up_bytes);
      b.up_files = static_cast<int64_t>(u.user.up_files);
      b.down_bytes = static_cast<int64_t>(u.user.down_bytes);
      b.down_files = static_cast<int64_t>(u.user.down_files);
      OfferBaseUser(&reading->ranking, b, download);
    }
    return true;
  }
  reading->month = MonthText(now.year, now.month);
  MonthStart start;
  if (use == MonthFileUse::kLookOnly) {
    if (!LookAtMonthFile(s.month_file, reading->month, users, &start, reading, fault)) return false;
  } else {
    std::string why;
    const int r = KeepMonthStart(s.month_file, reading->month, users, &start, &reading->notes, &why);
    if (r != pc::kDosOk) return Fault(fault, r, s.month_file, why);
  }
  // The ranking leaves users out only here, after the month's start was made from all live ones.
  // Someone hidden or inactive at the start thus has an entry to count from if they are ranked
  // later in the month.
  for (const NumberedTabUser& u : users)
    if (Counted(u.user, &reading->counts)) OfferBaseUser(&reading->ranking, MonthFiguresOf(u, start), download);
  return true;
}

}  // namespace vellomar
