// The door's settings file for a start from another BBS's drop file: defaults,
// every key, and the lines refused.
#include "door/door_ini.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace vellomar {

namespace {

// The five directories take the given path unchanged.
TEST(DoorIniTest, DefaultsRunFromTheDoorsDirectory) {
  const DoorIni ini = DefaultDoorIni("/doors/sample");
  for (const std::string* d : {&ini.text_dir, &ini.string_dir, &ini.data_dir, &ini.log_dir, &ini.nfo_dir})
    EXPECT_EQ(*d, "/doors/sample");
  EXPECT_EQ(ini.language, 1);
  EXPECT_TRUE(ini.status_line);
  EXPECT_EQ(ini.sysop_name, "Sysop");
  // Tells the default name from one written in the file, even if the file says "Sysop" too.
  EXPECT_FALSE(ini.sysop_name_set);
  EXPECT_EQ(ini.screen_lines, 25);
  EXPECT_EQ(ini.comm_driver, 0);
  EXPECT_EQ(ini.page_length, 24);
  EXPECT_FALSE(ini.capture);
  EXPECT_EQ(ini.hangup_text, "");
}

// Mixes what the parser has to accept: both line endings, both comment signs, a section heading,
// keys in other letter case, and blanks or a tab around key and value.
TEST(DoorIniTest, EveryKey) {
  DoorIni ini = DefaultDoorIni("D");
  std::string error;
  const std::string text =
      "; the sample door under another BBS\r\n"
      "[door]\r\n"
      "TextDir = C:\\DOORS\\TEXT\r\n"
      "stringdir=C:\\DOORS\\STRS\n"
      "  DataDir\t=  /srv/door/data  \n"
      "LogDir = /srv/door/logs\n"
      "NfoDir = /srv/door/nfo\n"
      "# the sysop\n"
      "SysopName = The Sysop\n"
      "BoardName = Night Owl\n"
      "Language = 3\n"
      "StatusLine = off\n"
      "StatusForeground = 0\n"
      "StatusBackground = 7\n"
      "StatusHighlight = 12\n"
      "ScreenLines = 50\n"
      "CommDriver = fossil\n"
      "HangupText = +++ATH0\n"
      "PageLength = 40\n"
      "Capture = on\n"
      "Macro1 = Hello from the sysop\n"
      "MACRO20 = last\n"
      "Macro5 =\n";
  // Stops here on failure, since the values below would then say nothing about the keys.
  ASSERT_TRUE(ParseDoorIni(text, &ini, &error)) << error;
  // Paths are kept as written, with no conversion between DOS and host form.
  EXPECT_EQ(ini.text_dir, "C:\\DOORS\\TEXT");
  EXPECT_EQ(ini.string_dir, "C:\\DOORS\\STRS");
  EXPECT_EQ(ini.data_dir, "/srv/door/data");
  EXPECT_EQ(ini.log_dir, "/srv/door/logs");
  EXPECT_EQ(ini.nfo_dir, "/srv/door/nfo");
  EXPECT_EQ(ini.sysop_name, "The Sysop");
  EXPECT_TRUE(ini.sysop_name_set);
  EXPECT_EQ(ini.board_name, "Night Owl");
  EXPECT_EQ(ini.language, 3);
  EXPECT_FALSE(ini.status_line);
  // Zero is a real setting at the bottom of the range from 0 to 15, not a sign that the key is
  // absent.
  EXPECT_EQ(ini.status_foreground, 0);
  EXPECT_EQ(ini.status_background, 7);
  EXPECT_EQ(ini.status_highlight, 12);
  EXPECT_EQ(ini.screen_lines, 50);
  // The driver's name is accepted in lower case as well and stored as a number, 1 against the
  // default 0.
  EXPECT_EQ(ini.comm_driver, 1);
  EXPECT_EQ(ini.hangup_text, "+++ATH0");
  EXPECT_EQ(ini.page_length, 40);
  EXPECT_TRUE(ini.capture);
  // Macros are numbered from 1 in the file and from 0 in the array, so Macro1 is entry 0 and
  // MACRO20 entry 19.
  EXPECT_EQ(ini.macros[0], "Hello from the sysop");
  EXPECT_EQ(ini.macros[19], "last");
  // A key with nothing after the sign is accepted and gives an empty text, unlike a line without
  // the sign, which is refused.
  EXPECT_EQ(ini.macros[4], "");
}

// The message names the line, counted from 1 with comment lines included, and the key as it was
// typed. Macro0 and Macro21 lie just outside the 20 macros and are reported as unknown keys, not
// as numbers out of range.
TEST(DoorIniTest, RefusedLines) {
  const struct {
    const char* text;
    const char* error;
  } cases[] = {
      {"Colour = 7\n", "line 1: Colour: unknown key"},
      {"; fine\nTextDir\n", "line 2: expected KEY = VALUE"},
      {"Language = 6\n", "line 1: Language: expected a number from 1 to 5"},
      {"Language = one\n", "line 1: Language: expected a number from 1 to 5"},
      {"StatusLine = maybe\n", "line 1: StatusLine: expected on or off"},
      {"ScreenLines = 43\n", "line 1: ScreenLines: expected 25 or 50"},
      {"CommDriver = modem\n", "line 1: CommDriver: expected UART or FOSSIL"},
      {"Macro21 = x\n", "line 1: Macro21: unknown key"},
      {"Macro0 = x\n", "line 1: Macro0: unknown key"},
      {"StatusHighlight = 16\n", "line 1: StatusHighlight: expected a number from 0 to 15"},
      {"PageLength = 0\n", "line 1: PageLength: expected a number from 1 to 255"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // A new record for each case, so that nothing set by an earlier parse carries over.
    DoorIni ini = DefaultDoorIni("D");
    std::string error;
    EXPECT_FALSE(ParseDoorIni(c.text, &ini, &error));
    EXPECT_EQ(error, c.error);
  }
  DoorIni ini = DefaultDoorIni("D");
  std::string error;
  // One character past the limit of 60; an overlong value is refused, not cut.
  EXPECT_FALSE(ParseDoorIni("TextDir = " + std::string(61, 'x') + "\n", &ini, &error));
  EXPECT_EQ(error, "line 1: TextDir: longer than 60 characters");
  EXPECT_FALSE(ParseDoorIni("SysopName = " + std::string(31, 'x') + "\n", &ini, &error));
  EXPECT_EQ(error, "line 1: SysopName: longer than 30 characters");
}

// A door's own keys: at the top level where the kit has no such key, always in
// the section named after the door; the kit's keys keep their meaning; anything
// else is still refused, so that a mistyped key is found.
bool WallKeys(const std::string& key) { return key == "WallFile" || key == "wallfile" || key == "LogDir"; }

// LogDir is known to both the kit and the door, so its place decides: at the top level it sets
// log_dir, and in the door's section it goes to door_values and leaves log_dir alone. The section
// matches the door's name in any letter case.
TEST(DoorIniTest, TheDoorsOwnKeys) {
  DoorIni ini = DefaultDoorIni("D");
  std::string error;
  ASSERT_TRUE(ParseDoorIni("wallfile = top.dat\nLogDir = /logs\n[Oneliner]\nWallFile = own.dat\nLogDir = x\n", &ini,
                           &error, "oneliner", WallKeys))
      << error;
  EXPECT_EQ(ini.log_dir, "/logs");  // the kit's key at the top level
  // The door's values keep the order of the file and the spelling of each key, so the same key in
  // two spellings makes two entries.
  const std::vector<std::pair<std::string, std::string>> want = {
      {"wallfile", "top.dat"}, {"WallFile", "own.dat"}, {"LogDir", "x"}};
  EXPECT_EQ(ini.door_values, want);

  // In the door's section only the door's keys count, so even the kit's TextDir is refused there.
  // Under another heading an unknown key is refused as at the top level.
  const struct {
    const char* text;
    const char* error;
  } refused[] = {
      {"[oneliner]\nTextDir = C:\\X\n", "line 2: TextDir: not a setting of oneliner"},
      {"WallFil = x\n", "line 1: WallFil: unknown key"},
      {"[other]\nWallFil = x\n", "line 2: WallFil: unknown key"},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.text);
    DoorIni other = DefaultDoorIni("D");
    EXPECT_FALSE(ParseDoorIni(c.text, &other, &error, "oneliner", WallKeys));
    EXPECT_EQ(error, c.error);
  }
  // A door without keys of its own: the section means nothing, as before.
  DoorIni plain = DefaultDoorIni("D");
  EXPECT_FALSE(ParseDoorIni("[oneliner]\nWallFile = x\n", &plain, &error));
  EXPECT_EQ(error, "line 2: WallFile: unknown key");
}

}  // namespace

}  // namespace vellomar
