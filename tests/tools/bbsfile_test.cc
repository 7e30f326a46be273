// The bbsfile tool, run as the built program on files in a temporary directory.
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "door/record_bytes.h"
#include "tests/support/test_machine.h"

namespace vellomar {

namespace {

using Json = nlohmann::ordered_json;
using testing_support::ReadFile;
using testing_support::WriteFile;

struct Result {
  // Stays -1 when no exit code can be had; a run that ends normally gives 0 to 255, so -1 matches
  // no code a test expects.
  int exit_code = -1;
  std::string out, err;
};

class BbsfileTest : public testing_support::MachineTest {
 protected:
  // Runs the tool through the shell and waits for it. Its two output streams go to files named
  // stdout and stderr in the test's directory, which the next run overwrites, so their contents
  // are copied into the Result before returning.
  Result Bbsfile(const std::vector<std::string>& args) {
    std::string command = std::string("'") + BBSFILE_BINARY + "'";
    // Single quotes keep spaces, backslashes and an empty argument as they are. An argument, or
    // the directory's path, must therefore hold no single quote itself.
    for (const std::string& a : args) command += " '" + a + "'";
    command += " >'" + dir + "/stdout' 2>'" + dir + "/stderr'";
    int status = std::system(command.c_str());
    Result r;
    // std::system returns a wait status, not an exit code: code 2 has to be taken out with
    // WEXITSTATUS, which has a meaning only if WIFEXITED holds.
    r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = ReadFile(dir + "/stdout");
    r.err = ReadFile(dir + "/stderr");
    return r;
  }
  std::string Path(const std::string& name) const { return dir + "/" + name; }
  // Writes the JSON and the binary file from it; the file's bytes.
  std::string WriteKind(const std::string& kind, const Json& json, const std::string& name = "out.bin") {
    WriteFile(Path("in.json"), json.dump());
    // With --replace the result depends on the JSON alone, so a file left under the same name by
    // an earlier call cannot leak into the bytes compared.
    Result r = Bbsfile({"write", "--replace", kind, Path("in.json"), Path(name)});
    // EXPECT and not ASSERT, because a fatal assertion returns without a value and cannot be used
    // in a function that returns one. After a failure the caller still gets whatever the file
    // holds.
    EXPECT_EQ(r.exit_code, 0) << r.err;
    return ReadFile(Path(name));
  }
  // The default name is the one WriteKind writes to, so the two can be called in turn. Output that
  // is not JSON makes the parse throw, which fails the test.
  Json ReadKind(const std::string& kind, const std::string& name = "out.bin") {
    Result r = Bbsfile({"read", kind, Path(name)});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    return Json::parse(r.out);
  }
};

// The pointer is into the string's own buffer: the string must be a live, unchanged variable for
// as long as the pointer is used, never a temporary whose pointer is kept.
const uint8_t* Bytes(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

// Checks the written bytes at literal offsets without the tool's own `read`. An offset that was
// wrong in the same way for reading and writing would pass RoundTrips but fails here.
TEST_F(BbsfileTest, FieldsLandAtTheirOffsets) {
  std::string config = WriteKind("config", {{"DataDir", "C:\\KOLTAN\\DATA"},
                                            {"ConnectSpeed", 38400},
                                            {"Parity", "N"},
                                            {"BlankDelay", -2},
                                            {"UseSxDoor", true},
                                            {"SysopMacros", {"", "second"}},
                                            {"ProtocolNames", {"Zmodem"}},
                                            {"LanguageDirs", {"C:\\TEXT1"}},
                                            {"ScreenLines", {true, false, false, false, true}}});
  ASSERT_EQ(config.size(), 10000u);
  EXPECT_EQ(GetText(Bytes(config), 174, 255), "C:\\KOLTAN\\DATA");
  EXPECT_EQ(GetInt32(Bytes(config), 858), 38400);
  EXPECT_EQ(config[862], 'N');
  // BlankDelay is a signed 16-bit value fetched as unsigned: -2 is 65536 - 2 = 65534, or 0xFFFE.
  EXPECT_EQ(GetUint16(Bytes(config), 1542), 0xFFFE);
  EXPECT_EQ(config[1538], 1);
  // An array of texts has a fixed stride of one length byte plus the capacity. Here that is 1 + 65
  // = 66, so element 1 starts at 2313 + 66 = 2379, even though element 0 is empty.
  EXPECT_EQ(GetText(Bytes(config), 2313 + 66, 65), "second");
  EXPECT_EQ(GetText(Bytes(config), 4059, 30), "Zmodem");
  EXPECT_EQ(GetText(Bytes(config), 4704, 60), "C:\\TEXT1");
  EXPECT_EQ(config[5317], 1);
  // One byte per flag from 5317: the fifth element, index 4, is at 5317 + 4 = 5321. The next byte
  // belongs to an element the JSON did not give and must stay 0.
  EXPECT_EQ(config[5321], 1);
  EXPECT_EQ(config[5322], 0);

  std::string users = WriteKind("users", Json::array({Json{{"Handle", "One"}},
                                                      Json{{"Location", "Two"},
                                                           {"Calls", 7},
                                                           {"MonthUpBytes", -5},
                                                           {"MonthDownFiles", 9},
                                                           {"UpBytes", 1.5},
                                                           {"Hidden", 2}}}));
  ASSERT_EQ(users.size(), 2000u);
  EXPECT_EQ(GetText(Bytes(users), 0, 30), "One");
  // From here the offsets are relative to the second record, so Location at 31 is byte 1031 of the
  // file.
  const uint8_t* second = Bytes(users) + 1000;
  EXPECT_EQ(GetText(second, 31, 30), "Two");
  EXPECT_EQ(GetInt32(second, 215), 7);
  EXPECT_EQ(GetInt32(second, 291), -5);
  EXPECT_EQ(GetInt32(second, 303), 9);
  // 1.5 has an exact binary form, so an exact comparison is right here.
  EXPECT_EQ(GetDouble(second, 235), 1.5);
  // A flag may also be given as a number, and is stored as that number: 2 stays 2 and is not
  // reduced to 1.
  EXPECT_EQ(second[403], 2);

  std::string drop = WriteKind("drop", {{"Handle", "Caller"}, {"TimeLeft", 600}, {"LocalOnly", true},
                                        {"Graphics", "ANS"}, {"DropNode", 3}, {"Node1114", -1}});
  ASSERT_EQ(drop.size(), 1453u);
  EXPECT_EQ(GetInt32(Bytes(drop), 368), 600);
  // Graphics and LocalOnly are neighbours: the length byte at 761 and three characters fill 761 to
  // 764, and the flag follows at 765. A text written one byte too long would show here.
  EXPECT_EQ(drop[765], 1);
  EXPECT_EQ(GetText(Bytes(drop), 761, 3), "ANS");
  EXPECT_EQ(drop[1118], 3);
  // Node1114 takes bytes 1114 to 1117, just before DropNode at 1118. Its -1 sets all four bytes to
  // 0xFF, and DropNode must still read 3.
  EXPECT_EQ(GetInt32(Bytes(drop), 1114), -1);

  std::string stats = WriteKind("stats", {{"StatCalls", 100}, {"StatDownBytes", 2147483647}});
  ASSERT_EQ(stats.size(), 350u);
  EXPECT_EQ(GetInt32(Bytes(stats), 286), 100);
  // The largest value a signed 32-bit field can hold.
  EXPECT_EQ(GetInt32(Bytes(stats), 302), 2147483647);

  std::string node = WriteKind("node", {{"Handle", "Caller"}, {"Activity", 17}, {"Conference", 5}});
  ASSERT_EQ(node.size(), 106u);
  EXPECT_EQ(node[71], 17);
  EXPECT_EQ(GetInt32(Bytes(node), 101), 5);
}

// Written, read back: every given member comes back, every other one at its
// zero value; and the file written from the read JSON is the same file.
TEST_F(BbsfileTest, RoundTrips) {
  const struct {
    const char* kind;
    Json json;
  } cases[] = {
      {"config", {{"BoardName", "Board"}, {"LogDir", "C:\\LOGS"}, {"ComPort", 2}, {"MonoDisplay", true},
                  {"OffHookCommand", "ATH1"}, {"RingAlertOn", true}}},
      {"drop", {{"Handle", "Caller"}, {"Location", "Home"}, {"DoorStartTime", "12:00:00"}, {"ChatRequest", true},
                {"Node1119", 4}, {"DownBytes", 123456.75}}},
      {"users", Json::array({Json{{"Handle", "A"}, {"MonthUpBytes", 5}}, Json{{"Handle", "B"}, {"SentBy", "x"}}})},
      {"users", Json::array()},
      {"stats", {{"StatCalls", 1}, {"StatUpFiles", 2}, {"StatDownFiles", 3}, {"StatUpBytes", 4},
                 {"StatDownBytes", -5}}},
      {"node", {{"Handle", "Caller"}, {"ActivityText", "In a door"}, {"TimeLeft", 60}, {"Node1119", 9}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.kind) + " " + c.json.dump());
    std::string bytes = WriteKind(c.kind, c.json);
    Json back = ReadKind(c.kind);
    // Compares both ways: each given member must be read back equal, and a member that was not
    // given must be zero. A missing member makes `at` throw, which also fails the test.
    auto check = [](const Json& given, const Json& read) {
      for (auto it = given.begin(); it != given.end(); ++it) EXPECT_EQ(read.at(it.key()), it.value()) << it.key();
      for (auto it = read.begin(); it != read.end(); ++it) {
        if (given.contains(it.key())) continue;
        const Json& v = it.value();
        // The JSON library compares numbers across integer and floating types, so 0 also matches
        // 0.0, but a boolean never equals a number and needs its own test. An array is accepted by
        // its type alone.
        bool zero = v == 0 || v == false || v == "" || v.is_array();
        EXPECT_TRUE(zero) << it.key() << " = " << v;
      }
    };
    if (c.json.is_array()) {
      ASSERT_EQ(back.size(), c.json.size());
      for (size_t i = 0; i < back.size(); ++i) check(c.json[i], back[i]);
    } else {
      check(c.json, back);
    }
    // The JSON read back also names the zero members, so this shows that a zero written out and a
    // member left out give the same bytes. A second file name is used, and `bytes` is already a
    // copy of the first file.
    EXPECT_EQ(WriteKind(c.kind, back, "again.bin"), bytes);
  }
}

TEST_F(BbsfileTest, TextsAreCp437InTheFileAndUtf8InJson) {
  std::string users = WriteKind("users", Json::array({Json{{"Handle", "Ñandú ░▓ ☺\u0002"}, {"Location", "■ ─"}}}));
  // The literal is split after \xA5 because a hex escape takes in all hex digits that follow, and
  // the "a" of "and" would be one. The smiley is stored as byte 1 and the control character U+0002
  // as byte 2.
  EXPECT_EQ(GetText(Bytes(users), 0, 30), "\xA5" "and\xA3 \xB0\xB2 \x01\x02");
  EXPECT_EQ(GetText(Bytes(users), 31, 30), "\xFE \xC4");
  Json back = ReadKind("users");
  EXPECT_EQ(back[0]["Handle"], "Ñandú ░▓ ☺☻");  // control characters read back as their glyphs
  EXPECT_EQ(back[0]["Location"], "■ ─");
}

// A trailing piece shorter than a record is no user: it is kept, as the last
// element of the array, and written back where it was.
TEST_F(BbsfileTest, ReadingUsersKeepsATrailingPiece) {
  std::string two = WriteKind("users", Json::array({Json{{"Handle", "A"}}, Json{{"Handle", "B"}}}));
  WriteFile(Path("out.bin"), two + std::string(500, 'x'));
  Result r = Bbsfile({"read", "users", Path("out.bin")});
  ASSERT_EQ(r.exit_code, 0);
  Json back = Json::parse(r.out);
  ASSERT_EQ(back.size(), 3u);
  EXPECT_EQ(back[1]["Handle"], "B");
  ASSERT_TRUE(back[2].contains("TrailingBytes"));
  std::string hex;
  // The byte 'x' is 0x78, so 500 of them become 1000 hex digits.
  for (int i = 0; i < 500; ++i) hex += "78";
  EXPECT_EQ(back[2], Json({{"TrailingBytes", hex}}));
  // The leftover is reported on standard error while the exit code stays 0, so a caller cannot
  // tell it from the code.
  EXPECT_NE(r.err.find("500 bytes"), std::string::npos) << r.err;
  EXPECT_EQ(WriteKind("users", back, "again.bin"), two + std::string(500, 'x'));
}

TEST_F(BbsfileTest, BadInputIsRefusedWithAMessage) {
  const struct {
    const char* kind;
    std::string json;
    const char* message;
  } cases[] = {
      {"config", R"({"Bogus": 1})", "unknown field \"Bogus\""},
      {"users", R"([{"Handle": "ok"}, {"handle": "x"}])", "user 2: unknown field \"handle\""},
      {"users", R"({"Handle": "x"})", "expected a JSON array"},
      {"config", R"([])", "expected a JSON object"},
      {"users", R"([{"Handle": "1234567890123456789012345678901"}])", "at most 30 characters"},
      {"users", R"([{"Handle": "€uro"}])", "code page 437"},
      {"users", R"([{"Security": 256}])", "\"Security\""},
      {"users", R"([{"Calls": 2147483648}])", "\"Calls\""},
      {"users", R"([{"Calls": -2147483649}])", "\"Calls\""},
      {"users", R"([{"Calls": 1.5}])", "\"Calls\""},
      {"users", R"([{"Calls": "7"}])", "\"Calls\""},
      {"users", R"([{"Hidden": "yes"}])", "\"Hidden\""},
      {"config", R"({"Parity": "NO"})", "\"Parity\""},
      {"config", R"({"BlankDelay": 40000})", "\"BlankDelay\""},
      {"config", R"({"ScreenLines": [1,1,1,1,1,1,1]})", "\"ScreenLines\""},
      {"config", R"({"SysopMacros": "text"})", "\"SysopMacros\""},
      {"node", R"({"Handle": )", "not valid JSON"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    WriteFile(Path("in.json"), c.json);
    // Removes what may be there from before, so that the check at the end of the loop speaks of
    // this run only. Removing a file that does not exist is no error.
    std::filesystem::remove(Path("out.bin"));
    Result r = Bbsfile({"write", c.kind, Path("in.json"), Path("out.bin")});
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_FALSE(std::filesystem::exists(Path("out.bin")));
  }
}

TEST_F(BbsfileTest, BadCommandLinesAndFiles) {
  // One byte less than the 106 of a node record, the closest size that must be refused.
  WriteFile(Path("short.bin"), std::string(105, '\0'));
  // 2: the command line is refused; 1: a file cannot be read or written.
  const struct {
    std::vector<std::string> args;
    const char* message;
    int code;
  } cases[] = {
      {{}, "usage", 2},
      {{"convert", "users"}, "unknown command", 2},
      {{"read", "user", Path("short.bin")}, "unknown kind \"user\"", 2},
      {{"read", "node"}, "usage", 2},
      {{"fields"}, "usage", 2},
      {{"fields", "nodes"}, "unknown kind \"nodes\"", 2},
      {{"check", "226"}, "1 to 225", 2},
      {{"check", "x"}, "1 to 225", 2},
      {{"read", "node", Path("missing.bin")}, "cannot be opened", 1},
      {{"read", "node", Path("short.bin")}, "shorter than one node record", 1},
      {{"read", "config", dir}, "is a directory", 1},
      {{"read", "users", dir}, "is a directory", 1},
      {{"write", "node", Path("missing.json"), Path("out.bin")}, "cannot be opened", 1},
      {{"gen-users", "ten", Path("out.bin")}, "count", 2},
      {{"gen-users", "10", Path("out.bin"), "-1"}, "seed", 2},
      {{"gen-users", "10", dir + "/no/such/dir/USERS.DAT"}, "USERS.DAT", 1},
  };
  for (const auto& c : cases) {
    // The first case has no arguments at all, so args[0] may be used only after the test for
    // empty.
    SCOPED_TRACE(c.args.empty() ? "(none)" : c.args[0] + " " + (c.args.size() > 1 ? c.args[1] : ""));
    Result r = Bbsfile(c.args);
    EXPECT_EQ(r.exit_code, c.code);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }
}

TEST_F(BbsfileTest, GeneratedUserFiles) {
  // The last argument is the seed: the same count and seed must give identical files, and another
  // seed a different one.
  ASSERT_EQ(Bbsfile({"gen-users", "2500", Path("a.dat"), "5"}).exit_code, 0);
  ASSERT_EQ(Bbsfile({"gen-users", "2500", Path("b.dat"), "5"}).exit_code, 0);
  ASSERT_EQ(Bbsfile({"gen-users", "2500", Path("c.dat"), "6"}).exit_code, 0);
  ASSERT_EQ(Bbsfile({"gen-users", "0", Path("empty.dat")}).exit_code, 0);
  std::string a = ReadFile(Path("a.dat"));
  EXPECT_EQ(a.size(), 2500u * 1000u);
  EXPECT_EQ(a, ReadFile(Path("b.dat")));
  EXPECT_NE(a, ReadFile(Path("c.dat")));
  EXPECT_EQ(ReadFile(Path("empty.dat")), "");

  Json users = ReadKind("users", "a.dat");
  ASSERT_EQ(users.size(), 2500u);
  int hidden = 0, positive = 0;
  for (const Json& u : users) {
    // `get<bool>` throws on a JSON number, so this also requires each generated flag to be read as
    // true or false.
    hidden += u["Hidden"].get<bool>();
    positive += u["MonthUpBytes"].get<int32_t>() > 0;
    EXPECT_FALSE(u["Handle"].get<std::string>().empty());
  }
  EXPECT_GT(hidden, 0);
  // The bounds are shares of the 2500 users: some but under a tenth hidden, and over four fifths
  // with a positive MonthUpBytes. As the seed is fixed, the counts do not vary between runs.
  EXPECT_LT(hidden, 250);
  EXPECT_GT(positive, 2000);
}

}  // namespace

namespace {

// A string table is an object of entry numbers: entry n lands in record n - 1 as a
// length byte and its CP437 characters; the file always holds the 200 records the
// door loads; reading gives back the entries that are not empty.
TEST_F(BbsfileTest, StringTables) {
  std::string table = WriteKind("strings", {{"71", "Press a key \u00bb"}, {"200", "Time!"}, {"1", "first"}});
  ASSERT_EQ(table.size(), 200u * 256);
  EXPECT_EQ(table.substr(0, 6), "\x05" "first");
  // The length counts CP437 characters, not UTF-8 bytes: "Press a key " is 12 and the closing mark
  // is one more, 13 or 0x0D, though that mark takes two bytes in UTF-8. With the length byte that
  // makes 14.
  EXPECT_EQ(table.substr(70 * 256, 14), "\x0D" "Press a key \xAF");
  EXPECT_EQ(table.substr(199 * 256, 6), "\x05" "Time!");
  EXPECT_EQ(table[2 * 256], '\0');
  // Objects of ordered_json compare equal only with their members in the same order, so this also
  // checks that entries come back by number, although they were given as 71, 200, 1.
  EXPECT_EQ(ReadKind("strings"), Json::parse(R"({"1": "first", "71": "Press a key \u00bb", "200": "Time!"})"));

  // Just below and just above the range 1 to 200, a key that only begins as a number, a value that
  // is no text, a text one character over the 255 a length byte can count, and an array in place
  // of the object.
  for (const Json& bad : {Json{{"0", "x"}}, Json{{"201", "x"}}, Json{{"7a", "x"}}, Json{{"5", 7}},
                          Json{{"5", std::string(256, 'x')}}, Json::array({"x"})}) {
    SCOPED_TRACE(bad.dump());
    WriteFile(Path("in.json"), bad.dump());
    Result r = Bbsfile({"write", "strings", Path("in.json"), Path("bad.bin")});
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_FALSE(r.err.empty());
    EXPECT_FALSE(std::filesystem::exists(Path("bad.bin")));
  }
}

}  // namespace

}  // namespace vellomar
