// The line chat: what the caller receives, byte by byte, as the two sides type
// (colours, word wrap, the WORDWRAP.CFG replacements, Backspace and Enter), what
// the chat leaves behind (log lines, node status, chat times, paging), and input
// that must neither end the chat nor act through the code expander.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "door/door_session.h"
#include "door/record_bytes.h"
#include "platform/bios/keyboard.h"
#include "supervision/chat.h"
#include "supervision/chat_text.h"
#include "supervision/replacement_table.h"
#include "tests/supervision/waiting_door.h"

namespace vellomar {

namespace {

using testing_support::ReadFile;
using testing_support::ScreenRow;
using testing_support::WriteFile;
using waiting_door::Extended;
using waiting_door::kEnterKey;
using waiting_door::kEscKey;
using waiting_door::WaitingDoorTest;

const std::string kEsc = "\x1B";
// What the colour prefixes "@X1F" (the sysop's) and "@X07" (the caller's) send to
// an ANSI caller.
const std::string kSysop = kEsc + "[1;37;44m";
const std::string kCaller = kEsc + "[0;37;40m";
// A line end through the FOSSIL driver.
const std::string kNewLine = "\r\n";
constexpr uint8_t kF1 = 59, kAltV = 47, kAltX = 45;

// EraseBack of n: cursor back n, n blanks, cursor back n.
std::string Erase(size_t n) {
  const std::string back = kEsc + "[" + std::to_string(n) + "D";
  return back + std::string(n, ' ') + back;
}
// Characters typed one by one: each goes out after the typist's colour.
std::string Typed(const std::string& colour, const std::string& chars) {
  std::string out;
  for (char c : chars) out += colour + c;
  return out;
}
size_t Count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
  return n;
}

class LineChatTest : public WaitingDoorTest {
 protected:
  void SetUp() override {
    WaitingDoorTest::SetUp();
    RemoteCaller();
    PutText(Config().b(), 113, 60, dir);      // SystemDir: WORDWRAP.CFG
    PutText(Config().b(), 4643 + 61, 60, dir);  // text directory of language 1
    Door().Strings[9] = "@X1F is the sysop's colour";
    Door().Strings[10] = "@X07 is the caller's colour";
    Door().Strings[70] = "PAUSE-PROMPT";
    Door().Strings[71] = "MORE-PROMPT";
    Door().Strings[72] = "VIEW-ASK";
    Door().Strings[73] = "VIEW-SHOW";
    caller->from_pc.clear();
  }

  void Table(const std::string& contents) { WriteFile(dir + "/WORDWRAP.CFG", contents); }
  void SysopTypes(const std::string& chars) {
    for (char c : chars) pc::PushKey(static_cast<uint16_t>(0x1000 | static_cast<uint8_t>(c)));
  }

