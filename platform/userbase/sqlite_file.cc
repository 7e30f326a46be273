/*
 * Runs queries on one SQLite connection and turns each result column into an SqlValue. Open checks
 * the path, connects and switches on query_only through Each; HasTable goes through Each too, so
 * binding, stepping and conversion happen in one place. Without a successful Open, HasTable and
 * Each fail with "not open".
 */
#include "platform/userbase/sqlite_file.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

namespace pc {

namespace {

// What went wrong, for the sysop; a lock kept past the busy time-out says so.
std::string Trouble(sqlite3* db, int code) {
  // The low byte of an extended code is its primary code: SQLITE_BUSY_SNAPSHOT, 517, gives 517 &
  // 0xFF = 5, which is SQLITE_BUSY.
  if ((code & 0xFF) == SQLITE_BUSY || (code & 0xFF) == SQLITE_LOCKED)
    return "busy: the BBS held its lock for more than " + std::to_string(SqliteFile::kBusyMillis / 1000) +
           " seconds";
  return sqlite3_errmsg(db);
}

}  // namespace

SqliteFile::~SqliteFile() { Close(); }

void SqliteFile::Close() {
  if (db_ != nullptr) sqlite3_close_v2(db_);
  db_ = nullptr;
}

bool SqliteFile::Open(const std::string& host_path, std::string* why) {
  Close();
  // SQLite says "unable to open" for every reason; the sysop is told which.
  struct stat st {};
  if (stat(host_path.c_str(), &st) != 0) {
    *why = errno == ENOENT ? "not found" : std::strerror(errno);
    return false;
  }
  if (!S_ISREG(st.st_mode)) {
    *why = "not a file";
    return false;
  }
  // NOMUTEX leaves out SQLite's own locking of the connection, so two threads must not use one
  // SqliteFile at once.
  const int r = sqlite3_open_v2(host_path.c_str(), &db_, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
  if (r != SQLITE_OK) {
    *why = db_ != nullptr ? sqlite3_errmsg(db_) : sqlite3_errstr(r);
    Close();
    return false;
  }
  sqlite3_busy_timeout(db_, kBusyMillis);
  // Refuses any statement that would write, whatever the file's permissions.
  if (!Each("PRAGMA query_only = 1", {}, [](const SqlRow&) {}, why)) {
    Close();
    return false;
  }
  return true;
}

// The name is compared case-sensitively, and a view doesn't count as a table.
bool SqliteFile::HasTable(const std::string& table, std::string* why) {
  bool found = false;
  if (!Each("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?1", {table},
            [&](const SqlRow&) { found = true; }, why))
    return false;
  if (!found) *why = "it has no table " + table;
  return found;
}

bool SqliteFile::Each(const std::string& sql, const std::vector<std::string>& params,
                      const std::function<void(const SqlRow&)>& row, std::string* why) {
  if (db_ == nullptr) {
    *why = "not open";
    return false;
  }
  sqlite3_stmt* stmt = nullptr;
  int r = sqlite3_prepare_v2(db_, sql.c_str(), static_cast<int>(sql.size()), &stmt, nullptr);
  if (r != SQLITE_OK) {
    *why = Trouble(db_, r);
    sqlite3_finalize(stmt);
    return false;
  }
  for (size_t i = 0; i < params.size(); ++i)
    sqlite3_bind_text(stmt, static_cast<int>(i + 1), params[i].data(), static_cast<int>(params[i].size()),
                      SQLITE_TRANSIENT);
  // Reused for every row, so a callback that keeps values has to copy them.
  SqlRow values;
  while ((r = sqlite3_step(stmt)) == SQLITE_ROW) {
    const int n = sqlite3_column_count(stmt);
    values.resize(static_cast<size_t>(n));
    for (int c = 0; c < n; ++c) {
      SqlValue& v = values[static_cast<size_t>(c)];
      // The type is read first, since the conversions below may change what sqlite3_column_type
      // reports.
      v.null = sqlite3_column_type(stmt, c) == SQLITE_NULL;
      v.integer = sqlite3_column_int64(stmt, c);
      const unsigned char* text = sqlite3_column_text(stmt, c);
      // The length is asked for after the text conversion, so it counts the bytes of the UTF-8
      // text.
      v.text.assign(text != nullptr ? reinterpret_cast<const char*>(text) : "",
                    static_cast<size_t>(sqlite3_column_bytes(stmt, c)));
    }
    row(values);
  }
  // An error can end the loop after some rows have already gone to `row`.
  const bool ok = r == SQLITE_DONE;
  if (!ok) *why = Trouble(db_, r);
  sqlite3_finalize(stmt);
  return ok;
}

}  // namespace pc
