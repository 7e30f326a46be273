// The sysop's status line: both rows cell by cell for every page, the flag letters,
// the alarm colours, and the window, cursor and colours it leaves behind.
#include "console/status_line.h"

#include <memory>
#include <string>
#include <vector>

#include "door/door_session.h"
#include "door/record_bytes.h"
#include "tests/console/console_fixture.h"

namespace vellomar {

namespace {

using console_testing::ConsoleTest;
using testing_support::ScreenAttr;
using testing_support::ScreenRow;

// White on blue is 15 + 16 * 1 = 31, from the foreground and background bytes that SetUp puts in
// the configuration; change the two together.
constexpr uint8_t kNormal = 0x1F;  // white on blue
constexpr uint8_t kAlarm = 0x9E;   // yellow on light blue: 14 + 16 * (1 + 8)

// The text must not be longer than the width: the subtraction is unsigned, so a longer text would
// wrap it to a huge count and the string constructor would throw.
std::string Pad(const std::string& text, size_t width) { return text + std::string(width - text.size(), ' '); }
std::string Blanks(size_t n) { return std::string(n, ' '); }
// A row as it stands on screen: a longer text keeps overwriting column 80.
std::string Shown(const std::string& text) {
  // The row of page 9 is 83 characters and that of an unlabelled page 89: both keep their first
  // 79, and column 80 holds the last one written.
  if (text.size() <= 80) return Pad(text, 80);
  return text.substr(0, 79) + text.back();
}

// Draws with a known caller, colours and drop record, then reads the rows back from the screen.
// Each test changes only the fields it is about.
class StatusLineTest : public ConsoleTest {
 protected:
  void SetUp() override {
    ConsoleTest::SetUp();
    Config().bytes[1546] = 15;  // foreground
    Config().bytes[1547] = 1;   // background
    Config().bytes[1548] = 14;  // highlight
    UserRecord& u = Caller();
    PutText(u.b(), 0, 30, "Alice");
    PutText(u.b(), 31, 30, "Leeds");
    PutText(u.b(), 124, 15, "secret");
    PutText(u.b(), 202, 3, "A1");
    // Three digits fill the level's field; FieldsAreCutAndAligned covers a shorter number.
    u.bytes[214] = 110;  // Security
    PutInt32(u.b(), 227, 12);
    PutInt32(u.b(), 231, 4);
    // The fractions show the rounding to whole numbers on page 2: 1000.4 gives 1000, 1234567.6
    // gives 1234568.
    PutDouble(u.b(), 235, 1000.4);
    PutDouble(u.b(), 243, 1234567.6);
    // One second short of an hour, so that minutes rounded up would show 60 and not the expected
    // 59.
    u.SetTimeLeft(3599);
    Drop().SetGraphics("ANS");
    Drop().SetStatusLineOn(true);
    // The window begins below the two status rows, which therefore lie outside it when drawing
    // starts.
    pc::SetWindow(1, 3, 80, 25);
    Door().NextEvent = EventSlot{"12:30", 3, "GAMES"};
  }