  // Runs the chat until the sysop's F1, which comes `end_after_ms` after the start
  // unless an F1 was pushed earlier (the virtual clock moves only while the chat
  // has nothing to do, so every key and byte given before is taken by then). An
  // Alt-X an hour later ends a chat that does not end. The exit code, -1 when the
  // chat returned.
  int Chat(int variant = 1, uint64_t end_after_ms = 60000) {
    const uint64_t start = clock->Millis();
    console->ScriptKey(start + end_after_ms, Extended(kF1));
    console->ScriptKey(start + 3600000, Extended(kAltX));
    return ExitCodeOf([variant] { LineChat(variant); });
  }
  std::string Sent() const { return caller->from_pc; }
  std::string Log() { return ReadFile(dir + "/LOG1.TXT"); }
};

TEST_F(LineChatTest, StartAndEndInTheirOrder) {
  struct Case {
    int variant;
    uint64_t length_ms;
    int32_t chat_time, longest;  // before
    int32_t want_chat_time, want_longest;
    std::string banner, end_time;
  } cases[] = {
      {1, 150000, 100, 50, 220, 120, "STAR", "10:02:30"},   // counted in whole minutes
      {2, 59000, 100, 50, 100, 50, "STA1", "10:00:59"},     // under a minute: nothing
      {0, 300000, 0, 600, 300, 600, "STAR", "10:05:00"},    // not the longest chat
      {7, 60000, 2147483600, 0, 2147483647, 60, "STAR", "10:01:00"},  // held at the top
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.variant);
    TearDown();
    SetUp();
    WriteFile(dir + "/CHATSTAR.PCB", "STAR\r\n");
    WriteFile(dir + "/CHATSTA1.PCB", "STA1\r\n");
    WriteFile(dir + "/CHATEND.PCB", "END\r\n");
    Caller().SetChatTime(c.chat_time);
    Caller().SetLongestChat(c.longest);
    Caller().SetLanguage(0);
    Drop().SetChatRequest(true);
    Door().PagingOn = false;
    EXPECT_EQ(Chat(c.variant, c.length_ms), -1);
    EXPECT_EQ(Sent(), c.banner + kNewLine + "END" + kNewLine);
    EXPECT_EQ(Log(), "10:00:00  Sysop started linechat.\r\n" + c.end_time + "  Sysop ended linechat.\r\n");
    const std::string node = ReadFile(dir + "/NODE.0");
    ASSERT_EQ(node.size(), 106u);
    EXPECT_EQ(node[71], 17);
    EXPECT_EQ(Caller().ChatTime(), c.want_chat_time);
    EXPECT_EQ(Caller().LongestChat(), c.want_longest);
    EXPECT_EQ(Caller().Language(), 1);
    EXPECT_FALSE(Drop().ChatRequest());
    EXPECT_TRUE(Door().PagingOn);
    EXPECT_FALSE(Door().InChat);
  }
}

// One caller's typing and the bytes the caller receives for it.
struct WireCase {
  const char* name;
  std::string table;  // WORDWRAP.CFG; empty: no file
  std::string typed;
  std::string want;
};

TEST_F(LineChatTest, WhatTheCallerReceives) {
  const std::string a78(78, 'a');
  const std::string hello = std::string(66, 'a') + " HELLO WORLD";  // 78 characters
  const std::string a70(70, 'a');
  const std::string a63(63, 'a');  // with " BE RIGHT BACK": 77 characters
  const WireCase cases[] = {
      {"plain text and Enter", "", "hi\rho", Typed(kCaller, "hi") + kNewLine + Typed(kCaller, "ho")},
      {"Backspace", "", "ab\b\bc\b\b\bd", Typed(kCaller, "ab") + Erase(1) + Erase(1) + Typed(kCaller, "c") +
                                              Erase(1) + Typed(kCaller, "d")},
      {"Backspace at column 1 and after Enter", "", "\bx\r\b\by",
       Typed(kCaller, "x") + kNewLine + Typed(kCaller, "y")},
      {"control codes dropped", "", "a\x01\x07\x09\x1B\x0C" "b", Typed(kCaller, "ab")},
      {"79th character without a blank", "", a78 + "b", Typed(kCaller, a78) + kNewLine + Typed(kCaller, "b")},
      {"the last word goes to the new line", "", hello + "!",
       Typed(kCaller, hello) + Erase(5) + kNewLine + "WORLD" + Typed(kCaller, "!")},
      {"a line that begins with a blank carries its word", "", " " + std::string(77, 'w') + "z",
       Typed(kCaller, " " + std::string(77, 'w')) + Erase(77) + kNewLine + std::string(77, 'w') +
           Typed(kCaller, "z")},
      {"a blank at column 79 stays, the next letter breaks", "", a78 + " b",
       Typed(kCaller, a78 + " ") + kNewLine + Typed(kCaller, "b")},
      {"a blank at column 80 breaks the line", "", a78 + "   z",
       Typed(kCaller, a78 + " ") + kNewLine + Typed(kCaller, "  z")},
      {"Enter and Backspace past column 78 do not break", "", a78 + "\b\bq\r",
       Typed(kCaller, a78) + Erase(1) + Erase(1) + Typed(kCaller, "q") + kNewLine},
      {"replacement", "TEH THE\r\n", "teh", Typed(kCaller, "teh") + Erase(3) + kCaller + "THE"},
      {"replacement in any letter case", "teh THE\r\n", "TeH", Typed(kCaller, "TeH") + Erase(3) + kCaller + "THE"},
      {"replacement inside a word", "TEH THE\r\n", "xteh", Typed(kCaller, "xteh") + Erase(3) + kCaller + "THE"},
      {"underscores are blanks", "BRB BE_RIGHT_BACK\r\n", "brb",
       Typed(kCaller, "brb") + Erase(3) + kCaller + "BE RIGHT BACK"},
      {"a replacement near the end of the line goes to a new line", "BRB BE_RIGHT_BACK\r\n", a70 + "brb",
       Typed(kCaller, a70 + "brb") + Erase(3) + kNewLine + kCaller + "BE RIGHT BACK"},
      {"replacements follow one another", "TEH THE\r\nTHE THE_END\r\n", "teh",
       Typed(kCaller, "teh") + Erase(3) + kCaller + "THE" + Erase(3) + kCaller + "THE END"},
      {"a replaced text is carried by the wrap", "BRB BE_RIGHT_BACK\r\n", a63 + " brb!?",
       Typed(kCaller, a63 + " brb") + Erase(3) + kCaller + "BE RIGHT BACK" + Typed(kCaller, "!") + Erase(5) +
           kNewLine + "BACK!" + Typed(kCaller, "?")},
      {"an entry of one word puts a blank in its place", "ZAP\r\n", "zap!",
       Typed(kCaller, "zap") + Erase(3) + kCaller + " " + Typed(kCaller, "!")},
      {"an entry longer than the line finds nothing", "LONGWORD X\r\n", "word",
       Typed(kCaller, "word")},
      {"after a Backspace the line is shorter than the entry", "AB X\r\n", "a\bb",
       Typed(kCaller, "a") + Erase(1) + Typed(kCaller, "b")},
  };
  for (const WireCase& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    if (!c.table.empty()) Table(c.table);
    caller->Put(c.typed);
    EXPECT_EQ(Chat(), -1);
    EXPECT_EQ(Sent(), c.want);
  }
}

