// The BBS's prepared screens: which file variant is chosen, how a file goes out in
// pieces and lines, and how the more prompt and the sysop's display switch stop it.
#include "output/file_display.h"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "door/door_session.h"
#include "door/text_directory.h"
#include "tests/output/output_fixture.h"

namespace vellomar {

namespace {

using namespace output_testing;
using testing_support::WriteFile;

const std::string kEsc = "\x1B";
// What an ANSI caller receives when a prompt's line is erased: back 78 columns, 78 blanks over the
// text, back 78 again.
const std::string kErase78 = kEsc + "[78D" + std::string(78, ' ') + kEsc + "[78D";

// Makes C: the test directory and gives the caller's record an access group, a name for @USERNAME@
// and a page of 24 lines.
class FileDisplayTest : public OutputTest {
 protected:
  void SetUp() override {
    OutputTest::SetUp();
    setenv("DOOR_DRIVE_C", dir.c_str(), 1);
    // A1 takes the place of ALL at the end of a file name, so C:\TEXT\MENUALL can lead to MENUA1.
    UserText(user_at::kConfAccess, 3, "A1");
    UserText(user_at::kHandle, 30, "Sam Spade");
    UserByte(user_at::kPageLength, 24);
  }
  void TearDown() override {
    // The environment belongs to the whole process, so without this a later test would find a C:
    // drive in this test's directory.
    unsetenv("DOOR_DRIVE_C");
    OutputTest::TearDown();
  }
  // A file in the text directory C:\TEXT.
  void TextFile(const std::string& name, const std::string& bytes) { WriteFile(dir + "/TEXT/" + name, bytes); }
};

struct ResolveCase {
  const char* name;
  std::vector<std::string> files;
  std::string graphics;
  std::string passed;
  std::string shown;      // DisplayFile's choice
  std::string shown_raw;  // DisplayFileRaw's choice
};

// A name gets .PCB if that file exists, else the graphics mode as its extension, without a check
// that such a file is there. With MENUALL.PCB and MENUA1.ASC on disk an ANS caller is given
// MENUA1.ANS by DisplayFile, which prefers the group's name, while the raw choice is MENUALL.PCB.
// A dot makes an extension if it comes after the last directory separator.
TEST_F(FileDisplayTest, TheVariantThatSuitsTheCaller) {
  const ResolveCase cases[] = {
      {"colour-code file first", {"NEWS.PCB", "NEWS.ANS"}, "ANS", "C:\\TEXT\\NEWS", "C:\\TEXT\\NEWS.PCB",
       "C:\\TEXT\\NEWS.PCB"},
      {"graphics mode whether or not it exists", {"NEWS.ASC"}, "ANS", "C:\\TEXT\\NEWS", "C:\\TEXT\\NEWS.ANS",
       "C:\\TEXT\\NEWS.ANS"},
      {"plain caller", {"NEWS.ANS", "NEWS.ASC"}, "ASC", "C:\\TEXT\\NEWS", "C:\\TEXT\\NEWS.ASC",
       "C:\\TEXT\\NEWS.ASC"},
      {"group file and common file", {"MENUALL.PCB", "MENUA1.ASC"}, "ANS", "C:\\TEXT\\MENUALL",
       "C:\\TEXT\\MENUA1.ANS", "C:\\TEXT\\MENUALL.PCB"},
      {"only the common file", {"MENUALL.ANS"}, "ANS", "C:\\TEXT\\MENUALL", "C:\\TEXT\\MENUALL.ANS",
       "C:\\TEXT\\MENUALL.ANS"},
      {"only the group file", {"MENUA1.PCB"}, "ANS", "C:\\TEXT\\MENUALL", "C:\\TEXT\\MENUA1.PCB",
       "C:\\TEXT\\MENUA1.PCB"},
      {"ALL in any letter case", {"menua1.pcb"}, "ANS", "C:\\TEXT\\menuall", "C:\\TEXT\\menuA1.PCB",
       "C:\\TEXT\\menuA1.PCB"},
      {"an extension is kept", {"NEWS.PCB"}, "ANS", "C:\\TEXT\\NEWS.TXT", "C:\\TEXT\\NEWS.TXT",
       "C:\\TEXT\\NEWS.TXT"},
      {"a dot in a directory is no extension", {}, "ASC", "C:\\TEXT.D\\NEWS", "C:\\TEXT.D\\NEWS.ASC",
       "C:\\TEXT.D\\NEWS.ASC"},
      {"a dot in a host directory is no extension", {}, "ASC", "/srv/bbs/v1.0/NEWS", "/srv/bbs/v1.0/NEWS.ASC",
       "/srv/bbs/v1.0/NEWS.ASC"},
      {"a host name keeps its extension", {}, "ASC", "/srv/bbs/v10/NEWS.TXT", "/srv/bbs/v10/NEWS.TXT",
       "/srv/bbs/v10/NEWS.TXT"},
      {"a dot before the last / of a DOS path", {}, "ASC", "C:\\TEXT\\V1.0/NEWS", "C:\\TEXT\\V1.0/NEWS.ASC",
       "C:\\TEXT\\V1.0/NEWS.ASC"},
      {"short names", {}, "ANS", "AL", "AL.ANS", "AL.ANS"},
      {"empty name", {}, "ANS", "", ".ANS", ".ANS"},
  };
  for (const ResolveCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A file of the case before would change the choice: a NEWS.PCB left over would win over the
    // NEWS.ANS that the second case expects.
    std::filesystem::remove_all(dir + "/TEXT");
    for (const std::string& f : c.files) TextFile(f, "x");
    Drop().SetGraphics(c.graphics);
    EXPECT_EQ(ResolveDisplayName(c.passed, false), c.shown);
    EXPECT_EQ(ResolveDisplayName(c.passed, true), c.shown_raw);
  }
}

// A host directory with a dot in its name: the colour-code file in it is found.
TEST_F(FileDisplayTest, AHostDirectoryWithADot) {
  WriteFile(dir + "/v1.0/NEWS.PCB", "x");
  Drop().SetGraphics("ANS");
  EXPECT_EQ(ResolveDisplayName(dir + "/v1.0/NEWS", false), dir + "/v1.0/NEWS.PCB");
  EXPECT_EQ(ResolveDisplayName(dir + "/v1.0/NEWS", true), dir + "/v1.0/NEWS.PCB");
}

TEST_F(FileDisplayTest, AMissingVariantShowsNothing) {
  RemoteFossilCaller();
  // The caller is ANS, so the name resolves to NEWS.ANS, which does not exist; the NEWS.ASC is not
  // used in its place.
  TextFile("NEWS.ASC", "plain\r\n");
  EXPECT_FALSE(DisplayFile("C:\\TEXT\\NEWS"));
  EXPECT_FALSE(DisplayFileRaw("C:\\TEXT\\NEWS"));
  EXPECT_EQ(sent, "");
}

TEST_F(FileDisplayTest, LinesGoOutWithCodesExpanded) {
  RemoteFossilCaller();
  TextFile("NEWS.PCB", "Hi @USERNAME@\r\n@X1Fbye\r\n");
  // A count other than 1 shows that it starts again: going on from here, two line ends would give
  // 7.
  Door().LineCounter = 5;
  EXPECT_TRUE(DisplayFile("C:\\TEXT\\NEWS"));
  EXPECT_EQ(sent, "Hi Sam Spade\r\n" + kEsc + "[1;37;44mbye\r\n");
  EXPECT_EQ(testing_support::ScreenRow(1).substr(0, 12), "Hi Sam Spade");
  // Two line ends counted; the empty last line adds none. Paging was off: the count
  // starts again.
  EXPECT_TRUE(Door().PagingOn);
  EXPECT_EQ(Door().LineCounter, 1);
}

TEST_F(FileDisplayTest, ThePageCountGoesOnWhenPagingWasOn) {
  TextFile("NEWS.PCB", "a\r\nb\r\nc");
  Door().PagingOn = true;
  Door().LineCounter = 3;
  EXPECT_TRUE(DisplayFile("C:\\TEXT\\NEWS"));
  // 3 plus the two line ends is 5; the c at the end has no line end and adds nothing.
  EXPECT_EQ(Door().LineCounter, 5);
}

struct ContentCase {
  const char* name;
  std::string bytes;
  std::string sent;
};

// DisplayFile ends a line at the carriage return and sends CR LF for it, so two letters with a
// carriage return after each arrive as two full lines. Ctrl-Z ends the file even in the middle of
// a line. An empty first line adds no line end of its own, so two line ends at the start go out as
// one.
TEST_F(FileDisplayTest, LineEndsAndTheEndOfTheFile) {
  const ContentCase cases[] = {
      {"line feeds alone are dropped", "a\nb\nc\n", "abc"},
      {"no line end at the end", "one\r\ntwo", "one\r\ntwo"},
      {"Ctrl-Z ends the file", "one\r\n\x1Atwo\r\n", "one\r\n"},
      {"Ctrl-Z in a line", "on\x1A" "e\r\ntwo", "on"},
      {"an empty first line is read with the next", "\r\n\r\nx", "\r\nx"},
      {"empty lines", "a\r\n\r\nx", "a\r\n\r\nx"},
      {"a lone carriage return", "\r", ""},
      {"carriage returns alone", "a\rb\r", "a\r\nb\r\n"},
      {"empty file", "", ""},
  };
  for (const ContentCase& c : cases) {
    SCOPED_TRACE(c.name);
    RemoteFossilCaller();
    sent.clear();
    TextFile("NEWS.PCB", c.bytes);
    EXPECT_TRUE(DisplayFile("C:\\TEXT\\NEWS"));
    EXPECT_EQ(sent, c.sent);
  }
}

// Each piece's capture copy is cut to 79 characters, so the capture file shows where
// every piece began.
TEST_F(FileDisplayTest, ALongLineGoesOutInPiecesOf255) {
  RemoteFossilCaller();
  OpenCapture();
  std::string line;
  // The 600 letters make pieces of 255, 255 and 90. The alphabet repeats every 26, so the pieces
  // start with different letters, a, v and q, and a wrong cut would show in the capture file.
  for (int i = 0; i < 600; ++i) line += static_cast<char>('a' + i % 26);
  TextFile("LONG.PCB", line + "\r\n");
  EXPECT_TRUE(DisplayFile("C:\\TEXT\\LONG"));
  EXPECT_EQ(sent, line + "\r\n");
  EXPECT_EQ(Captured(), line.substr(0, 79) + line.substr(255, 79) + line.substr(510, 79) + "\r\n");
}

TEST_F(FileDisplayTest, EveryEscStartsAPiece) {
  RemoteFossilCaller();
  OpenCapture();
  const std::string a(100, 'a'), b(100, 'b');
  TextFile("ESC.ANS", a + kEsc + "[0m" + b + "\r\n");
  Drop().SetGraphics("ANS");
  EXPECT_TRUE(DisplayFile("C:\\TEXT\\ESC"));
  EXPECT_EQ(sent, a + kEsc + "[0m" + b + "\r\n");
  // The line has 204 characters and would fit one piece, whose capture copy would be 79 times a.
  // The cut before the ESC makes a second piece, where the 4 characters of the sequence and 75 of
  // the b fill the 79.
  EXPECT_EQ(Captured(), a.substr(0, 79) + kEsc + "[0m" + b.substr(0, 75) + "\r\n");
}

TEST_F(FileDisplayTest, AHugeBinaryFileWithoutLineEndsEnds) {
  RemoteFossilCaller();
  std::string bytes;
  // The fixed seed gives the same bytes on every run. Zero and ESC bytes stay in, so the display
  // must neither stop at a zero byte nor lose a character where an ESC starts a piece.
  uint32_t seed = 7;
  while (bytes.size() < 200000) {
    seed = seed * 1103515245u + 12345u;
    const char c = static_cast<char>((seed >> 16) & 0xFF);
    // Left out: codes ("@", ":"), the pause character, line ends and Ctrl-Z.
    if (c == '@' || c == ':' || c == 1 || c == '\r' || c == '\n' || c == 26) continue;
    bytes += c;
  }
  TextFile("BIN.PCB", bytes);
  EXPECT_TRUE(DisplayFile("C:\\TEXT\\BIN"));
  EXPECT_EQ(sent, bytes);
}

TEST_F(FileDisplayTest, DisplayAbortShowsNothing) {
  RemoteFossilCaller();
  TextFile("NEWS.PCB", "one\r\ntwo\r\n");
  Door().DisplayAbortOn = true;
  // True although nothing is sent: the file is there and the switch keeps it from being shown. A
  // missing file gives false.
  EXPECT_TRUE(DisplayFile("C:\\TEXT\\NEWS"));
  EXPECT_TRUE(DisplayFileRaw("C:\\TEXT\\NEWS"));
  EXPECT_EQ(sent, "");
  EXPECT_TRUE(Door().PagingOn);
}

TEST_F(FileDisplayTest, PagingIsOnAfterEveryDisplay) {
  Door().LineCounter = 7;
  EXPECT_FALSE(DisplayFile("C:\\TEXT\\NONE"));
  EXPECT_TRUE(Door().PagingOn);
  EXPECT_EQ(Door().LineCounter, 1);
  // The display before left paging on, so it is switched off again for the raw one, which turns it
  // on too but leaves the count at 7.
  Door().PagingOn = false;
  Door().LineCounter = 7;
  EXPECT_FALSE(DisplayFileRaw("C:\\TEXT\\NONE"));
  EXPECT_TRUE(Door().PagingOn);
  EXPECT_EQ(Door().LineCounter, 7);
}

// A page of three lines: every second line end brings the more prompt.
TEST_F(FileDisplayTest, StopAndNonStopAtTheMorePrompt) {
  Door().Strings[71] = "More?";
  UserByte(user_at::kPageLength, 3);
  TextFile("TEN.PCB", "1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n");
  // Both answers are typed ahead: the first display reads n and Enter, the second Ns and Enter.
  // The count starts at 1, two line ends bring it to the page length of 3, and the prompt sets it
  // back to 1.
  TypingFossilCaller("n\rNs\r");
  Door().PagingOn = true;

  EXPECT_TRUE(DisplayFile("C:\\TEXT\\TEN"));
  EXPECT_EQ(sent, "1\r\n2\r\nMore? n" + kErase78);
  EXPECT_FALSE(Door().OutputStopped);

  sent.clear();
  EXPECT_TRUE(DisplayFile("C:\\TEXT\\TEN"));
  EXPECT_EQ(sent, "1\r\n2\r\nMore? Ns" + kErase78 + "3\r\n4\r\n5\r\n6\r\n");
  EXPECT_TRUE(Door().PagingOn);
  EXPECT_EQ(unread(), "");
}

TEST_F(FileDisplayTest, AnEarlierStopDoesNotBlankTheNextDisplay) {
  RemoteFossilCaller();
  TextFile("NEWS.PCB", "one\r\ntwo");
  Door().OutputStopped = true;  // answered at a more prompt outside any display
  EXPECT_TRUE(DisplayFile("C:\\TEXT\\NEWS"));
  EXPECT_EQ(sent, "one\r\ntwo");
  sent.clear();
  Door().OutputStopped = true;
  EXPECT_TRUE(DisplayFileRaw("C:\\TEXT\\NEWS"));
  // The raw display ends its last line with CR LF even where the file has none; DisplayFile does
  // not.
  EXPECT_EQ(sent, "one\r\ntwo\r\n");
}

TEST_F(FileDisplayTest, RawLinesAreSentUnchanged) {
  const std::string long_line(300, 'x');
  std::string lf_only;
  // Ten lines of 7 characters and thirty of 8 are 310, so with no carriage return to end the line
  // the cut at 255 takes effect.
  for (int i = 0; i < 40; ++i) lf_only += "line " + std::to_string(i) + "\n";
  const ContentCase cases[] = {
      {"codes are not expanded", "@X1F@USERNAME@\r\nb", "@X1F@USERNAME@\r\nb\r\n"},
      {"a long line is cut to 255", long_line + "\r\nnext\r\n", std::string(255, 'x') + "\r\nnext\r\n"},
      {"line feeds alone make one line", lf_only, lf_only.substr(0, 255) + "\r\n"},
      {"carriage returns alone", "a\rb\r", "a\r\nb\r\n"},
      {"a second carriage return is an empty line", "a\r\r\nb", "a\r\n\r\nb\r\n"},
      {"Ctrl-Z ends the file", "a\r\n\x1A" "b\r\n", "a\r\n"},
  };
  for (const ContentCase& c : cases) {
    SCOPED_TRACE(c.name);
    RemoteFossilCaller();
    sent.clear();
    TextFile("NOTIME.ANS", c.bytes);
    EXPECT_TRUE(DisplayFileRaw("C:\\TEXT\\NOTIME"));
    EXPECT_EQ(sent, c.sent);
  }
}

TEST_F(FileDisplayTest, RawDisplayNeverPauses) {
  RemoteFossilCaller();
  UserByte(user_at::kPageLength, 2);
  Door().PagingOn = true;
  // With a page of 2 lines the first line end would already bring the more prompt in DisplayFile.
  // The raw display counts its four lines, from 1 to 5, and goes on.
  Door().LineCounter = 1;
  TextFile("NOTIME.ANS", "1\r\n2\r\n3\r\n4\r\n");
  EXPECT_TRUE(DisplayFileRaw("C:\\TEXT\\NOTIME"));
  EXPECT_EQ(sent, "1\r\n2\r\n3\r\n4\r\n");
  EXPECT_EQ(Door().LineCounter, 5);
}

// The caller's language picks the text directory; a language the configuration has
// no directory for is language 1.
TEST_F(FileDisplayTest, TheCallersLanguageGivesTheTextDirectory) {
  // The directory texts lie 61 bytes apart, one more than their 60 characters at most, so they do
  // not overlap: language 1 at 4704, language 5 at 4948.
  for (int n = 1; n <= 5; ++n) ConfigText(4643 + 61 * static_cast<size_t>(n), 60, "C:\\LANG" + std::to_string(n));
  for (int n = 1; n <= 5; ++n) WriteFile(dir + "/LANG" + std::to_string(n) + "/LOGOFF.PCB", "bye " + std::to_string(n));
  const std::pair<uint8_t, std::string> cases[] = {{1, "bye 1"}, {3, "bye 3"}, {5, "bye 5"},
                                                   {0, "bye 1"}, {6, "bye 1"}, {255, "bye 1"}};
  for (const auto& [language, shown] : cases) {
    SCOPED_TRACE(int(language));
    RemoteFossilCaller();
    sent.clear();
    Caller().SetLanguage(language);
    EXPECT_TRUE(DisplayFile(CallerTextDir() + "\\LOGOFF"));
    EXPECT_EQ(sent, shown);
  }
}

}  // namespace

}  // namespace vellomar