  // The minutes are right-aligned in ten cells and must not be longer than that. With five flag
  // letters the row comes to 6 + 30 + 10 + 10 + 16 + 5 + 3 = 80 cells.
  static std::string FirstRow(const std::string& minutes, const std::string& flags) {
    return " User:" + Pad("Alice", 30) + "     Time:" + Pad(std::string(10 - minutes.size(), ' ') + minutes, 10) +
           "        Flags: [" + flags + "-] ";
  }
};

const std::string kLocation = " Location:" + Pad("Leeds", 30);
const std::string kHeap = Pad("350k", 10);  // 400 KB heap less the string table

// One page and its second row in full, before Shown fits it to 80 columns.
struct PageCase {
  int page;
  std::string row;
};

// Pages 5, 6, 8, 17, 20 and 22 share one layout: the heap figure without its label, 23 blanks
// after the location. Page 16 replaces the location with its message.
TEST_F(StatusLineTest, EveryPage) {
  const PageCase cases[] = {
      {1, kLocation + " Heap memory: " + kHeap + Blanks(16)},
      {2, kLocation + " UL:" + Pad("1000(12)", 16) + " DL:" + Pad("1234568(4)", 16)},
      {3, kLocation + " Next event:" + Pad("12:30 Online Door GAMES ", 28)},
      {4, kLocation + " ConfAxx: [A1 ] Securitylevel: [110]    "},
      {9, " Hidden: No  Lines: 24" + Blanks(61)},
      {10, " Password:" + Pad("********", 30) + " Heap memory: " + kHeap + Blanks(16)},
      {5, kLocation + Blanks(23) + kHeap + Blanks(16)},
      {6, kLocation + Blanks(23) + kHeap + Blanks(16)},
      {8, kLocation + Blanks(23) + kHeap + Blanks(16)},
      {17, kLocation + Blanks(23) + kHeap + Blanks(16)},
      {20, kLocation + Blanks(23) + kHeap + Blanks(16)},
      {22, kLocation + Blanks(23) + kHeap + Blanks(16)},
      {16, " INCOMMING CALL!" + Blanks(24) + " Heap memory: " + kHeap + Blanks(16)},
  };
  for (const PageCase& c : cases) {
    SCOPED_TRACE(c.page);
    Door().StatusPage = static_cast<uint8_t>(c.page);
    DrawStatusLine();
    // The first row does not depend on the page, so one expected text serves all the cases.
    EXPECT_EQ(ScreenRow(1), FirstRow("59", "Ascqf"));
    EXPECT_EQ(ScreenRow(2), Shown(c.row));
    for (int column = 1; column <= 80; ++column) {
      EXPECT_EQ(ScreenAttr(column, 1), kNormal) << column;
      // The 16 columns are the length of " INCOMMING CALL!" with its leading blank; the rest of
      // that row keeps the normal colours.
      const uint8_t want = c.page == 16 && column <= 16 ? kAlarm : kNormal;
      EXPECT_EQ(ScreenAttr(column, 2), want) << column;
    }
  }
}

// Fills the fields to their limits: full names leave no padding, a one-digit level is padded on
// the left, and too long a transfer figure is cut.
TEST_F(StatusLineTest, FieldsAreCutAndAligned) {
  UserRecord& u = Caller();
  PutText(u.b(), 0, 30, std::string(30, 'N'));
  PutText(u.b(), 31, 30, std::string(30, 'L'));
  PutText(u.b(), 202, 3, "ABC");
  u.bytes[214] = 7;
  u.bytes[210] = 100;
  u.bytes[403] = 1;  // Hidden
  // With the count 99 the figure would read "123456789012345(99)", 19 characters for a field of
  // 16, so the cut falls just after the bracket.
  PutDouble(u.b(), 235, 123456789012345.0);
  PutInt32(u.b(), 227, 99);
  // Less than a minute left shows as 0.
  u.SetTimeLeft(59);

  Door().StatusPage = 2;
  DrawStatusLine();
  EXPECT_EQ(ScreenRow(1), " User:" + std::string(30, 'N') + "     Time:         0        Flags: [Ascqf-] ");
  // The upload part starts after the 40 cells of the location: 4 for the label and 16 for the
  // figure.
  EXPECT_EQ(ScreenRow(2).substr(40, 20), " UL:123456789012345(");
  Door().StatusPage = 4;
  DrawStatusLine();
  EXPECT_EQ(ScreenRow(2), " Location:" + std::string(30, 'L') + " ConfAxx: [ABC] Securitylevel: [  7]    ");
  Door().StatusPage = 9;
  DrawStatusLine();
  EXPECT_EQ(ScreenRow(2), Pad(" Hidden: Yes Lines:100", 80));
}

// Checks the layout with plain offsets and without FirstRow, which would hide a mistake made in
// both places. Offsets count from 0 and screen columns from 1.
TEST_F(StatusLineTest, TheColumnsOfRowOne) {
  PutText(Caller().b(), 0, 30, "Bob");
  DrawStatusLine();
  const std::string row = ScreenRow(1);
  EXPECT_EQ(row.substr(6, 3), "Bob");
  EXPECT_EQ(row.substr(36, 10), "     Time:");  // column 37
  EXPECT_EQ(row.substr(71, 1), "[");          // column 72
}

// The five letters stand in a fixed order, a capital meaning that the flag is set. The last one
// has two sources, the caller's record and the drop record.
struct FlagCase {
  std::string graphics;
  bool s, c, q, user_f, sysop_f;
  std::string letters;
};

// Only the exact text "ANS" gives a capital A. The cases set each source of the F alone and then
// both, and either is enough.
TEST_F(StatusLineTest, FlagLetters) {
  const FlagCase cases[] = {
      {"ANS", false, false, false, false, false, "Ascqf"},
      {"ans", false, false, false, false, false, "ascqf"},  // letter case matters here
      {"ASC", true, true, true, false, false, "aSCQf"},
      {"AN", false, false, false, true, false, "ascqF"},
      {"ANS", false, false, false, false, true, "AscqF"},
      {"ANS", true, false, true, true, true, "AScQF"},
  };
  for (const FlagCase& c : cases) {
    SCOPED_TRACE(c.letters);
    Drop().SetGraphics(c.graphics);
    Drop().SetFlagS(c.s);
    Drop().SetFlagC(c.c);
    Drop().SetCaptureOn(c.q);
    Caller().bytes[506] = c.user_f;
    Drop().SetSysopFlagF(c.sysop_f);
    DrawStatusLine();
    EXPECT_EQ(ScreenRow(1).substr(72, 5), c.letters);
  }
}

// The request changes the colours of the name's cells and leaves the text alone. The name follows
// the six cells of " User:", so it covers columns 7 to 36.
TEST_F(StatusLineTest, TheChatRequestBlinksOverTheName) {
  Drop().SetChatRequest(true);
  // Switched off first, so that the check at the end proves the drawing turned it on. The alarm
  // colour has the top attribute bit set, which shows as blinking only in that mode.
  pc::Video().blink = false;
  DrawStatusLine();
  EXPECT_EQ(ScreenRow(1), FirstRow("59", "Ascqf"));
  for (int column = 1; column <= 80; ++column) {
    EXPECT_EQ(ScreenAttr(column, 1), column >= 7 && column <= 36 ? kAlarm : kNormal) << column;
  }
  EXPECT_TRUE(pc::Video().blink);
}

// Passwords of 6 and of 15 characters both give eight stars, so the field does not reveal the
// length; an empty one leaves it blank.
TEST_F(StatusLineTest, ThePasswordIsNeverShown) {
  Door().StatusPage = 10;
  for (const std::string& password : {std::string("secret"), std::string("A-VERY-LONG-PWD"), std::string("")}) {
    SCOPED_TRACE(password);
    PutText(Caller().b(), 124, 15, password);
    DrawStatusLine();
    const std::string field = ScreenRow(2).substr(10, 30);
    EXPECT_EQ(field, Pad(password.empty() ? "" : "********", 30));
    EXPECT_EQ(ScreenRow(2).find("SECRET"), std::string::npos);
  }
}

// The figure is worked out anew at each drawing from what is held at that moment.
TEST_F(StatusLineTest, TheHeapFigureFollowsWhatTheDoorHolds) {
  Door().StatusPage = 1;
  // With a quick start the string table is not deducted, which leaves the full 409600 / 1024 =
  // 400.
  Door().QuickStart = true;
  DrawStatusLine();
  EXPECT_EQ(ScreenRow(2).substr(54, 10), Pad("400k", 10));
  Door().QuickStart = false;
  // The saved screen counts for 10002 bytes on top of the table; the remaining 348398 bytes make
  // 340.2 KB, cut to 340.
  Door().SavedScreen = std::make_unique<SavedScreenRecord>();
  DrawStatusLine();
  EXPECT_EQ(ScreenRow(2).substr(54, 10), Pad("340k", 10));  // (409600 - 51200 - 10002) / 1024
  Door().StatusPage = 7;
  DrawStatusLine();
  EXPECT_EQ(ScreenRow(2).substr(63, 10), Pad("340k", 10));  // no label: columns 64 to 73
}

// The window, the cursor's place and the text colours come back as they were. The cursor's
// visibility and the blink mode do not: both are on afterwards, whatever they were before.
TEST_F(StatusLineTest, WindowCursorAndColoursAreGivenBack) {
  pc::SetWindow(1, 3, 80, 25);
  pc::GotoXY(12, 7);
  // Differs from both status line colours, so a colour left over from the drawing would be
  // noticed.
  pc::SetTextAttr(0x2C);
  HideCursor();
  pc::Video().blink = false;
  DrawStatusLine();
  EXPECT_EQ(pc::WindowTop(), 3);
  EXPECT_EQ(pc::WindowBottom(), 25);
  EXPECT_EQ(pc::WhereX(), 12);
  EXPECT_EQ(pc::WhereY(), 7);
  EXPECT_EQ(pc::TextAttr(), 0x2C);
  EXPECT_FALSE(pc::Video().cursor_hidden());
  EXPECT_TRUE(pc::Video().blink);
  // Nothing may spill into the caller's part of the screen.
  for (int row = 3; row <= 25; ++row) EXPECT_EQ(ScreenRow(row), Blanks(80)) << row;
}

// The remembered place is counted in the new window; one that lies outside it
// leaves the cursor at the window's top left.
TEST_F(StatusLineTest, TheCursorIsCountedInTheNewWindow) {
  pc::SetWindow(1, 1, 80, 25);
  pc::GotoXY(30, 20);
  DrawStatusLine();
  EXPECT_EQ(pc::WhereX(), 30);
  EXPECT_EQ(pc::WhereY(), 20);
  EXPECT_EQ(pc::Video().cursor_y, 21);  // screen row 22
  pc::SetWindow(1, 1, 80, 25);
  pc::GotoXY(30, 25);
  DrawStatusLine();
  EXPECT_EQ(pc::WhereX(), 1);
  EXPECT_EQ(pc::WhereY(), 1);
}

// The window must reach down to row 50 again, not to the 25 of the usual screen.
TEST_F(StatusLineTest, FiftyLines) {
  pc::SetTextMode(3, true);
  Door().LocalLines = 50;
  pc::SetWindow(1, 3, 80, 50);
  DrawStatusLine();
  EXPECT_EQ(pc::WindowBottom(), 50);
  EXPECT_EQ(ScreenRow(1), FirstRow("59", "Ascqf"));
}

// The window is bounded by the rows the screen has, not by the configured number alone.
TEST_F(StatusLineTest, LocalLinesPastTheScreenStillDrawAtTheTop) {
  Door().LocalLines = 50;  // but the screen shows 25 rows
  pc::SetWindow(1, 3, 80, 25);
  DrawStatusLine();
  EXPECT_EQ(ScreenRow(1), FirstRow("59", "Ascqf"));
  EXPECT_EQ(ScreenRow(3), Blanks(80));
  EXPECT_EQ(pc::WindowTop(), 3);
  EXPECT_EQ(pc::WindowBottom(), 25);
}

struct EventCase {
  uint8_t type;
  std::string text;
};

// Only the low four bits choose the text: 0x13 reads as 3 and 0xF9 as 9. Types 10 and 15 give the
// bare time. The argument appears for types 3, 4, 6, 7 and 8 only.
TEST_F(StatusLineTest, NextEventText) {
  const EventCase cases[] = {
      {0, "07:05 No Event "},         {1, "07:05 BBS Reset "},
      {2, "07:05 Exit BBS "},         {3, "07:05 Online Door ARG "},
      {4, "07:05 Cd Start Track:ARG "}, {5, "07:05 Cd Stop"},
      {6, "07:05 Type ARG "},         {7, "07:05 Offline Door ARG "},
      {8, "07:05 Beep ARG "},         {9, "07:05 Forced Logoff "},
      {10, "07:05"},                  {15, "07:05"},
      {0x13, "07:05 Online Door ARG "}, {0xF9, "07:05 Forced Logoff "},
  };
  for (const EventCase& c : cases) {
    // As a uint8_t the type would be printed as a character.
    SCOPED_TRACE(int(c.type));
    Door().NextEvent = EventSlot{"07:05", c.type, "ARG"};
    EXPECT_EQ(NextEventText(), c.text);
  }
}

// "23:59 Offline Door " takes 19 of the 28 cells, which leaves room for 9 of the 30 letters.
TEST_F(StatusLineTest, ALongEventIsCutTo28) {
  Door().NextEvent = EventSlot{"23:59", 7, std::string(30, 'D')};
  Door().StatusPage = 3;
  DrawStatusLine();
  EXPECT_EQ(ScreenRow(2), kLocation + " Next event:" + ("23:59 Offline Door " + std::string(9, 'D')));
}

}  // namespace

}  // namespace vellomar