TEST_F(LineChatTest, TheScreenAndTheLineKeepWhatWasTyped) {
  // Replaced and carried texts stand on the sysop's screen as on the caller's.
  Table("TEH THE\r\n");
  caller->Put(std::string(66, 'a') + " HELLO WORLD!" + " teh");
  EXPECT_EQ(Chat(), -1);
  EXPECT_EQ(ScreenRow(1), std::string(66, 'a') + " HELLO" + std::string(8, ' '));
  EXPECT_EQ(ScreenRow(2).substr(0, 11), "WORLD! THE ");
}

TEST_F(LineChatTest, EachSideInItsOwnColourAndNoKeyIsLost) {
  // A sysop's key and the caller's characters wait together: the sysop's comes
  // first, each in its own colour, and the caller's Esc is text that is dropped.
  SysopTypes("s");
  caller->Put("h\x1Bi");
  EXPECT_EQ(Chat(), -1);
  EXPECT_EQ(Sent(), kSysop + "s" + kCaller + "h" + kCaller + "i");
  EXPECT_EQ(Count(Log(), "Sysop ended linechat."), 1u);
}

TEST_F(LineChatTest, TheCallerCannotEndTheChat) {
  // Esc from the caller, alone or cut short at the start of a sequence, while the
  // sysop types: the chat goes on until the sysop's F1 (here a minute later).
  const std::string sent[] = {"\x1B", "\x1B[", "\x1B[A", "\x1B\x1B\x1B"};
  for (const std::string& s : sent) {
    SCOPED_TRACE(testing::PrintToString(s));
    TearDown();
    SetUp();
    SysopTypes("ab");
    caller->Put(s + "z");
    EXPECT_EQ(Chat(), -1);
    EXPECT_EQ(Now(), "10:01:00") << "ended by the sysop's F1";
    const std::string shown = s.size() > 1 && s[1] == '[' ? s.substr(1) : "";
    EXPECT_NE(Sent().find(Typed(kCaller, shown + "z")), std::string::npos);
    EXPECT_NE(Sent().find(kSysop + "a"), std::string::npos);
    EXPECT_NE(Sent().find(kSysop + "b"), std::string::npos);
  }
  // The sysop's Esc ends it at once.
  TearDown();
  SetUp();
  pc::PushKey(kEscKey);
  EXPECT_EQ(Chat(), -1);
  EXPECT_EQ(Now(), "10:00:00");
}

