// bbsfile on files the door does not fully know: every byte survives a read and a
// write, a write changes only the bytes its JSON names, and a refused or failed
// write leaves the BBS's file as it was.
#include <filesystem>
#include <algorithm>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/support/door_process.h"
#include "tests/support/test_machine.h"

namespace vellomar {

namespace {

using Json = nlohmann::ordered_json;
using testing_support::ProcessResult;
using testing_support::ReadFile;
using testing_support::RunProcess;
using testing_support::WriteFile;

std::string RandomBytes(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  std::string s(n, '\0');
  for (char& c : s) c = static_cast<char>(rng() & 0xFF);
  return s;
}

// The files in `dir`, to see that no temporary file is left behind.
std::vector<std::string> Entries(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

class BbsfileLosslessTest : public testing_support::MachineTest {
 protected:
  ProcessResult Tool(std::vector<std::string> args, const std::string& input = "") {
    args.insert(args.begin(), testing_support::BbsfileBinary());
    return RunProcess(args, {}, dir, input);
  }
  std::string Path(const std::string& name) const { return dir + "/" + name; }
};

// A file of each kind filled with random bytes, of sizes with and without a
// trailing piece, is read as JSON and written back as the same bytes.
TEST_F(BbsfileLosslessTest, RandomFilesOfEveryKindComeBackByteForByte) {
  const struct {
    const char* kind;
    size_t size;
  } cases[] = {
      {"config", 10000}, {"config", 10017}, {"drop", 1453},  {"drop", 2906},      {"users", 0},
      {"users", 1000},   {"users", 3000},   {"users", 3500}, {"users", 999},      {"stats", 350},
      {"stats", 700},    {"node", 106},     {"node", 150},   {"strings", 51200},  {"strings", 51200 + 77},
      {"strings", 160 * 256}, {"strings", 210 * 256}, {"strings", 100},
  };
  uint32_t seed = 1;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.kind) + " of " + std::to_string(c.size) + " bytes");
    const std::string original = RandomBytes(c.size, seed++);
    WriteFile(Path("file.bin"), original);
    ProcessResult read = Tool({"read", c.kind, Path("file.bin")});
    ASSERT_EQ(read.exit_code, 0) << read.err;
    WriteFile(Path("file.json"), read.out);
    ProcessResult write = Tool({"write", "--replace", c.kind, Path("file.json"), Path("new.bin")});
    ASSERT_EQ(write.exit_code, 0) << write.err;
    EXPECT_TRUE(ReadFile(Path("new.bin")) == original);
    // Written onto the file it came from, nothing changes either.
    ASSERT_EQ(Tool({"write", c.kind, Path("file.json"), Path("file.bin")}).exit_code, 0);
    EXPECT_TRUE(ReadFile(Path("file.bin")) == original);
  }
}

// Named fields written over random bytes: the JSON read back shows the fields as
// given and keeps the random gaps (and text tails) as unknown bytes, so writing
// it to a new file gives the same file.
TEST_F(BbsfileLosslessTest, KnownFieldsAmongUnknownBytes) {
  const struct {
    const char* kind;
    size_t size;
    Json fields;
  } cases[] = {
      {"config", 10000, {{"BoardName", "Board"}, {"DataDir", "C:\\BBS\\DATA"}, {"CommDriver", 2}, {"ComPort", 1},
                         {"ConnectSpeed", 38400}, {"Parity", "N"}, {"UseSxDoor", false}, {"BlankDelay", -3},
                         {"LanguageDirs", {"C:\\TEXT"}}, {"ScreenLines", {true, false}}}},
      {"drop", 1453, {{"Handle", "Caller"}, {"UpBytes", 1.25}, {"LocalOnly", true}, {"DropNode", 4}}},
      {"users", 3000, Json::array({Json{{"Handle", "One"}}, Json{{"MonthUpBytes", 7}, {"Hidden", 2}}, Json::object()})},
      {"stats", 350, {{"StatCalls", 5}, {"StatDownBytes", -1}}},
      {"node", 106, {{"Handle", "Caller"}, {"Activity", 17}}},
      {"strings", 51200, {{"1", "first"}, {"71", "Press a key"}}},
  };
  uint32_t seed = 100;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    WriteFile(Path("file.bin"), RandomBytes(c.size, seed++));
    WriteFile(Path("named.json"), c.fields.dump());
    ASSERT_EQ(Tool({"write", c.kind, Path("named.json"), Path("file.bin")}).exit_code, 0);
    const std::string patched = ReadFile(Path("file.bin"));
    ASSERT_EQ(patched.size(), c.size);

    ProcessResult read = Tool({"read", c.kind, Path("file.bin")});
    ASSERT_EQ(read.exit_code, 0) << read.err;
    Json back = Json::parse(read.out);
    auto shows = [](const Json& given, const Json& got) {
      for (auto it = given.begin(); it != given.end(); ++it) {
        if (it.value().is_array()) {
          for (size_t i = 0; i < it.value().size(); ++i) EXPECT_EQ(got.at(it.key())[i], it.value()[i]) << it.key();
        } else {
          EXPECT_EQ(got.at(it.key()), it.value()) << it.key();
        }
      }
      EXPECT_TRUE(got.contains("UnknownBytes"));
    };
    if (c.fields.is_array()) {
      for (size_t i = 0; i < c.fields.size(); ++i) shows(c.fields[i], back[i]);
    } else {
      shows(c.fields, back);
    }
    WriteFile(Path("back.json"), back.dump());
    ASSERT_EQ(Tool({"write", "--replace", c.kind, Path("back.json"), Path("new.bin")}).exit_code, 0);
    EXPECT_TRUE(ReadFile(Path("new.bin")) == patched);
  }
}

