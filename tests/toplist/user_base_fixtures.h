// Other BBSes' user bases built in a test from their published layouts: an
// ENiGMA½ db directory (user.sqlite3 with the tables user and user_property,
// system.sqlite3 with user_event_log and system_stat, made with SQLite itself as
// the BBS makes them) and a Synchronet data directory (user/user.tab written line
// by line: the fields in their places, tabs up to byte 999, a line feed; ctrl's
// dsts.ini beside it).
#pragma once

#include <sqlite3.h>
#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/test_machine.h"

namespace vellomar {

namespace user_base_testing {

struct EnigmaUser {
  std::string name;
  std::string location;
  int status = 2;  // account_status: 0 disabled, 1 inactive, 2 active, 3 locked
  int64_t logins = 0;
  int64_t ul_bytes = 0, ul_count = 0, dl_bytes = 0, dl_count = 0;  // all-time properties
};

struct EnigmaEvent {
  std::string timestamp;  // as ENiGMA writes it: 2027-01-04T05:32:19.000+00:00
  int64_t user_id = 1;
  std::string name;       // ul_file_bytes, ul_files, dl_file_bytes, dl_files
  std::string value;      // a text, as ENiGMA stores it ("1024", "3.0")
};

struct EnigmaStats {
  int64_t logins = 0, ul_count = 0, ul_bytes = 0, dl_count = 0, dl_bytes = 0;
};

inline void Exec(sqlite3* db, const std::string& sql) {
  char* err = nullptr;
  if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
    ADD_FAILURE() << sql << ": " << (err ? err : "?");
    sqlite3_free(err);
  }
}

// Binds texts to ?1... and steps once.
inline void Insert(sqlite3* db, const std::string& sql, const std::vector<std::string>& values) {
  sqlite3_stmt* st = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr), SQLITE_OK) << sql;
  for (size_t i = 0; i < values.size(); ++i)
    sqlite3_bind_text(st, static_cast<int>(i + 1), values[i].c_str(), -1, SQLITE_TRANSIENT);
  EXPECT_EQ(sqlite3_step(st), SQLITE_DONE) << sql;
  sqlite3_finalize(st);
}

// The users get ids 1, 2, ... in order; every property a text, as ENiGMA keeps them.
inline void MakeEnigmaDb(const std::string& db_dir, const std::vector<EnigmaUser>& users,
                         const std::vector<EnigmaEvent>& events, const EnigmaStats& stats) {
  mkdir(db_dir.c_str(), 0777);
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open((db_dir + "/user.sqlite3").c_str(), &db), SQLITE_OK);
  Exec(db, "PRAGMA journal_mode = WAL;"
           "CREATE TABLE user (id INTEGER PRIMARY KEY, user_name VARCHAR NOT NULL, UNIQUE(user_name));"
           "CREATE TABLE user_property (user_id INTEGER NOT NULL, prop_name VARCHAR NOT NULL, prop_value VARCHAR,"
           " UNIQUE(user_id, prop_name), FOREIGN KEY(user_id) REFERENCES user(id) ON DELETE CASCADE);"
           "CREATE INDEX user_property_id_and_name_index0 ON user_property (user_id, prop_name);"
           "BEGIN;");
  for (size_t i = 0; i < users.size(); ++i) {
    const EnigmaUser& u = users[i];
    const std::string id = std::to_string(i + 1);
    Insert(db, "INSERT INTO user (id, user_name) VALUES (?1, ?2)", {id, u.name});
    const std::vector<std::pair<std::string, std::string>> props = {
        {"account_status", std::to_string(u.status)}, {"location", u.location},
        {"login_count", std::to_string(u.logins)},     {"ul_total_bytes", std::to_string(u.ul_bytes)},
        {"ul_total_count", std::to_string(u.ul_count)}, {"dl_total_bytes", std::to_string(u.dl_bytes)},
        {"dl_total_count", std::to_string(u.dl_count)}, {"real_name", "Real " + u.name},
        {"theme_id", "luciano_blocktronics"}};
    for (const auto& [name, value] : props)
      Insert(db, "INSERT INTO user_property (user_id, prop_name, prop_value) VALUES (?1, ?2, ?3)", {id, name, value});
  }
  Exec(db, "COMMIT;");
  sqlite3_close(db);

  ASSERT_EQ(sqlite3_open((db_dir + "/system.sqlite3").c_str(), &db), SQLITE_OK);
  Exec(db, "PRAGMA journal_mode = WAL;"
           "CREATE TABLE system_stat (stat_name VARCHAR PRIMARY KEY NOT NULL, stat_value VARCHAR NOT NULL);"
           "CREATE TABLE user_event_log (id INTEGER PRIMARY KEY, timestamp DATETIME NOT NULL,"
           " user_id INTEGER NOT NULL, session_id VARCHAR NOT NULL, log_name VARCHAR NOT NULL,"
           " log_value VARCHAR NOT NULL, UNIQUE(timestamp, user_id, session_id, log_name));"
           "BEGIN;");
  int session = 0;
  for (const EnigmaEvent& e : events)
    Insert(db, "INSERT INTO user_event_log (timestamp, user_id, session_id, log_name, log_value)"
               " VALUES (?1, ?2, ?3, ?4, ?5)",
           {e.timestamp, std::to_string(e.user_id), "session-" + std::to_string(++session), e.name, e.value});
  const std::vector<std::pair<std::string, int64_t>> totals = {
      {"login_count", stats.logins},  {"ul_total_count", stats.ul_count}, {"ul_total_bytes", stats.ul_bytes},
      {"dl_total_count", stats.dl_count}, {"dl_total_bytes", stats.dl_bytes}};
  for (const auto& [name, value] : totals)
    Insert(db, "INSERT INTO system_stat (stat_name, stat_value) VALUES (?1, ?2)", {name, std::to_string(value)});
  Insert(db, "INSERT INTO system_stat (stat_name, stat_value) VALUES (?1, ?2)", {"db_number_text_repair_v1", "0/0"});
  Exec(db, "COMMIT;");
  sqlite3_close(db);
}

