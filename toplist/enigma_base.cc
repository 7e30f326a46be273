/*
 * Ranks an ENiGMA board's users out of two SQLite databases. ReadEnigmaBase opens both, sums the
 * month's log entries by user id when a month is asked for, reads the board's totals, then loads
 * names and properties into memory. Only after that does it join them by user id, put each account
 * under one count and offer the ranked ones to OfferBaseUser. The helpers share one convention:
 * false means the fault is filled in, so calls chain with || and the first fault ends the reading.
 */
#include "toplist/enigma_base.h"

#include <cstdio>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/userbase/sqlite_file.h"
#include "toplist/cp437_text.h"
#include "toplist/month_file.h"

namespace vellomar {

namespace {

// One user's transfers, either summed from the month's log or taken from the all-time properties,
// so the ranking step treats both alike.
struct Sums {
  int64_t up_bytes = 0, up_files = 0, down_bytes = 0, down_files = 0;
};

// What the top list takes of one user's properties.
struct Properties {
  int64_t status = -1;  // no account_status: not an account that can log on
  std::string location;
  int64_t calls = 0;
  Sums total;
};

// A property's number as ENiGMA reads it: the leading digits ("12", "12.0").
int64_t Whole(const pc::SqlValue& v) {
  // Text without leading digits gives 0, and reading stops at the first other character, so "12.0"
  // gives 12.
  int64_t n = 0;
  size_t i = 0;
  const bool negative = !v.text.empty() && v.text[0] == '-';
  if (negative) i = 1;
  for (; i < v.text.size() && v.text[i] >= '0' && v.text[i] <= '9'; ++i) {
    // Stops before the multiplication could overflow: from 900000000000000000 the next step gives
    // at most 9000000000000000009, which still fits in 64 bits. Further digits are dropped.
    if (n > 900000000000000000) break;
    n = n * 10 + (v.text[i] - '0');
  }
  return negative ? -n : n;
}

// The zero padding makes the texts sort in date order, which the log's look-up by text depends on:
// 2027, 2, 1 gives "2027-02-01".
std::string DayText(int y, int m, int d) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", y, m, d);
  return buf;
}

// The month must be 1 to 12, as it indexes the table. 2000 is a leap year by the rule of 400, 2100
// is not by the rule of 100.
int DaysIn(int y, int m) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  return m == 2 && leap ? 29 : kDays[m - 1];
}

// Always returns false, so that a caller can record the fault and fail in one expression.
bool Fault(UserBaseFault* fault, int code, const std::string& path, const std::string& what) {
  *fault = UserBaseFault{code, path, what};
  return false;
}

// The database's host path, opened; false with the fault when it cannot be.
bool OpenDatabase(const std::string& dos_path, pc::SqliteFile* db, UserBaseFault* fault) {
  std::string host, why;
  const int r = pc::ResolveDosPath(dos_path, false, &host);
  if (r != pc::kDosOk) return Fault(fault, r, dos_path, pc::DosErrorText(r));
  // The reason is told apart by its exact text: "not found" has its own code, and every other
  // failure to open counts as no access.
  if (!db->Open(host, &why)) return Fault(fault, why == "not found" ? kBaseNotFound : kBaseNoAccess, dos_path, why);
  return true;
}

// A database kept locked by the BBS is no access; anything else wrong is damage.
int CodeFor(const std::string& why) { return why.rfind("busy", 0) == 0 ? kBaseNoAccess : kBaseDamaged; }

// Hands the rows to the callback as they come, so what a callback has already stored is not undone
// when the query fails later.
bool Query(pc::SqliteFile* db, const std::string& path, const std::string& sql,
           const std::vector<std::string>& params, const std::function<void(const pc::SqlRow&)>& row,
           UserBaseFault* fault) {
  std::string why;
  return db->Each(sql, params, row, &why) || Fault(fault, CodeFor(why), path, why);
}

// A table that is not there is reported as damage, unless the reason begins with "busy".
bool NeedTable(pc::SqliteFile* db, const std::string& path, const char* table, UserBaseFault* fault) {
  std::string why;
  return db->HasTable(table, &why) || Fault(fault, CodeFor(why), path, why);
}