// Written onto an existing file, the JSON changes exactly the bytes of the fields
// it names (a text: its length byte and characters), nothing else, and the size
// stays; with --replace the file is only what the JSON names.
TEST_F(BbsfileLosslessTest, AWriteChangesOnlyTheNamedBytes) {
  const struct {
    const char* kind;
    size_t size;
    std::string json;
    std::vector<std::pair<size_t, std::string>> changed;  // offset, new bytes
  } cases[] = {
      {"config", 10000, R"({"ComPort": 2})", {{857, "\x02"}}},
      {"config", 10000, R"({"ConnectSpeed": 258, "Parity": "E"})", {{858, std::string("\x02\x01\x00\x00", 4)}, {862, "E"}}},
      {"config", 10000, R"({"ProtocolNames": [null, "Zm"]})", {{4090, "\x02Zm"}}},
      {"users", 3500, R"([{}, {"Handle": "Bob"}])", {{1000, "\x03" "Bob"}}},
      {"drop", 1453, R"({"DropNode": 9})", {{1118, "\x09"}}},
      {"stats", 700, R"({"StatCalls": 1})", {{286, std::string("\x01\x00\x00\x00", 4)}}},
      {"node", 106, R"({"Activity": 0})", {{71, std::string(1, '\0')}}},
      {"strings", 51200 + 10, R"({"200": "Hi"})", {{199 * 256, "\x02Hi"}}},
  };
  uint32_t seed = 200;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.kind) + " " + c.json);
    const std::string before = RandomBytes(c.size, seed++);
    WriteFile(Path("file.bin"), before);
    WriteFile(Path("in.json"), c.json);
    ProcessResult r = Tool({"write", c.kind, Path("in.json"), Path("file.bin")});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    std::string expected = before;
    for (const auto& [at, bytes] : c.changed) expected.replace(at, bytes.size(), bytes);
    const std::string after = ReadFile(Path("file.bin"));
    ASSERT_EQ(after.size(), expected.size());
    for (size_t i = 0; i < after.size(); ++i) {
      if (after[i] != expected[i]) {
        ADD_FAILURE() << "byte " << i << " changed";
        break;
      }
    }
  }

  // --replace: what the JSON does not name is 0, and the file is one record.
  WriteFile(Path("file.bin"), RandomBytes(10017, 7));
  WriteFile(Path("in.json"), R"({"ComPort": 2})");
  ASSERT_EQ(Tool({"write", "--replace", "config", Path("in.json"), Path("file.bin")}).exit_code, 0);
  std::string expected(10000, '\0');
  expected[857] = 2;
  EXPECT_TRUE(ReadFile(Path("file.bin")) == expected);
}

