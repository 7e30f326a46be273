// bbsfile: the BBS's binary files as JSON and back, for sysops and tests.
//
//   bbsfile read <kind> <file>               the file as JSON on standard output
//   bbsfile write <kind> <in.json> <file>    the JSON written as the binary file
//   bbsfile gen-users <count> <file> [seed]  a synthetic USERS.DAT of count users
//
// Kinds: config (CONFIG.<node>), drop (KOLDOOR.<node> / SXDOOR.<node>), users
// (USERS.DAT, a JSON array of users), stats (BBS<n>.DAT, its first record), node
// (NODE.<node>), strings (STRS<language>.<node>, an object of entry numbers and
// texts). Texts are code page 437 in the files and UTF-8 in the JSON.
// Exit code 0 on success, 1 with a message on standard error otherwise.
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "tools/gen_users.h"
#include "tools/record_kinds.h"
#include "tools/string_table_json.h"

namespace {

using bbsfile::Json;
using bbsfile::RecordKind;

const char kUsage[] =
    "usage: bbsfile read <kind> <file>\n"
    "       bbsfile write <kind> <in.json> <out-file>\n"
    "       bbsfile gen-users <count> <out-file> [seed]\n";

int Fail(const std::string& message) {
  std::cerr << "bbsfile: " << message << "\n";
  return 1;
}

// A decimal number without sign; false when it is not one or does not fit.
bool ParseCount(const std::string& text, uint64_t* out) {
  if (text.empty() || text.size() > 18) return false;
  uint64_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + static_cast<uint64_t>(c - '0');
  }
  *out = v;
  return true;
}

bool ReadWholeFile(const std::string& path, std::string* bytes, std::string* error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    *error = path + ": cannot be opened for reading";
    return false;
  }
  std::ostringstream ss;
  ss << in.rdbuf();
  if (in.bad()) {
    *error = path + ": read failed";
    return false;
  }
  *bytes = ss.str();
  return true;
}

int ReadCommand(const RecordKind& kind, const std::string& path) {
  if (kind.name == "strings") {
    std::string bytes, error;
    if (!ReadWholeFile(path, &bytes, &error)) return Fail(error);
    std::cout << bbsfile::StringTableToJson(bytes).dump(2) << "\n";
    return std::cout.good() ? 0 : Fail("writing the JSON failed");
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) return Fail(path + ": cannot be opened for reading");
  std::vector<uint8_t> rec(kind.size);
  auto read_record = [&]() -> size_t {
    in.read(reinterpret_cast<char*>(rec.data()), static_cast<std::streamsize>(rec.size()));
    return static_cast<size_t>(in.gcount());
  };

  if (kind.name == "users") {
    // Streamed record by record: a user file may be very large.
    std::cout << "[";
    uint64_t n = 0;
    size_t got;
    while ((got = read_record()) == kind.size) {
      std::cout << (n++ == 0 ? "\n" : ",\n") << bbsfile::RecordToJson(kind, rec.data()).dump(2);
    }
    std::cout << (n == 0 ? "]\n" : "\n]\n");
    if (in.bad()) return Fail(path + ": read failed");
    if (got > 0) std::cerr << "bbsfile: note: the last " << got << " bytes of " << path << " are not a whole record\n";
    return std::cout.good() ? 0 : Fail("writing the JSON failed");
  }

  size_t got = read_record();
  if (got < kind.size)
    return Fail(path + ": " + std::to_string(got) + " bytes, shorter than one " + kind.name + " record (" +
                std::to_string(kind.size) + " bytes)");
  std::cout << bbsfile::RecordToJson(kind, rec.data()).dump(2) << "\n";
  return std::cout.good() ? 0 : Fail("writing the JSON failed");
}

int WriteCommand(const RecordKind& kind, const std::string& json_path, const std::string& out_path) {
  std::string text, error;
  if (!ReadWholeFile(json_path, &text, &error)) return Fail(error);
  Json doc;
  try {
    doc = Json::parse(text);
  } catch (const Json::exception& e) {
    return Fail(json_path + ": not valid JSON: " + e.what());
  }

  // Every record is checked before anything is written.
  std::vector<uint8_t> bytes;
  if (kind.name == "strings") {
    std::string table;
    if (!bbsfile::JsonToStringTable(doc, json_path, &table, &error)) return Fail(error);
    bytes.assign(table.begin(), table.end());
  } else if (kind.name == "users") {
    if (!doc.is_array()) return Fail(json_path + ": expected a JSON array of users");
    bytes.resize(doc.size() * kind.size);
    for (size_t i = 0; i < doc.size(); ++i) {
      if (!bbsfile::JsonToRecord(kind, doc[i], json_path + ": user " + std::to_string(i + 1),
                                 bytes.data() + i * kind.size, &error))
        return Fail(error);
    }
  } else {
    bytes.resize(kind.size);
    if (!bbsfile::JsonToRecord(kind, doc, json_path, bytes.data(), &error)) return Fail(error);
  }

  std::ofstream out(out_path, std::ios::binary | std::ios::trunc);
  if (!out) return Fail(out_path + ": cannot be created");
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) return Fail(out_path + ": write failed");
  return 0;
}

int GenUsersCommand(const std::vector<std::string>& args) {
  uint64_t count = 0, seed = 1;
  if (!ParseCount(args[0], &count)) return Fail("gen-users: the count must be a whole number, not \"" + args[0] + "\"");
  if (args.size() > 2 && !ParseCount(args[2], &seed))
    return Fail("gen-users: the seed must be a whole number, not \"" + args[2] + "\"");
  std::string error;
  if (!bbsfile::GenerateUsers(count, seed, args[1], &error)) return Fail(error);
  return 0;
}

int Run(const std::vector<std::string>& args) {
  if (args.empty()) return Fail(std::string("no command\n") + kUsage);
  const std::string& command = args[0];
  std::vector<std::string> rest(args.begin() + 1, args.end());
  if (command == "gen-users") {
    if (rest.size() < 2 || rest.size() > 3) return Fail(std::string("gen-users takes 2 or 3 arguments\n") + kUsage);
    return GenUsersCommand(rest);
  }
  if (command != "read" && command != "write") return Fail("unknown command \"" + command + "\"\n" + kUsage);
  size_t wanted = command == "read" ? 2 : 3;
  if (rest.size() != wanted)
    return Fail(command + " takes " + std::to_string(wanted) + " arguments\n" + kUsage);
  const RecordKind* kind = bbsfile::FindKind(rest[0]);
  if (kind == nullptr) return Fail("unknown kind \"" + rest[0] + "\"; kinds: " + bbsfile::KindNames());
  return command == "read" ? ReadCommand(*kind, rest[1]) : WriteCommand(*kind, rest[1], rest[2]);
}

}  // namespace

int main(int argc, char** argv) {
  std::ios::sync_with_stdio(false);
  std::vector<std::string> args(argv + 1, argv + argc);
  try {
    return Run(args);
  } catch (const std::exception& e) {
    // Nothing above should throw; a surprise still ends with a message, not a crash.
    return Fail(std::string("internal error: ") + e.what());
  }
}
