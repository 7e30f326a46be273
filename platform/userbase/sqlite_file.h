// Another BBS's SQLite database, looked into and never changed: opened read-only
// (no file is created, no write lock is ever taken, so the BBS writing at the
// same moment is never held up by the door for longer than one short read), with
// a busy time-out so that a BBS in the middle of a write delays the door by at
// most that long instead of failing it or hanging it. Rows come out as plain
// values; what the tables mean is the caller's business.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

struct sqlite3;

namespace pc {

// One column of a result row: SQL NULL, or its value as text and as a whole
// number (SQLite's own conversion: text that does not begin with a number is 0).
struct SqlValue {
  bool null = true;
  int64_t integer = 0;
  std::string text;
};
using SqlRow = std::vector<SqlValue>;

class SqliteFile {
 public:
  // How long a read waits for a writer's lock before it gives up.
  static constexpr int kBusyMillis = 2000;

  SqliteFile() = default;
  ~SqliteFile();
  SqliteFile(const SqliteFile&) = delete;
  SqliteFile& operator=(const SqliteFile&) = delete;

  // Opens the database file at `host_path` for reading. False, with `*why` saying
  // what is wrong ("not found", "not an SQLite database", ...), when it cannot.
  bool Open(const std::string& host_path, std::string* why);
  // True when the database has a table of that name.
  bool HasTable(const std::string& table, std::string* why);
  // Runs one statement with its parameters (?1, ?2 ... bound as texts) and hands
  // every result row to `row` in order. False with `*why` on an error (a missing
  // table or column, a damaged file, the busy time-out passed).
  bool Each(const std::string& sql, const std::vector<std::string>& params,
            const std::function<void(const SqlRow&)>& row, std::string* why);
  void Close();

 private:
  sqlite3* db_ = nullptr;
};

}  // namespace pc