TEST_F(LineChatTest, TypedCodesDoNotAct) {
  // Codes the caller types, printed again when the wrap carries them or when a
  // replacement puts them in: shown as typed; no hang-up, no pause, no cleared or
  // moved screen, no file read, and the chat goes on.
  const std::vector<std::string> codes = {"@HANGUP@", "@CLS@",      "@PAUSE@",   "@GOTOXY:1,1@",
                                          "@CONFNAME@", "@X1Fblue", "@PAUSEON@", "x@X4E"};
  for (const std::string& code : codes) {
    SCOPED_TRACE(code);
    TearDown();
    SetUp();
    const std::string line = std::string(77 - code.size(), 'a') + " " + code;  // 78 characters
    caller->Put(line + "!");
    EXPECT_EQ(Chat(), -1);
    EXPECT_EQ(Sent(), Typed(kCaller, line) + Erase(code.size()) + kNewLine + code + Typed(kCaller, "!"));
    EXPECT_EQ(caller->dtr_drops, 0);
    EXPECT_EQ(ScreenRow(2).substr(0, code.size() + 1), code + "!");
    EXPECT_EQ(Count(Log(), "Sysop started linechat."), 1u);
  }
  // The same codes put in by replacements, and a Ctrl-A (the pause) among them.
  TearDown();
  SetUp();
  Table("HU @HANGUP@\r\nCL @CLS@\r\nPA A\x01Z\r\nGO @GOTOXY:5,5@\r\nCO @X4E@CONFNAME@\r\n");
  caller->Put("hu cl pa go co");
  EXPECT_EQ(Chat(), -1);
  const std::string want = Typed(kCaller, "hu") + Erase(2) + kCaller + "@HANGUP@" + Typed(kCaller, " cl") + Erase(2) +
                           kCaller + "@CLS@" + Typed(kCaller, " pa") + Erase(2) + kCaller + "A Z" +
                           Typed(kCaller, " go") + Erase(2) + kCaller + "@GOTOXY:5,5@" + Typed(kCaller, " co") +
                           Erase(2) + kCaller + "@X4E@CONFNAME@";
  EXPECT_EQ(Sent(), want);
  EXPECT_EQ(caller->dtr_drops, 0);
  EXPECT_EQ(ScreenRow(1).substr(0, 46), "@HANGUP@ @CLS@ A Z @GOTOXY:5,5@ @X4E@CONFNAME@");
}

TEST_F(LineChatTest, PrintTypedKeepsThePrefixActing) {
  // The prefix's codes act; typed colour codes, also one that the prefix's "@"
  // would begin, do not.
  const struct {
    std::string prefix, typed, want;
  } cases[] = {
      {"@X1F", "hi", kSysop + "hi"},
      {"@X1F", "@X07", kSysop + "@X07"},
      {"@X1F", "@@xx@X", kSysop + "@@xx@X"},
      {"@", "X07", "@X07"},
      {"", "@x1f@", "@x1f@"},
      {"@X1F", "", kSysop},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.prefix + "|" + c.typed);
    caller->from_pc.clear();
    PrintTyped(c.prefix, c.typed);
    EXPECT_EQ(Sent(), c.want);
  }
}

