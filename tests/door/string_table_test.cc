// Loading the BBS's string table and fetching its entries.
#include "door/string_table.h"

#include "door/write_troubles.h"

#include <gtest/gtest.h>

#include <string>

#include "door/door_session.h"
#include "door/framework_reset.h"
#include "tests/door/bbs_fixture.h"

namespace vellomar {

namespace {

using door_testing::BbsTest;
using testing_support::ScreenText;
using testing_support::WriteFile;

// The tests write a string table file of 256-byte records, load it inside a door run, and check
// three things: the run's exit code, the loader's own result and the entries GetString then
// returns. The fixture's Prepare fixes the node, language and directory the loader builds the file
// name from, so it must come before the load. The loader's result travels through a global,
// because the run's return value is the exit code.
const char kOutOfRange[] = "STRINGBASE ERROR! INDEX OUT OF RANGE!";

// -1 stands for "the loader never returned"; the results expected from a finished load are 0, 1, 2
// and 5.
int g_result = -1;
int LoadOnly() {
  g_result = LoadStringTable();
  return 0;
}

class StringTableTest : public BbsTest {
 protected:
  // The base fixture goes first, since Prepare uses its system_dir.
  void SetUp() override {
    BbsTest::SetUp();
    Prepare();
  }
  // A fresh door state for node 3, language 2, SystemDir in the temp dir.
  void Prepare() {
    // The reset comes before the settings below, which it would otherwise wipe.
    ResetFramework();
    Door().NodeNumber = 3;
    PutText(Config().b(), 113, 60, system_dir);
    Caller().SetLanguage(2);
    g_result = -1;
  }
  // Matches language 2 and node 3 from Prepare; a test that changes either needs another name.
  std::string TablePath() { return system_dir + "/STRS2.3"; }
};

TEST_F(StringTableTest, RecordCountDecidesTheResult) {
  struct Case {
    int records;
    int result;
    int last_loaded;
  };
  // A full table of 200 gives 0 and a shorter one 1; of 230 records the first 200 are used and the
  // result is still 0.
  for (const Case& c : {Case{150, 1, 150}, Case{151, 1, 151}, Case{199, 1, 199}, Case{200, 0, 200},
                        Case{230, 0, 200}}) {
    SCOPED_TRACE(std::to_string(c.records) + " records");
    Prepare();
    WriteStrings(c.records, "STRS2.3");
    ASSERT_EQ(Run({}, LoadOnly), 0);
    EXPECT_EQ(g_result, c.result);
    EXPECT_EQ(GetString(1), "Entry 1");
    EXPECT_EQ(GetString(static_cast<int16_t>(c.last_loaded)), "Entry " + std::to_string(c.last_loaded));
    // Entries past a short table's end are valid indexes, so they read empty and don't give the
    // error text.
    if (c.last_loaded < 200) {
      EXPECT_EQ(GetString(static_cast<int16_t>(c.last_loaded + 1)), "");
      EXPECT_EQ(GetString(200), "");
    }
  }
}

TEST_F(StringTableTest, FewerThan150RecordsIsFatal) {
  // The last size, 38399 bytes, is one byte short of 150 whole records.
  for (size_t bytes : {size_t{0}, size_t{256}, size_t{149 * 256}, size_t{149 * 256 + 255}}) {
    SCOPED_TRACE(std::to_string(bytes) + " bytes");
    console->notices.clear();
    WriteFile(TablePath(), door_testing::StringTableBytes(150).substr(0, bytes));
    EXPECT_EQ(Run({}, LoadOnly), 100);
    // Still -1: the runtime error ended the run before the assignment in LoadOnly.
    EXPECT_EQ(g_result, -1);
    EXPECT_EQ(console->notices, std::vector<std::string>{"Runtime error 100: read beyond end of file while reading " +
                                                         SysopPath(system_dir + "\\STRS2.3")});
    EXPECT_NE(ScreenText().find("Runtime error 100"), std::string::npos);
  }
}

TEST_F(StringTableTest, FileThatCannotBeOpenedLoadsNothing) {
  struct Case {
    std::string what;
    int result;
  };
  for (const Case& c : {Case{"missing", 2}, Case{"directory", 5}}) {
    SCOPED_TRACE(c.what);
    // The file inside turns the table's path into a directory; the other case leaves only another
    // language's table.
    WriteFile(c.what == "directory" ? TablePath() + "/inside" : system_dir + "/STRS1.3", "");
    // Slot 0 is entry 1, so this text must be gone after the failed load.
    Door().Strings[0] = "stale";
    ASSERT_EQ(Run({}, LoadOnly), 0);
    EXPECT_EQ(g_result, c.result);
    EXPECT_EQ(GetString(1), "");
  }
}

TEST_F(StringTableTest, LanguageAndNodeNameTheFile) {
  Caller().SetLanguage(0);
  WriteStrings(200, "STRS0.3");
  WriteStrings(200, "STRS0.4");
  WriteStrings(200, "STRS2.3");
  WriteFile(system_dir + "/STRS2.3", "");  // would be fatal if it were read
  ASSERT_EQ(Run({}, LoadOnly), 0);
  EXPECT_EQ(g_result, 0);
  EXPECT_EQ(GetString(200), "Entry 200");
}

TEST_F(StringTableTest, EntryIsItsLengthByteOfCharacters) {
  std::string table = door_testing::StringTableBytes(200);
  // Entry n starts at byte (n - 1) * 256, with its length there and its characters after it.
  table[70 * 256] = 0;                // entry 71: length 0, characters follow
  table[71 * 256] = static_cast<char>(255);  // entry 72: all 255 characters
  // The first character has i = 1, hence 'B', and the entry begins "BCD".
  for (int i = 1; i < 256; ++i) table[71 * 256 + i] = static_cast<char>('A' + i % 26);
  WriteFile(TablePath(), table);
  ASSERT_EQ(Run({}, LoadOnly), 0);
  EXPECT_EQ(GetString(71), "");
  ASSERT_EQ(GetString(72).size(), 255u);
  EXPECT_EQ(GetString(72).substr(0, 3), "BCD");
}

TEST_F(StringTableTest, IndexOutside1To200GivesTheErrorText) {
  WriteStrings(200, "STRS2.3");
  ASSERT_EQ(Run({}, LoadOnly), 0);
  // Both neighbours of the valid range, and the extremes of int16_t.
  for (int16_t index : {int16_t{0}, int16_t{201}, int16_t{-1}, int16_t{-32768}, int16_t{32767}}) {
    EXPECT_EQ(GetString(index), kOutOfRange) << index;
  }
  EXPECT_EQ(GetString(50), "Entry 50");
  EXPECT_EQ(GetString(51), "Entry 51");
  EXPECT_EQ(GetString(99), "Entry 99");
  EXPECT_EQ(GetString(100), "Entry 100");
  EXPECT_EQ(GetString(151), "Entry 151");
}

TEST_F(StringTableTest, UnloadedTableReadsEmpty) {
  EXPECT_EQ(GetString(1), "");
  EXPECT_EQ(GetString(200), "");
  // The range check holds even with nothing loaded.
  EXPECT_EQ(GetString(201), kOutOfRange);
}

// Started from another BBS's drop file (or locally) with no string table found, the
// kit's prompts speak with their own texts; the other entries stay empty, and a
// table that is found is read as it stands.
TEST_F(StringTableTest, WithoutATableAStartFromADropFileHasTheKitsTexts) {
  Door().FromForeignDrop = true;
  ASSERT_EQ(Run({}, LoadOnly), 0);
  EXPECT_NE(g_result, 0);  // not there
  EXPECT_EQ(GetString(71), "@X0E(@X0FPress any key to continue@X0E)@X07");
  EXPECT_NE(GetString(72).find("More?"), std::string::npos);
  EXPECT_NE(GetString(200).find("three minutes"), std::string::npos);
  EXPECT_EQ(GetString(5), "");
  EXPECT_EQ(GetString(201), kOutOfRange);
  for (int16_t n : {10, 11, 71, 72, 73, 74, 200}) EXPECT_NE(BuiltInString(n), "") << n;
  // Under this BBS's own start an unloaded table stays empty, as ever.
  Door().FromForeignDrop = false;
  // No reload happens in between, so the flag is consulted when an entry is fetched.
  EXPECT_EQ(GetString(71), "");
  // A table found is read as it stands.
  Prepare();
  // Set again because Prepare has reset the door state.
  Door().FromForeignDrop = true;
  WriteStrings(200, "STRS2.3");
  ASSERT_EQ(Run({}, LoadOnly), 0);
  EXPECT_EQ(GetString(71), "Entry 71");
}

}  // namespace

}  // namespace vellomar
