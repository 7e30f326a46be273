#include "toplist/enigma_base.h"

#include <cstdio>
#include <unordered_map>

#include "platform/dos/dos.h"
#include "platform/userbase/sqlite_file.h"
#include "toplist/cp437_text.h"
#include "toplist/month_file.h"
#include "toplist/user_base_error.h"

namespace vellomar {

namespace {

struct Sums {
  int64_t up_bytes = 0, up_files = 0, down_bytes = 0, down_files = 0;
};

// A property's number as ENiGMA reads it: the leading digits ("12", "12.0").
int64_t Whole(const pc::SqlValue& v) {
  int64_t n = 0;
  size_t i = 0;
  const bool negative = !v.text.empty() && v.text[0] == '-';
  if (negative) i = 1;
  for (; i < v.text.size() && v.text[i] >= '0' && v.text[i] <= '9'; ++i) {
    if (n > 900000000000000000) break;
    n = n * 10 + (v.text[i] - '0');
  }
  return negative ? -n : n;
}

std::string DayText(int y, int m, int d) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", y, m, d);
  return buf;
}

int DaysIn(int y, int m) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  return m == 2 && leap ? 29 : kDays[m - 1];
}

// The database's host path, opened; the program ends when it cannot be.
void OpenDatabase(const std::string& dos_path, pc::SqliteFile* db) {
  std::string host, why;
  const int r = pc::ResolveDosPath(dos_path, false, &host);
  if (r != pc::kDosOk) FailUserBase(r, dos_path, pc::DosErrorText(r));
  if (!db->Open(host, &why)) FailUserBase(why == "not found" ? kBaseNotFound : kBaseNoAccess, dos_path, why);
}

void Query(pc::SqliteFile* db, const std::string& path, const std::string& sql,
           const std::vector<std::string>& params, const std::function<void(const pc::SqlRow&)>& row) {
  std::string why;
  if (!db->Each(sql, params, row, &why))
    FailUserBase(why.rfind("busy", 0) == 0 ? kBaseNoAccess : kBaseDamaged, path, why);
}

void NeedTable(pc::SqliteFile* db, const std::string& path, const char* table) {
  std::string why;
  if (!db->HasTable(table, &why)) FailUserBase(kBaseDamaged, path, why);
}

constexpr char kUsersSql[] =
    "SELECT u.id, u.user_name,"
    " MAX(CASE WHEN p.prop_name = 'account_status' THEN p.prop_value END),"
    " MAX(CASE WHEN p.prop_name = 'location' THEN p.prop_value END),"
    " MAX(CASE WHEN p.prop_name = 'login_count' THEN p.prop_value END),"
    " MAX(CASE WHEN p.prop_name = 'ul_total_bytes' THEN p.prop_value END),"
    " MAX(CASE WHEN p.prop_name = 'ul_total_count' THEN p.prop_value END),"
    " MAX(CASE WHEN p.prop_name = 'dl_total_bytes' THEN p.prop_value END),"
    " MAX(CASE WHEN p.prop_name = 'dl_total_count' THEN p.prop_value END)"
    " FROM user u LEFT JOIN user_property p ON p.user_id = u.id AND p.prop_name IN"
    " ('account_status', 'location', 'login_count', 'ul_total_bytes', 'ul_total_count',"
    " 'dl_total_bytes', 'dl_total_count')"
    " GROUP BY u.id ORDER BY u.id";

// The month's entries, by the log's (timestamp, ...) index first, then exactly
// by the local calendar month of each entry's moment.
constexpr char kMonthSql[] =
    "SELECT user_id, log_name, SUM(CAST(log_value AS INTEGER)) FROM user_event_log"
    " WHERE timestamp >= ?1 AND timestamp < ?2"
    " AND log_name IN ('ul_file_bytes', 'ul_files', 'dl_file_bytes', 'dl_files')"
    " AND strftime('%Y-%m', timestamp, 'localtime') = ?3"
    " GROUP BY user_id, log_name";

constexpr char kTotalsSql[] =
    "SELECT stat_name, stat_value FROM system_stat WHERE stat_name IN"
    " ('login_count', 'ul_total_count', 'ul_total_bytes', 'dl_total_count', 'dl_total_bytes')";

constexpr int kActive = 2, kLocked = 3;

}  // namespace

void MonthBounds(int year, int month, std::string* from, std::string* to) {
  const int py = month == 1 ? year - 1 : year, pm = month == 1 ? 12 : month - 1;
  const int ny = month == 12 ? year + 1 : year, nm = month == 12 ? 1 : month + 1;
  *from = DayText(py, pm, DaysIn(py, pm));
  *to = DayText(ny, nm, 2);
}

void ReadEnigmaBase(const UserBaseSetting& s, const pc::DateTime& now, bool download, BaseRanking* ranking,
                    BaseTotals* totals) {
  const std::string user_path = PathUnder(s.dir, "user.sqlite3");
  const std::string system_path = PathUnder(s.dir, "system.sqlite3");
  pc::SqliteFile users, system;
  OpenDatabase(user_path, &users);
  OpenDatabase(system_path, &system);
  NeedTable(&users, user_path, "user");
  NeedTable(&users, user_path, "user_property");
  NeedTable(&system, system_path, "system_stat");

  std::unordered_map<int64_t, Sums> month;
  if (!s.all_time) {
    NeedTable(&system, system_path, "user_event_log");
    std::string from, to;
    MonthBounds(now.year, now.month, &from, &to);
    Query(&system, system_path, kMonthSql, {from, to, MonthText(now.year, now.month)}, [&](const pc::SqlRow& r) {
      Sums& m = month[r[0].integer];
      const std::string& name = r[1].text;
      int64_t* to_sum = name == "ul_file_bytes" ? &m.up_bytes
                        : name == "ul_files"    ? &m.up_files
                        : name == "dl_file_bytes" ? &m.down_bytes
                                                  : &m.down_files;
      *to_sum = r[2].integer;
    });
  }

  *totals = BaseTotals{};
  Query(&system, system_path, kTotalsSql, {}, [&](const pc::SqlRow& r) {
    const std::string& name = r[0].text;
    const int64_t v = Whole(r[1]);
    if (name == "login_count") totals->calls = v;
    else if (name == "ul_total_count") totals->up_files = v;
    else if (name == "ul_total_bytes") totals->up_bytes = v;
    else if (name == "dl_total_count") totals->down_files = v;
    else totals->down_bytes = v;
  });

  Query(&users, user_path, kUsersSql, {}, [&](const pc::SqlRow& r) {
    const int64_t status = r[2].null ? -1 : Whole(r[2]);
    if (status != kActive && status != kLocked) return;
    BaseUser u;
    u.name = Utf8ForReport(r[1].text);
    u.location = Utf8ForReport(r[3].text);
    u.calls = Whole(r[4]);
    if (s.all_time) {
      u.up_bytes = Whole(r[5]);
      u.up_files = Whole(r[6]);
      u.down_bytes = Whole(r[7]);
      u.down_files = Whole(r[8]);
    } else {
      const auto it = month.find(r[0].integer);
      if (it == month.end()) return;
      u.up_bytes = it->second.up_bytes;
      u.up_files = it->second.up_files;
      u.down_bytes = it->second.down_bytes;
      u.down_files = it->second.down_files;
    }
    OfferBaseUser(ranking, u, download);
  });
}

}  // namespace vellomar