// A field the kind does not have is refused with its name and exit code 2; the
// existing file is untouched and nothing else is left in its directory.
TEST_F(BbsfileLosslessTest, AnUnknownFieldIsRefusedAndTheFileUntouched) {
  const struct {
    const char* kind;
    size_t size;
    std::string json;
    const char* names;
  } cases[] = {
      {"config", 10000, R"({"ComPort": 2, "ComPorts": 3})", "unknown field \"ComPorts\""},
      {"users", 2000, R"([{"Handle": "A"}, {"Handel": "B"}])", "user 2: unknown field \"Handel\""},
      {"drop", 1453, R"({"Handle": "A", "TrailingByte": "00"})", "unknown field \"TrailingByte\""},
      {"strings", 51200, R"({"1": "x", "Greeting": "y"})", "unknown field \"Greeting\""},
      {"stats", 350, R"({"UnknownBytes": {"x": "00"}})", "\"x\""},
      {"node", 106, R"({"UnknownBytes": {"100": "00112233445566"}})", "past the end"},
  };
  uint32_t seed = 300;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.kind) + " " + c.json);
    std::filesystem::remove_all(Path("bbs"));
    std::filesystem::create_directory(Path("bbs"));
    const std::string before = RandomBytes(c.size, seed++);
    WriteFile(Path("bbs/FILE.DAT"), before);
    WriteFile(Path("in.json"), c.json);
    for (bool replace : {false, true}) {
      std::vector<std::string> args = {"write", c.kind, Path("in.json"), Path("bbs/FILE.DAT")};
      if (replace) args.insert(args.begin() + 1, "--replace");
      ProcessResult r = Tool(args);
      EXPECT_EQ(r.exit_code, 2);
      EXPECT_NE(r.err.find(c.names), std::string::npos) << r.err;
      EXPECT_NE(r.err.find("nothing written"), std::string::npos) << r.err;
      EXPECT_TRUE(ReadFile(Path("bbs/FILE.DAT")) == before);
      EXPECT_EQ(Entries(Path("bbs")), std::vector<std::string>{"FILE.DAT"});
    }
  }
}

// A write that fails part way (the disk takes no more than 2 KB: the file size
// limit) or cannot be put in place leaves the old file whole and no temporary
// file behind.
TEST_F(BbsfileLosslessTest, AFailingWriteLeavesTheOldFile) {
  std::filesystem::create_directory(Path("bbs"));
  const std::string before = RandomBytes(10000, 9);
  WriteFile(Path("bbs/CONFIG.1"), before);
  WriteFile(Path("in.json"), R"({"BoardName": "New"})");
  const std::string bbsfile = testing_support::BbsfileBinary();
  for (bool replace : {false, true}) {
    SCOPED_TRACE(replace ? "--replace" : "patch");
    const std::string command = "trap '' XFSZ; ulimit -f 4; exec '" + bbsfile + "' write " +
                                (replace ? "--replace " : "") + "config in.json bbs/CONFIG.1";
    ProcessResult r = RunProcess({"/bin/sh", "-c", command}, {}, dir);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.err.find("the old file is unchanged"), std::string::npos) << r.err;
    EXPECT_TRUE(ReadFile(Path("bbs/CONFIG.1")) == before);
    EXPECT_EQ(Entries(Path("bbs")), std::vector<std::string>{"CONFIG.1"});
  }

  // A directory where the file should be, and a directory that is not there.
  std::filesystem::create_directory(Path("bbs/NODE.1"));
  WriteFile(Path("node.json"), R"({"Activity": 17})");
  ProcessResult r = Tool({"write", "--replace", "node", Path("node.json"), Path("bbs/NODE.1")});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_TRUE(std::filesystem::is_directory(Path("bbs/NODE.1")));
  EXPECT_EQ(Entries(Path("bbs")), (std::vector<std::string>{"CONFIG.1", "NODE.1"}));
  r = Tool({"write", "node", Path("node.json"), Path("nowhere/NODE.1")});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.err.find("nowhere"), std::string::npos) << r.err;
}

// A file replaced in place keeps its permissions.
TEST_F(BbsfileLosslessTest, AReplacedFileKeepsItsPermissions) {
  WriteFile(Path("USERS.DAT"), RandomBytes(1000, 4));
  std::filesystem::permissions(Path("USERS.DAT"), std::filesystem::perms(0640));
  WriteFile(Path("in.json"), R"([{"Calls": 3}])");
  ASSERT_EQ(Tool({"write", "users", Path("in.json"), Path("USERS.DAT")}).exit_code, 0);
  EXPECT_EQ(std::filesystem::status(Path("USERS.DAT")).permissions(), std::filesystem::perms(0640));
}