TEST_F(LineChatTest, BlankOrEmptyEntriesEraseNothing) {
  const std::string cases[] = {"", "\r\n", "   \r\n", "TEH THE\r\n\r\n", "\r\nTEH THE", "\x1A", "_\r\n"};
  for (const std::string& table : cases) {
    SCOPED_TRACE(testing::PrintToString(table));
    TearDown();
    SetUp();
    Table(table);
    caller->Put("a  b");
    EXPECT_EQ(Chat(), -1);
    // "_" is a blank the sysop wrote: each blank is put back as a blank.
    const std::string want = table == "_\r\n" ? Typed(kCaller, "a ") + Erase(1) + kCaller + " " + kCaller + " " +
                                                    Erase(1) + kCaller + " " + Typed(kCaller, "b")
                                              : Typed(kCaller, "a  b");
    EXPECT_EQ(Sent(), want);
  }
}

TEST_F(LineChatTest, OnlyTheFirst25LinesOfTheTableCount) {
  std::string table;
  for (int k = 1; k <= 100; ++k) table += "ZK" + std::to_string(k) + "Z R" + std::to_string(k) + "\r\n";
  Table(table);
  caller->Put("zk1z zk25z zk26z zk100z");
  EXPECT_EQ(Chat(), -1);
  EXPECT_EQ(ScreenRow(1).substr(0, 23), "R1 R25 zk26z zk100z    ");
}