struct SbbsUser {
  std::string alias;
  std::string location;
  uint32_t misc = 0;  // 1 deleted, 0x40 inactive, 0x400 quiet
  uint64_t logons = 0;
  uint64_t ulb = 0, uls = 0, dlb = 0, dls = 0;
};

constexpr uint32_t kSbbsDeleted = 0x1, kSbbsInactive = 0x40, kSbbsQuiet = 0x400;

// One user.tab record: 68 fields in their places (the rest empty or typical),
// tabs up to byte 999, a line feed.
inline std::string UserTabLine(const SbbsUser& u, uint32_t number) {
  std::vector<std::string> f(68);
  f[0] = std::to_string(number);
  f[1] = u.alias;
  f[2] = "Real " + u.alias;
  f[3] = u.alias.substr(0, 8);
  f[9] = u.location;
  f[13] = "M";
  f[15] = "Telnet";
  char misc[16];
  std::snprintf(misc, sizeof misc, "%x", u.misc);
  f[16] = misc;
  f[19] = "24";
  f[20] = "80";
  f[30] = "20270101T120000-0000";
  f[32] = std::to_string(u.logons);
  f[42] = std::to_string(u.ulb);
  f[43] = std::to_string(u.uls);
  f[44] = std::to_string(u.dlb);
  f[45] = std::to_string(u.dls);
  f[47] = "secret";
  f[49] = "50";
  std::string line;
  for (const std::string& field : f) line += field + '\t';
  line.resize(999, '\t');
  return line + '\n';
}

// data/user/user.tab and ctrl/dsts.ini under `sbbs` (the BBS's home).
inline void MakeSynchronetBase(const std::string& sbbs, const std::vector<SbbsUser>& users,
                               const std::string& dsts) {
  mkdir(sbbs.c_str(), 0777);
  mkdir((sbbs + "/data").c_str(), 0777);
  mkdir((sbbs + "/data/user").c_str(), 0777);
  mkdir((sbbs + "/ctrl").c_str(), 0777);
  std::string tab;
  for (size_t i = 0; i < users.size(); ++i) tab += UserTabLine(users[i], static_cast<uint32_t>(i + 1));
  testing_support::WriteFile(sbbs + "/data/user/user.tab", tab);
  testing_support::WriteFile(sbbs + "/ctrl/dsts.ini", dsts);
}

// dsts.ini as Synchronet writes it.
inline std::string DstsIni(uint64_t logons, uint64_t uls, uint64_t ulb, uint64_t dls, uint64_t dlb) {
  return "Date = 2027-01-04\nLastWrite = Mon Jan  4 05:00:00 2027 by putstats\n[Today]\n\tLogons = 3\n"
         "\tUploads = 1\n\tUploadB = 10\n\tDnloads = 1\n\tDnloadB = 20\n[Total]\n\tLogons = " +
         std::to_string(logons) + "\n\tTimeon = 999\n\tUploads = " + std::to_string(uls) + "\n\tUploadB = " +
         std::to_string(ulb) + "\n\tDnloads = " + std::to_string(dls) + "\n\tDnloadB = " + std::to_string(dlb) +
         "\n\tPosts = 5\n";
}

}  // namespace user_base_testing

}  // namespace vellomar
