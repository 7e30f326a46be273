/*
 * Feeds texts with "@" codes and Ctrl-A through `ExpandCodes` and compares the result with the
 * exact text wanted. The fixture fills the user and configuration records with fixed values; a
 * test then changes the few fields it is about and expands again, so later checks see what earlier
 * ones wrote. Most tests look at the joined text through `Live` or `Capture`, while those on
 * length limits look at the three pieces themselves. Codes that act instead of giving text are
 * checked by their effect on the line counter, paging flag, key buffer, clock, DTR line or
 * captured output. Such effects add up within a test, so the order of its steps matters.
 */
#include "output/code_expander.h"

#include <string>

#include "door/door_session.h"
#include "tests/output/output_fixture.h"

namespace vellomar {

namespace {

using namespace output_testing;

const std::string kEsc = "\x1B";

class CodeExpanderTest : public OutputTest {
 protected:
  void SetUp() override {
    OutputTest::SetUp();
    UserText(user_at::kHandle, 30, "Sam Spade");
    UserText(user_at::kLocation, 30, "Leeds");
    UserText(user_at::kRealName, 30, "Samuel Spade");
    UserText(user_at::kNetName, 30, "Sammy");
    UserText(user_at::kPhone, 30, "555-1234");
    UserText(user_at::kComputer, 30, "386DX");
    // Too large for 16 bits on purpose: "@CONFNUM@" shows 70000 - 65536 = 4464.
    UserInt(user_at::kConference, 70000);
    UserByte(user_at::kRatio, 3);
    UserByte(user_at::kRatioType, 1);
    UserByte(user_at::kSecurity, 110);
    UserInt(user_at::kCalls, 1234);
    UserInt(user_at::kUpFiles, 12);
    UserInt(user_at::kDownFiles, -4);
    UserReal(user_at::kUpBytes, 1000.0);
    UserReal(user_at::kDownBytes, 1234567.0);
    UserInt(user_at::kByteLimitUsed, 250);
    UserInt(user_at::kByteLimit, 100);
    UserInt(user_at::kMsgLeft, 8);
    UserInt(user_at::kMsgRead, 99);
    UserInt(user_at::kCpsUp, 1650);
    UserInt(user_at::kCpsDown, 1720);
    UserText(user_at::kLastDateOn, 44, "12-01-26");
    // One second short of an hour: 3599 / 60 is 59.98, and "@TIMELEFT@" shows 59, so minutes are
    // cut, not rounded.
    UserInt(user_at::kTimeLeft, 3599);
    UserByte(user_at::kProtocol, 2);
    UserText(user_at::kOnlineBaud, 6, "14400");
    UserText(user_at::kBaudStr, 41, "14400/ARQ/V42BIS");
    ConfigText(config_at::kBoardName, 30, "Vellomar BBS");  // 12 characters
    ConfigText(config_at::kSysopName, 30, "The Sysop");
    ConfigText(config_at::kBoardLocation, 50, "Harrogate");
    // Protocol names lie 31 bytes apart, so offset 62 is the entry selected by the 2 stored in
    // `kProtocol` above.
    ConfigText(config_at::kProtocols + 31 * 2, 30, "Zmodem");
    SetDropNode(7);
  }

