/*
 * Checks how the lines of a colour file replace the nine default colour slots. The main test is a
 * table of file contents with the slots each should give; every row is written to disk, read over
 * a fresh set of defaults and compared whole, so slots that should stay untouched are checked too.
 * The remaining tests cover a missing file and a file name in other letter case.
 */
#include "toplist/colour_file.h"

#include "tests/support/test_machine.h"
#include "tests/toplist/toplist_bbs.h"

namespace vellomar {

namespace {

using testing_support::WriteFile;
using toplist_testing::ToplistBbsTest;

class ColourFileTest : public ToplistBbsTest {};

struct ColourCase {
  const char* name;
  std::string file;
  ColourSlots expected;
};

ColourSlots Defaults() { return DefaultColourSlots(); }
// Slots are numbered from 1 here, so {4, "@X4F"} sets s[3]; slots not named keep their defaults.
ColourSlots With(std::initializer_list<std::pair<int, std::string>> changes) {
  ColourSlots s = DefaultColourSlots();
  for (const auto& [slot, text] : changes) s[static_cast<size_t>(slot - 1)] = text;
  return s;
}

TEST(ColourSlotsTest, Defaults) {
  EXPECT_EQ(DefaultColourSlots(),
            (ColourSlots{"@X01", "@X17", "@X13", "@X07", "@X03", "@X05", "@X07", "@X03", "@X05"}));
}

TEST_F(ColourFileTest, ReadingRules) {
  const ColourCase cases[] = {
      {"comments only change nothing", "; colours\r\n;@X0F\r\n; end\r\n", Defaults()},
      {"first four characters, no trimming", "@X1F the frame\r\n @X1E\r\n", With({{1, "@X1F"}, {2, " @X1"}})},
      {"short line taken whole", "@X\r\nab\r\n", With({{1, "@X"}, {2, "ab"}})},
      {"empty line takes a slot", "@X11\r\n\r\n@X13\r\n", With({{1, "@X11"}, {2, ""}, {3, "@X13"}})},
      {"a last line end does not add a slot", "@X11\r\n", With({{1, "@X11"}})},
      {"an empty last line does", "@X11\r\n\r\n", With({{1, "@X11"}, {2, ""}})},
      {"zero bytes empty slot 1", "", With({{1, ""}})},
      {"comments between entries", "@X11\r\n;x\r\n@X12\r\n", With({{1, "@X11"}, {2, "@X12"}})},
      {"LF and CR line ends", "@X11\n@X12\r@X13", With({{1, "@X11"}, {2, "@X12"}, {3, "@X13"}})},
      {"Ctrl-Z ends the file", "@X11\r\n\x1A@X12\r\n", With({{1, "@X11"}})},
      {"Ctrl-Z inside a line", "@X11\r\n@X\x1A" "12\r\n@X13\r\n", With({{1, "@X11"}, {2, "@X"}})},
      {"nine slots at most",
       "@X21\r\n@X22\r\n@X23\r\n@X24\r\n@X25\r\n@X26\r\n@X27\r\n@X28\r\n@X29\r\n@X2A\r\n@X2B\r\n@X2C\r\n",
       ColourSlots{"@X21", "@X22", "@X23", "@X24", "@X25", "@X26", "@X27", "@X28", "@X29"}},
      {"taken as they stand", "\x01\x02\x03\x04\x05\r\n", With({{1, "\x01\x02\x03\x04"}})},
  };
  for (const ColourCase& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(dir + "/VELLOMAR.INI", c.file);
    // Starts afresh for each row: slots the file does not reach keep what they held, so an earlier
    // row's values would show through.
    ColourSlots slots = DefaultColourSlots();
    ReadColourFile("VELLOMAR.INI", &slots);
    EXPECT_EQ(slots, c.expected);
  }
}

TEST_F(ColourFileTest, MissingFileKeepsTheSlots) {
  // Slot 4 differs from its default, so a reader that reset the slots when the file is missing
  // would fail here.
  ColourSlots slots = With({{4, "@X4F"}});
  ReadColourFile("VELLOMAR.INI", &slots);
  EXPECT_EQ(slots, With({{4, "@X4F"}}));
}

TEST_F(ColourFileTest, FoundInAnyLetterCase) {
  WriteFile(dir + "/vellomar.ini", "@X0C\r\n");
  ColourSlots slots = DefaultColourSlots();
  ReadColourFile("VELLOMAR.INI", &slots);
  EXPECT_EQ(slots[0], "@X0C");
}

}  // namespace

}  // namespace vellomar