// "-" stands for standard input and output: binary in and JSON out, JSON in and
// the file out, and the same bytes as through files.
TEST_F(BbsfileLosslessTest, StandardInputAndOutput) {
  const std::string users = RandomBytes(2500, 11);
  WriteFile(Path("USERS.DAT"), users);
  ProcessResult from_file = Tool({"read", "users", Path("USERS.DAT")});
  ProcessResult from_stdin = Tool({"read", "users", "-"}, users);
  ASSERT_EQ(from_stdin.exit_code, 0) << from_stdin.err;
  EXPECT_EQ(from_stdin.out, from_file.out);
  EXPECT_EQ(Json::parse(from_stdin.out).size(), 3u);

  ASSERT_EQ(Tool({"read", "users", Path("USERS.DAT"), Path("users.json")}).exit_code, 0);
  EXPECT_EQ(ReadFile(Path("users.json")), from_file.out);

  ProcessResult to_file = Tool({"write", "users", "-", Path("NEW.DAT")}, from_file.out);
  ASSERT_EQ(to_file.exit_code, 0) << to_file.err;
  EXPECT_TRUE(ReadFile(Path("NEW.DAT")) == users);
  ProcessResult to_stdout = Tool({"write", "users", "-", "-"}, from_file.out);
  ASSERT_EQ(to_stdout.exit_code, 0) << to_stdout.err;
  EXPECT_TRUE(to_stdout.out == users);

  ProcessResult bad = Tool({"write", "users", "-", Path("NEW.DAT")}, R"([{"Bogus": 1}])");
  EXPECT_EQ(bad.exit_code, 2);
  EXPECT_NE(bad.err.find("standard input: user 1: unknown field \"Bogus\""), std::string::npos) << bad.err;
  EXPECT_TRUE(ReadFile(Path("NEW.DAT")) == users);
}

// `fields` lists every field of a kind, in the order of the record, one line each:
// offset, type, name and meaning.
TEST_F(BbsfileLosslessTest, FieldsListOffsetsTypesAndMeanings) {
  struct Line {
    std::string offset, type, name, meaning;
  };
  const struct {
    const char* kind;
    std::vector<Line> lines;  // in this order
  } cases[] = {
      {"config",
       {{"0", "string[30]", "BoardName", "name of the BBS"},
        {"856", "byte", "CommDriver", "1 FOSSIL, 2 UART"},
        {"858", "int32", "ConnectSpeed", "0 = local logon"},
        {"2313+66*i", "string[65] x20", "SysopMacros", "Shift-F1"},
        {"5330", "flag", "RingAlertOn", "local logon"}}},
      {"users", {{"0", "string[30]", "Handle", "alias"}, {"403", "flag", "Hidden", "skips"}, {"691", "string[41]", "BaudStr", ""}}},
      {"drop", {{"0", "string[30]", "Handle", ""}, {"765", "flag", "LocalOnly", ""}, {"1118", "byte", "DropNode", "KOLCAP"}}},
      {"stats", {{"286", "int32", "StatCalls", ""}, {"302", "int32", "StatDownBytes", ""}}},
      {"node", {{"0", "string[30]", "Handle", ""}, {"71", "byte", "Activity", "17 during a sysop chat"}, {"105", "byte", "Node1119", ""}}},
      {"strings", {{"0", "string[255]", "1..200", "entry n"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    ProcessResult r = Tool({"fields", c.kind});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    std::vector<std::vector<std::string>> rows;
    std::istringstream in(r.out);
    std::string text;
    while (std::getline(in, text)) {
      std::istringstream words(text);
      std::vector<std::string> row;
      for (std::string w; words >> w;) row.push_back(w);
      rows.push_back(row);
    }
    size_t from = 0;
    for (const Line& want : c.lines) {
      size_t i = from;
      while (i < rows.size() && !(rows[i].size() > 2 && rows[i][0] == want.offset &&
                                  std::find(rows[i].begin(), rows[i].end(), want.name) != rows[i].end()))
        ++i;
      ASSERT_LT(i, rows.size()) << want.name << " at " << want.offset << "\n" << r.out;
      std::string line;
      for (const std::string& w : rows[i]) line += w + " ";
      EXPECT_NE(line.find(" " + want.type + " " + want.name + " "), std::string::npos) << line;
      EXPECT_NE(line.find(want.meaning), std::string::npos) << line;
      from = i + 1;
    }
    EXPECT_NE(r.out.find("UnknownBytes"), std::string::npos);
  }
}

}  // namespace

}  // namespace vellomar