TEST_F(LineChatTest, ReadingTheTable) {
  const struct {
    std::string line;
    bool entry;
    std::string find, replace;
  } cases[] = {
      {"TEH THE", true, "TEH", "THE"},
      {"brb be_right_back and more", true, "BRB", "be right back"},
      {"   teh    the", true, "TEH", "the"},
      {"ZAP", true, "ZAP", " "},
      {"_ x", true, " ", "x"},
      {"", false, "", ""},
      {"      ", false, "", ""},
      {std::string(45, ' ') + "LATE WORD", false, "", ""},
      {std::string(40, 'q') + " ABCDEFG", true, std::string(40, 'Q'), "ABCD"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    Replacement r;
    EXPECT_EQ(ParseReplacement(c.line, &r), c.entry);
    if (c.entry) {
      EXPECT_EQ(r.find, c.find);
      EXPECT_EQ(r.replace, c.replace);
    }
  }
}

TEST_F(LineChatTest, AGarbageTableNeitherHangsNorCrashes) {
  std::string garbage;
  uint32_t x = 12345;
  for (int i = 0; i < 20000; ++i) {
    x = x * 1103515245u + 12345u;
    char c = static_cast<char>(x >> 24);
    if (c == 26) c = 'Z';  // Ctrl-Z would end the file at once
    garbage += c;
  }
  Table(garbage);
  std::string typed;
  for (int i = 0; i < 3000; ++i) typed += static_cast<char>(32 + (i * 7) % 95);
  caller->Put(typed);
  EXPECT_EQ(Chat(), -1);
  EXPECT_EQ(caller->dtr_drops, 0);
  EXPECT_EQ(Count(Log(), "Sysop ended linechat."), 1u);
  // Whatever the table put in went out raw: no control character but the chat's own
  // cursor and colour sequences and line ends.
  for (char c : Sent()) {
    if (static_cast<uint8_t>(c) < 32) {
      EXPECT_TRUE(c == 27 || c == '\r' || c == '\n') << static_cast<int>(c);
    }
  }
}

TEST_F(LineChatTest, FloodsStayInsideTheLine) {
  // 10,000 characters without a blank: a new line after every 78.
  caller->Put(std::string(10000, 'k'));
  EXPECT_EQ(Chat(), -1);
  EXPECT_EQ(Count(Sent(), kNewLine), 128u);
  EXPECT_EQ(Count(Sent(), kCaller + "k"), 10000u);

  // 10,000 blanks: a new line after every 79 (a blank at column 80 breaks it),
  // then Backspace erases the 46 blanks of the last line and no more.
  TearDown();
  SetUp();
  caller->Put(std::string(10000, ' ') + std::string(500, '\b'));
  EXPECT_EQ(Chat(), -1);
  const std::string sent = Sent();
  EXPECT_EQ(Count(sent, kNewLine), 126u);
  const size_t last_line = sent.rfind(kNewLine) + kNewLine.size();
  EXPECT_EQ(sent.substr(last_line), Typed(kCaller, std::string(46, ' ')) + [] {
    std::string erased;
    for (int i = 0; i < 46; ++i) erased += Erase(1);
    return erased;
  }());

  // A flood of Backspace on an empty line sends nothing.
  TearDown();
  SetUp();
  caller->Put(std::string(5000, '\b') + "x");
  EXPECT_EQ(Chat(), -1);
  EXPECT_EQ(Sent(), Typed(kCaller, "x"));
}

TEST_F(LineChatTest, NoMorePromptAfterTheLocalFileViewer) {
  // Alt-V in the chat: the viewer asks for a file (Enter: none) and pauses for a
  // key (the caller's "x"); 30 lines of the caller then run without a page pause.
  pc::PushKey(Extended(kAltV));
  pc::PushKey(kEnterKey);
  caller->Put("x" + std::string(30, '\r'));
  EXPECT_EQ(Chat(), -1);
  const std::string sent = Sent();
  EXPECT_EQ(sent.find("MORE-PROMPT"), std::string::npos);
  EXPECT_NE(sent.find("PAUSE-PROMPT"), std::string::npos);
  const size_t after_viewer = sent.rfind(Erase(78)) + Erase(78).size();
  EXPECT_EQ(sent.substr(after_viewer), [] {
    std::string lines;
    for (int i = 0; i < 30; ++i) lines += kNewLine;
    return lines;
  }());
  EXPECT_TRUE(Door().PagingOn);
}

// While the chat runs nothing shown in it pauses for a page: a long file shown
// with Alt-V, and an event's file that switches paging on (@PAUSEON@), run
// through; nobody is left to answer a more prompt, and the chat goes on.
TEST_F(LineChatTest, FilesShownInTheChatDoNotPage) {
  std::string text = "@PAUSEON@";
  for (int i = 1; i <= 60; ++i) text += "Line " + std::to_string(i) + "\r\n";
  WriteFile(dir + "/LONG.ANS", text);
  struct Case {
    const char* name;
    bool by_event;
  } cases[] = {{"Alt-V", false}, {"a TYPE event", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    WriteFile(dir + "/LONG.ANS", text);
    if (c.by_event) {
      WriteFile(dir + "/EVENTS.1", "10:01 TYPE LONG.ANS\r\n10:30 CDSTOP\r\n");
      Door().NextEvent = EventSlot{"10:01", 0x26, "LONG.ANS"};
    } else {
      pc::PushKey(Extended(kAltV));
      SysopTypes(dir + "/LONG.ANS");
      pc::PushKey(kEnterKey);
    }
    // The viewer's own pause takes the caller's "x"; then a line of the caller.
    caller->Put(c.by_event ? "" : "x");
    console->ScriptKey(clock->Millis() + 90000, 0x1E61);
    EXPECT_EQ(Chat(1, 120000), -1);
    const std::string sent = Sent();
    EXPECT_EQ(sent.find("MORE-PROMPT"), std::string::npos);
    EXPECT_NE(sent.find("Line 60"), std::string::npos);
    EXPECT_NE(sent.find(kSysop + "a"), std::string::npos) << "the chat did not go on";
    EXPECT_EQ(Now(), "10:02:00");
  }
}

// A BEEP event that comes due while the sysop types a file name for Alt-V in the
// chat, the caller having typed ahead: every one of its tones sounds (counted at
// the speaker), however long it runs, since no key comes while it sounds.
TEST_F(LineChatTest, ABeepDueInTheViewersPromptSoundsWhole) {
  WriteFile(dir + "/EVENTS.1", "10:01 BEEP 300\r\n10:30 CDSTOP\r\n");
  Door().NextEvent = EventSlot{"10:01", 0x08, "300"};
  WriteFile(dir + "/NEWS.PCB", "NEWS\r\n");
  caller->Put("abcdef");
  const uint64_t start = clock->Millis();
  console->ScriptKey(start + 50000, Extended(kAltV));
  const std::string name = dir + "/NEWS";
  for (size_t i = 0; i < name.size(); ++i)
    console->ScriptKey(start + 55000 + 1000 * i, static_cast<uint16_t>(static_cast<uint8_t>(name[i])));
  console->ScriptKey(start + 55000 + 1000 * name.size(), kEnterKey);
  // The viewer's pause ends at an F1 (it only ends the pause), the chat at the next.
  const uint64_t pause_ends = 55000 + 1000 * name.size() + 120000;
  console->ScriptKey(start + pause_ends, Extended(kF1));
  const uint32_t tones_before = pc::Video().tones;
  EXPECT_EQ(Chat(1, pause_ends + 10000), -1) << Sent() << " at " << Now();
  EXPECT_EQ(pc::Video().tones - tones_before, 300u);
  EXPECT_NE(Sent().find("NEWS"), std::string::npos);
}

TEST_F(LineChatTest, ASequenceCutShortAtAPauseInsideTheChat) {
  // The viewer's pause reads the caller's Esc with GetKey, which takes "[" and the
  // next byte as the rest of the sequence; the chat goes on with what follows.
  pc::PushKey(Extended(kAltV));
  pc::PushKey(kEnterKey);
  caller->Put("\x1B[ok");
  EXPECT_EQ(Chat(), -1);
  EXPECT_EQ(Now(), "10:01:00");
  const std::string sent = Sent();
  EXPECT_EQ(sent.substr(sent.rfind(Erase(78))), Erase(78) + kCaller + "k");
}

TEST_F(LineChatTest, NoChatInsideTheChat) {
  // At the viewer's pause inside the chat, the sysop presses F1: it only ends the
  // pause. The chat goes on with the sysop's "q" and ends with the next F1.
  pc::PushKey(Extended(kAltV));
  pc::PushKey(kEnterKey);
  pc::PushKey(Extended(kF1));
  SysopTypes("q");
  pc::PushKey(Extended(kF1));
  EXPECT_EQ(Chat(), -1);
  EXPECT_EQ(Now(), "10:00:00") << "ended by the pushed F1, not the later one";
  EXPECT_EQ(Count(Log(), "Sysop started linechat."), 1u);
  EXPECT_EQ(Count(Log(), "Sysop ended linechat."), 1u);
  const std::string sent = Sent();
  EXPECT_EQ(sent.substr(sent.size() - kSysop.size() - 1), kSysop + "q");
  EXPECT_FALSE(Door().InChat);
}

TEST_F(LineChatTest, TheSysopsKeysRunTheTimeCheck) {
  // The caller's time ends at 10:05; the sysop's key at 10:06 ends the call.
  Door().TimeAllowance = 300;
  console->ScriptKey(clock->Millis() + 360000, 0x1E61);
  EXPECT_EQ(Chat(1, 600000), 0);
  EXPECT_TRUE(Noticed("\xFE Usertime expired"));
  EXPECT_EQ(Now().substr(0, 5), "10:06");
}

TEST_F(LineChatTest, LostCarrierEndsTheCallInTheMiddleOfTheChat) {
  // The caller types, then the line drops while the chat waits.
  caller->Put("bye");
  keys->OnLook(4, [this](pc::KeyboardState*) { caller->carrier = false; });
  EXPECT_EQ(Chat(), 0);
  EXPECT_TRUE(Noticed("\xFE Lost carrier"));
  EXPECT_EQ(Sent().substr(0, 3 * (kCaller.size() + 1)), Typed(kCaller, "bye"));
  EXPECT_EQ(Count(Log(), "Sysop ended linechat."), 0u);
  EXPECT_FALSE(Door().InChat);
}

TEST_F(LineChatTest, ALocalLogonReadsNoCallerBytes) {
  Drop().SetLocalOnly(true);
  caller->Put("zzz");
  SysopTypes("ok");
  pc::PushKey(Extended(kF1));
  EXPECT_EQ(Chat(), -1);
  EXPECT_EQ(ScreenRow(1).substr(0, 3), "ok ");
  EXPECT_EQ(Sent(), "");
}

}  // namespace

}  // namespace vellomar