  // Joining the pieces hides where the expander split the text, so the tests using this check
  // content only.
  std::string Live(const std::string& text) { return Joined(ExpandCodes(text, ExpandPass::kLive)); }
  // In this pass pause and hang-up codes stay in the text as written and a delay code goes without
  // waiting; see `PassDifferences`.
  std::string Capture(const std::string& text) { return Joined(ExpandCodes(text, ExpandPass::kCapture)); }
};

struct Case {
  std::string text;
  std::string want;
};

// One row for a value code, read from the records set up above. Names match in either case, and a
// code whose value is empty leaves no trace in the text. "NO " carries a blank so that it is as
// wide as "YES".
TEST_F(CodeExpanderTest, McIValues) {
  const Case cases[] = {
      {"@BAUDSTR@", "14400/ARQ/V42BIS"},
      {"@BOARDNAME@", "Vellomar BBS"},
      {"@CALLS@", "1234"},
      {"@COMPUTER@", "386DX"},
      {"@CONFNUM@", "4464"},
      {"@CPSDOWN@", "1720"},
      {"@CPSUP@", "1650"},
      {"@LEFT@", kEsc + "[1D"},
      {"@RIGHT@", kEsc + "[1C"},
      {"@REALNAME@", "Samuel Spade"},
      {"@LOCATION@", "Leeds"},
      {"@PHONE@", "555-1234"},
      {"@WHO1@", "NO "},
      {"@LASTDIR@", "0"},
      {"@SYSOP@", "The Sysop"},
      {"@LOCATED@", "Harrogate"},
      {"@USERNAME@", "Sam Spade"},
      {"@username@", "Sam Spade"},
      {"@NAME@", "Sam Spade"},
      {"@ONLINEBAUD@", "14400"},
      {"@NODE@", "7"},
      {"@NETNAME@", "Sammy"},
      {"@ENTER@", "\r\n"},
      {"@TIMELEFT@", "59"},
      {"@TIME@", "10:00:00"},
      {"@DATE@", "12-22-26"},
      {"@PROTOCOL@", "Zmodem"},
      {"@DLBYTES@", "1234567"},
      {"@RATIOTYPE@", "FILES&BYTES"},
      {"@RATIO@", "3"},
      {"@MSGLEFT@", "8"},
      {"@MSGREAD@", "99"},
      {"@LASTDATEON@", "12-01-26"},
      {"@SECURITY@", "110"},
      {"@UPBYTES@", "1000"},
      {"@DLFILES@", "-4"},
      {"@UPFILES@", "12"},
      {"@UP@", kEsc + "[1A"},
      {"@DOWN@", kEsc + "[1B"},
      {"@CONFNAME@", ""},
      {"@SENTBY@", ""},
      {"@BYTESAVAIL@", "0"},  // 3 x 1000 - 1234567 is below 0
  };
  for (const Case& c : cases) EXPECT_EQ(Live(c.text), c.want) << c.text;
}

// Cursor codes give their escape sequences even in "ASC" mode, unlike colour codes, which give no
// output there.
TEST_F(CodeExpanderTest, CursorCodesIgnoreTheGraphicsMode) {
  Drop().SetGraphics("ASC");
  EXPECT_EQ(Live("@LEFT@@RIGHT@@UP@@DOWN@"), kEsc + "[1D" + kEsc + "[1C" + kEsc + "[1A" + kEsc + "[1B");
}

TEST_F(CodeExpanderTest, ValuesThatDependOnTheRecord) {
  UserByte(user_at::kWhoFlag, 1);
  EXPECT_EQ(Live("@WHO1@"), "YES");
  UserByte(user_at::kProtocol, 0);
  EXPECT_EQ(Live("@PROTOCOL@"), "None");
  // The low 16 bits are read as a signed number, so 0xFFFF shows as -1.
  UserInt(user_at::kConference, 0xFFFF);
  EXPECT_EQ(Live("@CONFNUM@"), "-1");

  // The stored ratio stays 3 from `SetUp`; only the type changes. From type 4 on the number gives
  // way to "DISABLED", and type 5 has no name, so "@RATIOTYPE@" is empty there.
  const struct {
    uint8_t type;
    std::string ratio_type, ratio;
  } ratios[] = {{0, "NONE", "3"},     {2, "FILES", "3"},       {3, "BYTES", "3"},
                {4, "DISABLED", "DISABLED"}, {5, "", "DISABLED"}};
  for (const auto& r : ratios) {
    UserByte(user_at::kRatioType, r.type);
    EXPECT_EQ(Live("@RATIOTYPE@|@RATIO@"), r.ratio_type + "|" + r.ratio) << int(r.type);
  }
}

// With type 1 the result is ratio x uploaded - downloaded, rounded and held between 0 and the
// limit: 2 x 1000 - 500 = 1500 becomes 1000 under a limit of 1000. With type 4 it is limit - used,
// which may go below 0. In the last row -2147483648 - 1 wraps round to 2147483647.
TEST_F(CodeExpanderTest, BytesAvailable) {
  const struct {
    uint8_t ratio, type;
    double up, down;
    int32_t limit, used;
    std::string want;
  } cases[] = {
      {0, 1, 5000, 0, 100, 0, "0"},                  // nothing earned
      {2, 1, 1000, 500, 1000, 0, "1000"},            // 1500 earned, held at the limit
      {2, 1, 1000, 499.6, 5000, 0, "1500"},          // 1500.4 rounded
      {2, 1, 1000, 2500, 5000, 0, "0"},              // below 0
      {4, 4, 1000, 0, 100, 250, "-150"},             // disabled: limit - used
      {9, 4, 0, 0, -2147483647 - 1, 1, "2147483647"},  // 32-bit wrap
  };
  // All six fields are written for each row, so no value of the row before leaks into the sum.
  for (const auto& c : cases) {
    UserByte(user_at::kRatio, c.ratio);
    UserByte(user_at::kRatioType, c.type);
    UserReal(user_at::kUpBytes, c.up);
    UserReal(user_at::kDownBytes, c.down);
    UserInt(user_at::kByteLimit, c.limit);
    UserInt(user_at::kByteLimitUsed, c.used);
    EXPECT_EQ(Live("@BYTESAVAIL@"), c.want) << c.want;
  }
}

// The first character after "@X" is the background, the second the foreground, but the sequence
// names the foreground first: "@X1F" gives 1;37 for F, then 44 for 1. A character that is no digit
// of the table, or a missing one, selects the last row: 1;30 as foreground, 47 as background. No
// closing "@" is needed.
TEST_F(CodeExpanderTest, ColourCodes) {
  const Case cases[] = {
      {"@X0FWord@X07", kEsc + "[1;37;40mWord" + kEsc + "[0;37;40m"},
      {"@X07", kEsc + "[0;37;40m"},
      {"@X1F", kEsc + "[1;37;44m"},
      {"@X8E", kEsc + "[1;33;40;5m"},
      {"@x1f", kEsc + "[1;30;44m"},  // lower-case foreground: last row
      {"@Xc0", kEsc + "[0;30;41;5m"},  // lower-case background is read
      {"@XZ9", kEsc + "[1;34;47m"},
      {"@X1", kEsc + "[1;30;44m"},   // foreground missing
      {"@X", kEsc + "[1;30;47m"},
      {"@X07@X07", kEsc + "[0;37;40m" + kEsc + "[0;37;40m"},
  };
  for (const Case& c : cases) EXPECT_EQ(Live(c.text), c.want) << c.text;
}

// Runs all 256 pairs. The tables follow the PC colour order, where 1 is blue and 4 is red, while
// ANSI has 34 for blue and 31 for red. From 8 on the foreground turns bold and the background
// blinks. "@X4E" takes `bg[4]` and `fg[14]` and gives ESC "[1;33;41m".
TEST_F(CodeExpanderTest, ColourTableRows) {
  const char* fg[16] = {"[0;30", "[0;34", "[0;32", "[0;36", "[0;31", "[0;35", "[0;33", "[0;37",
                        "[1;30", "[1;34", "[1;32", "[1;36", "[1;31", "[1;35", "[1;33", "[1;37"};
  const char* bg[16] = {";40",   ";44",   ";42",   ";46",   ";41",   ";45",   ";43",   ";47",
                        ";40;5", ";44;5", ";42;5", ";46;5", ";41;5", ";45;5", ";43;5", ";47;5"};
  const std::string digits = "0123456789ABCDEF";
  for (int b = 0; b < 16; ++b) {
    for (int f = 0; f < 16; ++f) {
      std::string code = std::string("@X") + digits[b] + digits[f];
      EXPECT_EQ(Live(code), kEsc + fg[f] + bg[b] + "m") << code;
    }
  }
}

TEST_F(CodeExpanderTest, ColourCodesVanishWithoutAnsi) {
  for (const char* mode : {"ASC", "RIP", ""}) {
    Drop().SetGraphics(mode);
    EXPECT_EQ(Live("@X0FWord@X07"), "Word") << mode;
  }
  // Lower case turns the colours on again, so the mode is compared without regard to case.
  Drop().SetGraphics("ans");
  EXPECT_EQ(Live("@X07"), kEsc + "[0;37;40m");
}

// The counter goes to 1 here, not to 0 as with the paging codes. It is set to another value before
// each clear, so that the reset shows. Without ANSI a form feed stands in for the two sequences.
TEST_F(CodeExpanderTest, ClearScreenResetsTheLineCounter) {
  Door().LineCounter = 17;
  EXPECT_EQ(Live("@CLS@Hi"), kEsc + "[2J" + kEsc + "[HHi");  // cleared, then the cursor home
  EXPECT_EQ(Door().LineCounter, 1);
  Drop().SetGraphics("ASC");
  Door().LineCounter = 9;
  EXPECT_EQ(Live("@cls@"), "\x0C");
  EXPECT_EQ(Door().LineCounter, 1);
  EXPECT_EQ(Live("@CLS"), "@CLS");  // no closing "@": not the code
}

// A closing "@" is taken with its code. Without one, the next character stays if the current width
// is above 0 and is lost if it is 0. The width starts at 1 in each call, so the rows do not affect
// one another: "@PAUSEON b" keeps its blank although the row before ended with width 0.
TEST_F(CodeExpanderTest, TerminatorRule) {
  const Case cases[] = {
      {"@USERNAME@!", "Sam Spade!"},
      {"@USERNAME x", "Sam Spade x"},
      {"@USERNAMEx", "Sam Spadex"},     // a value: the next character stays
      {"[@SENTBYx]", "[]"},             // empty value, no "@": the next character is swallowed
      {"[@SENTBY@x]", "[x]"},
      {"@DELAYx", "x"},                 // width 5
      {"@HANGUPx", ""},                 // width 0 swallows
      {"a@PAUSEON b", "ab"},            // width left at 0 by the "a"
      {"@PAUSEON b", " b"},             // width still the start value 1
      {"@FOO@", "@FOO@"},
      {"x@FOO@y", "x@FOO@y"},
      {"mail@", "mail@"},
      {"@", "@"},
      {"@@NODE@", "@7"},
      {"@NODE@@", "7@"},
  };
  for (const Case& c : cases) EXPECT_EQ(Live(c.text), c.want) << c.text;
}

// ":A" pads on the right and ":B" on the left; both keep the first characters of a value that is
// too long. "Vellomar BBS" has 12 characters, so B14 puts two blanks before it and A5 leaves
// "Vello". With a colour code in between, the padding follows the colour sequence, not the value.
// An alignment that cannot be read stays in the text.
TEST_F(CodeExpanderTest, Alignment) {
  const Case cases[] = {
      {"@NODE@:B3@", "  7"},
      {"@NODE@:A3@", "7  "},
      {"@NODE:B3@", "  7"},
      {"@node@:a3@|", "7  |"},
      {"@BOARDNAME@:A5@|", "Vello|"},
      {"@BOARDNAME@:B5@|", "Vello|"},
      {"@BOARDNAME@:B14@", "  Vellomar BBS"},
      {"@NODE@:B 3@", "  7"},                 // leading blanks in the width
      {"#@NODE@:B1@#", "#7#"},
      {"@NODE@@X07:A3@", "7" + kEsc + "[0;37;40m  "},  // a colour code keeps the code before
      {"x:A3@", "x:A3@"},                     // no code before: plain text
      {"@NODE@ :A3@", "7 :A3@"},
      {"@NODE@:A123456", "7:A123456"},        // no "@" within five characters
      {"@NODE@:b1234567", "7:B1234567"},
      {"@NODE@:a12", "7:a12"},
      {"@NODE@:Axy@", "7:Axy@"},              // not a number: shown as written
      {"@NODE@:A3@:A5@", "7  :A5@"},          // an alignment is no code for the next
  };
  for (const Case& c : cases) EXPECT_EQ(Live(c.text), c.want) << c.text;
}

// Numbers count from 1, so "@MCI1@" is the first text. A number without a text gives an empty
// value with width 0, which then decides what happens to the next character.
TEST_F(CodeExpanderTest, CustomTexts) {
  CustomTexts() = {"first", "second"};
  EXPECT_EQ(Live("@MCI1@|@MCI2@"), "first|second");
  EXPECT_EQ(Live("@MCI1@:B7@"), "  first");
  EXPECT_EQ(Live("[@MCI3@]"), "[]");
  EXPECT_EQ(Live("x@MCI3:A3@|"), "x   |");  // no text, width 0: the ":" is left for the alignment
  EXPECT_EQ(Live("x@MCI3y"), "x");          // any other character is swallowed
  EXPECT_EQ(Live("@MCIx@|"), "|");          // "x" read as the digit 0
  // Empties the list so that these texts do not stay behind. The checks above are EXPECTs, which
  // go on after a failure, so this line is still reached.
  CustomTexts().clear();
}

TEST_F(CodeExpanderTest, PagingCodes) {
  Door().LineCounter = 9;
  EXPECT_EQ(Live("@PAUSEON@"), "");
  EXPECT_TRUE(Door().PagingOn);
  EXPECT_EQ(Door().LineCounter, 0);
  // Set again because "@PAUSEON@" has just zeroed it; otherwise the second reset could not be
  // seen.
  Door().LineCounter = 9;
  EXPECT_EQ(Live("@PAUSEOFF@"), "");
  EXPECT_FALSE(Door().PagingOn);
  EXPECT_EQ(Door().LineCounter, 0);
}

TEST_F(CodeExpanderTest, PassDifferences) {
  // The key must be waiting before the live pass, because the pause takes one from the buffer.
  PressEnter();
  EXPECT_EQ(Live("a@PAUSE@b"), "ab");
  EXPECT_FALSE(pc::KeyPressed());  // the pause prompt took the key
  EXPECT_EQ(Capture("a@PAUSE@b"), "a@PAUSE@b");
  EXPECT_EQ(Capture("a@pause"), "a@pause");
  EXPECT_EQ(Live("a@HANGUP@b"), "ab");
  EXPECT_EQ(Capture("a@HANGUP@b"), "a@HANGUP@b");
  PressEnter();
  // The literal is split because "\x01b" would be read as the single character 0x1B.
  EXPECT_EQ(Live("a\x01" "b"), "ab");
  EXPECT_FALSE(pc::KeyPressed());
  PressEnter();  // Ctrl-A pauses in the capture pass too
  EXPECT_EQ(Capture("a\x01" "b"), "ab");
  EXPECT_FALSE(pc::KeyPressed());

  // Time is read from the fixture's clock: the capture pass leaves it unchanged, the live pass
  // moves it on by exactly 100 milliseconds.
  uint64_t before = clock->Millis();
  EXPECT_EQ(Capture("@DELAY@x"), "x");
  EXPECT_EQ(clock->Millis(), before);
  EXPECT_EQ(Live("@DELAY@x"), "x");
  EXPECT_EQ(clock->Millis(), before + 100);
}

TEST_F(CodeExpanderTest, HangUpOnlyOnARemoteLineInTheLivePass) {
  RemoteFossilCaller();
  EXPECT_EQ(Capture("@HANGUP@"), "@HANGUP@");
  EXPECT_TRUE(dtr_changes.empty());
  EXPECT_EQ(Live("@HANGUP@"), "");
  // DTR is lowered and then raised again, once, in that order.
  EXPECT_EQ(dtr_changes, (std::vector<int>{0, 1}));

  dtr_changes.clear();
  // With a connect speed of 0 the code still vanishes from the text, but DTR is not touched. The
  // list was cleared first, as it keeps earlier changes.
  PutInt32(Config().b(), config_at::kConnectSpeed, 0);
  EXPECT_EQ(Live("@HANGUP@"), "");
  EXPECT_TRUE(dtr_changes.empty());
}

// The position goes straight to the output and not into the returned text, so it takes effect
// before that text is shown. The code names column, then row, the sequence row, then column:
// "10,5" becomes "[5;10H". This happens in both passes. The captured output grows, so each check
// repeats the earlier sequences.
TEST_F(CodeExpanderTest, GotoXyPositionsBeforeTheLine) {
  OpenCapture();
  EXPECT_EQ(Live("@GOTOXY:10,5@Name"), "Name");
  EXPECT_EQ(Captured(), kEsc + "[5;10H");
  EXPECT_EQ(Capture("@gotoxy:3,12@"), "");
  EXPECT_EQ(Captured(), kEsc + "[5;10H" + kEsc + "[12;3H");
  EXPECT_EQ(Live("@GOTOXY:ab,7@x"), "x");  // a part that is no number counts as 0
  EXPECT_EQ(Captured(), kEsc + "[5;10H" + kEsc + "[12;3H" + kEsc + "[7;0H");
}

// With this setting "@CONFNUM@" shows the conference's place in the access group's NFO file
// instead of its number. 0x170 is 368, whose low 8 bits are 112, the second entry, hence 2.
// Conference 3 is not listed and gives -1.
TEST_F(CodeExpanderTest, NumberedConferences) {
  Config().bytes[config_at::kConfNumByPosition] = 1;
  ConfigText(config_at::kNfoDir, 121, dir + "/NFO");
  UserText(user_at::kConfAccess, 3, "A1");
  testing_support::WriteFile(dir + "/NFO/A1.NFO", "CONFERENCE 4\r\nCONFERENCE 112\r\n");
  UserInt(user_at::kConference, 0x170);  // low 8 bits: 112
  EXPECT_EQ(Live("@CONFNUM@"), "2");
  UserInt(user_at::kConference, 3);
  EXPECT_EQ(Live("@CONFNUM@"), "-1");
}

// The "b" is character 255, so "@NODE@" is cut off before the codes are looked for and its value
// does not appear.
TEST_F(CodeExpanderTest, TextsAreCutTo255BeforeExpansion) {
  std::string text(254, 'a');
  text += "b@NODE@";
  EXPECT_EQ(Live(text), std::string(254, 'a') + "b");
}

// The three pieces: every item goes whole into a piece of at most 254 characters
// (253 before a colour sequence); the third takes the rest and is cut at 255.
TEST_F(CodeExpanderTest, PiecesSplitBetweenItems) {
  OutputPieces plain = ExpandCodes(std::string(255, 'a'), ExpandPass::kLive);
  EXPECT_EQ(plain.piece[0].size(), 254u);
  EXPECT_EQ(plain.piece[1], "a");
  EXPECT_EQ(plain.piece[2], "");

  // 63 codes of 4 characters make 252, which stays under the cut at 255. They expand to 630
  // characters: 25 sequences fill 250 of a piece, a 26th would not fit, and 13 are left for the
  // third.
  std::string colours;
  for (int i = 0; i < 63; ++i) colours += "@X07";
  const std::string seq = kEsc + "[0;37;40m";  // 10 characters
  OutputPieces c = ExpandCodes(colours, ExpandPass::kLive);
  std::string p25, p13;
  for (int i = 0; i < 25; ++i) p25 += seq;
  for (int i = 0; i < 13; ++i) p13 += seq;
  EXPECT_EQ(c.piece[0], p25);
  EXPECT_EQ(c.piece[1], p25);
  EXPECT_EQ(c.piece[2], p13);

  // 253 characters and a colour sequence: the sequence starts the next piece.
  OutputPieces edge = ExpandCodes(std::string(244, 'a') + "@X07", ExpandPass::kLive);
  EXPECT_EQ(edge.piece[0], std::string(244, 'a'));
  EXPECT_EQ(edge.piece[1], seq);
  // 243 + 10 = 253 still fits before the limit for colour sequences; with 244 the sequence has to
  // move on.
  OutputPieces fits = ExpandCodes(std::string(243, 'a') + "@X07", ExpandPass::kLive);
  EXPECT_EQ(fits.piece[0], std::string(243, 'a') + seq);

  // 21 codes of 12 characters make 252, again under the input cut. The "7" and its 249 blanks are
  // separate items: after 250 characters the next "7" still fits, but its blanks do not and open
  // the second piece.
  std::string wide;
  for (int i = 0; i < 21; ++i) wide += "@NODE@:A250@";  // 250 characters each
  OutputPieces w = ExpandCodes(wide, ExpandPass::kLive);
  EXPECT_EQ(w.piece[0], "7" + std::string(249, ' ') + "7");
  EXPECT_EQ(w.piece[1], std::string(249, ' ') + "7");
  EXPECT_EQ(w.piece[2].size(), 255u);

  OutputPieces cls = ExpandCodes("@NODE@:A252@@CLS@", ExpandPass::kLive);
  EXPECT_EQ(cls.piece[0], "7" + std::string(251, ' '));
  EXPECT_EQ(cls.piece[1], kEsc + "[2J" + kEsc + "[H");
  // The clear and the home are one item: never split between pieces.
  OutputPieces both = ExpandCodes("@NODE@:A248@@CLS@", ExpandPass::kLive);
  // The clear takes 4 characters and the home 3. After 248 the clear alone would fit, but 248 + 7
  // = 255 is over 254, so both move. After 247 the sum is exactly 254 and both stay.
  EXPECT_EQ(both.piece[0], "7" + std::string(247, ' '));
  EXPECT_EQ(both.piece[1], kEsc + "[2J" + kEsc + "[H");
  OutputPieces whole = ExpandCodes("@NODE@:A247@@CLS@", ExpandPass::kLive);
  EXPECT_EQ(whole.piece[0], "7" + std::string(246, ' ') + kEsc + "[2J" + kEsc + "[H");
  EXPECT_EQ(whole.piece[1], "");
}

// Texts made of code fragments, with and without marks: every piece stays within
// its length, whatever the input.
TEST_F(CodeExpanderTest, ArbitraryTextsStayWithinThePieces) {
  // Many entries are halves of codes, so that joining them at random gives whole, broken and
  // nested ones. The count of 20 must match the `% 20` in the loop below.
  const char* fragments[] = {"@", "X", "x", "0", "F", ":", "A", "b", "@NODE", "@BOARDNAME@", ":A250@",
                             ":B9@", "@CLS@", "@GOTOXY:", "1,", "@MCI", "@PAUSE", "\x01", " ", "@ENTER"};
  // A fixed seed gives the same texts in each run, so a failure can be repeated.
  uint32_t seed = 12345;
  // The state wraps at 32 bits; bits 16 to 30 are returned, a number from 0 to 32767.
  auto next = [&seed] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7FFF; };
  for (int round = 0; round < 2000; ++round) {
    // The length limit is drawn anew before each fragment, so a text is likelier to end the longer
    // it gets.
    std::string text;
    while (text.size() < next() % 300) text += fragments[next() % 20];
    LiteralMask mask;
    // Odd rounds give one mark per character, about a third of them set; even rounds pass an empty
    // mask.
    if (round % 2) {
      for (size_t i = 0; i < text.size(); ++i) mask.push_back(next() % 3 == 0);
    }
    // The keys are topped up for each pass, since the pass before may have used some. A text
    // cannot hold more pauses than characters, so its length is enough.
    for (ExpandPass pass : {ExpandPass::kLive, ExpandPass::kCapture}) {
      // A key for every pause code or Ctrl-A the text may hold.
      while (pc::Keyboard().buffer.size() < text.size()) PressEnter();
      OutputPieces p = ExpandCodes(text, pass, mask);
      ASSERT_LE(p.piece[0].size(), 254u) << text;
      ASSERT_LE(p.piece[1].size(), 254u) << text;
      ASSERT_LE(p.piece[2].size(), 255u) << text;
    }
  }
}

}  // namespace

}  // namespace vellomar