// The order decides ties: of equal byte counts the user offered first keeps the better rank, so
// the lower id wins.
constexpr char kUsersSql[] = "SELECT id, user_name FROM user ORDER BY id";
// One pass over every property row, in the table's own order; the rows the top
// list wants are picked by name as they come (faster than SQLite's own grouping).
constexpr char kPropertiesSql[] = "SELECT user_id, prop_name, prop_value FROM user_property";

// The local calendar month's start and end as moments (Julian days, UTC), once;
// and as UTC texts, for the sysop's check.
constexpr char kMonthMomentsSql[] =
    "SELECT julianday(?1, 'utc'), julianday(?2, 'utc'), datetime(?1, 'utc'), datetime(?2, 'utc')";

// The month's entries: by the log's (timestamp, ...) index first, the texts
// bounding the month with a day to spare, then exactly by each entry's moment;
// summed here as they come (faster than SQLite's grouping of them).
constexpr char kMonthSql[] =
    "SELECT user_id, log_name, log_value FROM user_event_log"
    " WHERE timestamp >= ?1 AND timestamp < ?2"
    " AND log_name IN ('ul_file_bytes', 'ul_files', 'dl_file_bytes', 'dl_files')"
    " AND julianday(timestamp) >= CAST(?3 AS REAL) AND julianday(timestamp) < CAST(?4 AS REAL)";

// The callback that reads these rows takes any name it does not test for as dl_total_bytes, so a
// name added here needs its own branch there.
constexpr char kTotalsSql[] =
    "SELECT stat_name, stat_value FROM system_stat WHERE stat_name IN"
    " ('login_count', 'ul_total_count', 'ul_total_bytes', 'dl_total_count', 'dl_total_bytes')";

// The account_status values that are told apart; -1, used for a missing status, lies outside them.
constexpr int kDisabled = 0, kInactive = 1, kActive = 2, kLocked = 3;

}  // namespace

// January 2027 gives "2026-12-31" and "2027-02-02". The upper text is compared with <, so stamps
// written on 1 February still pass and are left to the exact test by moment. January and December
// step into the neighbouring year.
void MonthBounds(int year, int month, std::string* from, std::string* to) {
  const int py = month == 1 ? year - 1 : year, pm = month == 1 ? 12 : month - 1;
  const int ny = month == 12 ? year + 1 : year, nm = month == 12 ? 1 : month + 1;
  *from = DayText(py, pm, DaysIn(py, pm));
  *to = DayText(ny, nm, 2);
}

bool ReadEnigmaBase(const UserBaseSetting& s, const pc::DateTime& now, bool download, BaseReading* reading,
                    UserBaseFault* fault) {
  const std::string user_path = PathUnder(s.dir, "user.sqlite3");
  const std::string system_path = PathUnder(s.dir, "system.sqlite3");
  reading->files = {{"users", user_path}, {"log, totals", system_path}};
  pc::SqliteFile users, system;
  if (!OpenDatabase(user_path, &users, fault) || !OpenDatabase(system_path, &system, fault) ||
      !NeedTable(&users, user_path, "user", fault) || !NeedTable(&users, user_path, "user_property", fault) ||
      !NeedTable(&system, system_path, "system_stat", fault))
    return false;

  // Holds an entry only for users with a logged transfer in the month; having none is what later
  // puts a user under no_month.
  std::unordered_map<int64_t, Sums> month;
  if (!s.all_time) {
    if (!NeedTable(&system, system_path, "user_event_log", fault)) return false;
    std::string from, to, first, last;
    MonthBounds(now.year, now.month, &from, &to);
    const int ny = now.month == 12 ? now.year + 1 : now.year, nm = now.month == 12 ? 1 : now.month + 1;
    reading->month = MonthText(now.year, now.month);
    reading->month_from = DayText(now.year, now.month, 1) + " 00:00:00";
    reading->month_to = DayText(ny, nm, 1) + " 00:00:00";
    // SQLite turns the two local midnights into UTC, each by itself, so a change to or from summer
    // time within the month is allowed for.
    if (!Query(&system, system_path, kMonthMomentsSql, {reading->month_from, reading->month_to},
               [&](const pc::SqlRow& r) {
                 first = r[0].text;
                 last = r[1].text;
                 reading->month_from_utc = r[2].text;
                 reading->month_to_utc = r[3].text;
               },
               fault))
      return false;
    // The first two parameters narrow the rows by text, the last two decide by moment. Those
    // moments travel as texts, hence the CAST in the query: SQLite orders any number before any
    // text, so an uncast bound would not compare by value.
    const bool summed = Query(&system, system_path, kMonthSql, {from, to, first, last}, [&](const pc::SqlRow& r) {
      // The first entry of a user creates their sums at zero.
      Sums& m = month[r[0].integer];
      const std::string& name = r[1].text;
      // The last branch stands for dl_files, since the query lets only four names through.
      int64_t* to_sum = name == "ul_file_bytes" ? &m.up_bytes
                        : name == "ul_files"    ? &m.up_files
                        : name == "dl_file_bytes" ? &m.down_bytes
                                                  : &m.down_files;
      *to_sum += Whole(r[2]);
    }, fault);
    if (!summed) return false;
  }

  // Starts from zero, so a statistic that has no row is shown as 0.
  BaseTotals* totals = &reading->totals;
  *totals = BaseTotals{};
  const bool counted = Query(&system, system_path, kTotalsSql, {}, [&](const pc::SqlRow& r) {
    const std::string& name = r[0].text;
    const int64_t v = Whole(r[1]);
    if (name == "login_count") totals->calls = v;
    else if (name == "ul_total_count") totals->up_files = v;
    else if (name == "ul_total_bytes") totals->up_bytes = v;
    else if (name == "dl_total_count") totals->down_files = v;
    else totals->down_bytes = v;
  }, fault);
  if (!counted) return false;

  std::vector<std::pair<int64_t, std::string>> names;  // id, user name, in id order
  if (!Query(&users, user_path, kUsersSql, {},
             [&](const pc::SqlRow& r) { names.emplace_back(r[0].integer, r[1].text); }, fault))
    return false;
  std::unordered_map<int64_t, Properties> props;
  props.reserve(names.size());
  const bool propped = Query(&users, user_path, kPropertiesSql, {}, [&](const pc::SqlRow& r) {
    const std::string& name = r[1].text;
    Properties* p = nullptr;
    // Looks the user up only when a row holds a property that is wanted, so the other rows cost no
    // look-up and create no entry.
    const auto user = [&] { return p != nullptr ? p : (p = &props[r[0].integer]); };
    // A null value is treated like a missing property, because Whole would have to give it a
    // number and 0 means disabled.
    if (name == "account_status") user()->status = r[2].null ? -1 : Whole(r[2]);
    else if (name == "location") user()->location = r[2].text;
    else if (name == "login_count") user()->calls = Whole(r[2]);
    else if (name == "ul_total_bytes") user()->total.up_bytes = Whole(r[2]);
    else if (name == "ul_total_count") user()->total.up_files = Whole(r[2]);
    else if (name == "dl_total_bytes") user()->total.down_bytes = Whole(r[2]);
    else if (name == "dl_total_count") user()->total.down_files = Whole(r[2]);
  }, fault);
  if (!propped) return false;

  BaseCounts& counts = reading->counts;
  counts.read = static_cast<int64_t>(names.size());
  for (const auto& [id, user_name] : names) {
    const auto p = props.find(id);
    // A user without any wanted property has no entry, which counts as no status.
    const int64_t status = p == props.end() ? -1 : p->second.status;
    // Past this test p points to a real entry, because a missing one has status -1 and was left
    // out here. The lines below rely on that.
    if (status != kActive && status != kLocked) {
      // The conditional picks the counter itself, not its value, so exactly one of the three goes
      // up.
      ++(status == kDisabled ? counts.deleted : status == kInactive ? counts.inactive : counts.no_account);
      continue;
    }
    Sums figures = p->second.total;
    if (!s.all_time) {
      // Uses find rather than [], which would add an empty entry and make a user without transfers
      // look like one with zeros.
      const auto m = month.find(id);
      if (m == month.end()) {
        ++counts.no_month;
        continue;
      }
      figures = m->second;
    }
    // Counted before the offer, so it includes users whose bytes are too few for a rank, or 0.
    ++counts.ranked;
    BaseUser u;
    u.name = Utf8ForReport(user_name);
    u.location = Utf8ForReport(p->second.location);
    // Calls come from the properties in either mode, so a monthly ranking still shows all-time
    // calls.
    u.calls = p->second.calls;
    u.up_bytes = figures.up_bytes;
    u.up_files = figures.up_files;
    u.down_bytes = figures.down_bytes;
    u.down_files = figures.down_files;
    OfferBaseUser(&reading->ranking, u, download);
  }
  return true;
}

}  // namespace vellomar
