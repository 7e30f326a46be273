/*
 * Checks the way of a text to the remote caller, the local screen and the capture file. Print and
 * PrintLine expand its codes, while the capture gets a copy of its own, stripped of colour codes
 * and cut to 79 characters before expansion; SendRaw and SendRawLine pass the text on as it is.
 * Finished lines raise Door().LineCounter, and with paging on a full page brings the more prompt,
 * except after raw lines.
 */
#include "output/output_pipeline.h"

#include <string>

#include "door/door_session.h"
#include "tests/output/output_fixture.h"

namespace vellomar {

namespace {

using namespace output_testing;
using testing_support::ScreenAttr;
using testing_support::ScreenRow;
using testing_support::ScreenText;

const std::string kEsc = "\x1B";

class OutputPipelineTest : public OutputTest {
 protected:
  void SetUp() override {
    OutputTest::SetUp();
    // A one-digit node and a three-letter handle keep the expanded texts short enough to count by
    // hand.
    SetDropNode(7);
    UserText(user_at::kHandle, 30, "Sam");
    UserByte(user_at::kPageLength, 24);
  }
  static std::string Row(int row, size_t length) { return ScreenRow(row).substr(0, length); }
};

TEST_F(OutputPipelineTest, LocalLogonEchoesAndCapturesButSendsNothing) {
  RemoteFossilCaller();
  // This must follow RemoteFossilCaller, which turns the local logon off. With the recording
  // FOSSIL in place, an empty sent shows that nothing went to the line.
  Drop().SetLocalOnly(true);
  OpenCapture();
  PrintLine("@X0FHello @USERNAME@@X07");
  Print("next ");
  Print("@NODE@");
  EXPECT_EQ(sent, "");
  EXPECT_EQ(Row(1, 10), "Hello Sam ");
  EXPECT_EQ(ScreenAttr(1, 1), 0x0F);
  EXPECT_EQ(Row(2, 8), "next 7  ");
  EXPECT_EQ(Captured(), "Hello Sam\r\nnext 7");
  EXPECT_EQ(Door().LineCounter, 2);
}

TEST_F(OutputPipelineTest, CaptureOffWritesNoFile) {
  PrintLine("Hello");
  SendRawLine("raw");
  EXPECT_EQ(testing_support::ReadFile(capture_path()), "");
  EXPECT_NE(ScreenText().find("Hello\nraw"), std::string::npos);
}

TEST_F(OutputPipelineTest, RemoteCallerGetsTheExpandedTextAndOneLineEnd) {
  RemoteFossilCaller();
  Print("@X0FHi @USERNAME@");
  EXPECT_EQ(sent, kEsc + "[1;37;40mHi Sam");
  sent.clear();
  PrintLine("");
  EXPECT_EQ(sent, "\r\n");  // the FOSSIL line end
  sent.clear();
  SendRaw("@X07typed");
  SendRawLine("line");
  EXPECT_EQ(sent, "@X07typedline\r\n");
}

TEST_F(OutputPipelineTest, TwoPiecesAreOneLineForTheCallerAndTwoInTheCapture) {
  RemoteFossilCaller();
  OpenCapture();
  // The code with its padding gives 200 characters. The first piece ends with the second 7, at 201
  // characters, and the second holds the 199 blanks left; the count still rises by one.
  PrintLine("@NODE@:A200@@NODE@:A200@");
  const std::string first = "7" + std::string(199, ' ') + "7";
  const std::string second = std::string(199, ' ');
  EXPECT_EQ(sent, first + second + "\r\n");
  EXPECT_EQ(Captured(), first + "\r\n" + second + "\r\n");
  EXPECT_EQ(Door().LineCounter, 2);
}

TEST_F(OutputPipelineTest, CaptureCopyIsStrippedAndCutBeforeExpansion) {
  OpenCapture();
  PressEnter();  // for the pause code
  PrintLine("@X0F@X1Fword");
  PrintLine(std::string(78, '-') + "@NODE@");  // the code starts at character 79
  PrintLine(std::string(77, '-') + "@X07@NODE@");
  // The Enter pushed above answers the pause of the live pass. The capture pass keeps the code as
  // text and does not pause, so one key is enough.
  PrintLine("@PAUSE@ ok");
  EXPECT_EQ(Captured(), "word\r\n" + std::string(78, '-') + "@\r\n" + std::string(77, '-') + "@N\r\n" +
                            " " + kEsc + "[78D" + std::string(78, ' ') + kEsc + "[78D" +  // the pause prompt
                            "@PAUSE@ ok\r\n");
}

TEST_F(OutputPipelineTest, RawOutputIsNotExpanded) {
  OpenCapture();
  SendRaw("@X1F" + kEsc + "[2J");
  SendRawLine("@USERNAME@");
  EXPECT_EQ(Captured(), "@X1F" + kEsc + "[2J@USERNAME@\r\n");
  EXPECT_EQ(Row(1, 18), "@X1F" + kEsc + "[2J@USERNAME@");  // the local screen shows the ESC glyph
  EXPECT_EQ(Row(2, 1), " ");
  EXPECT_EQ(Door().LineCounter, 2);
}

TEST_F(OutputPipelineTest, MarkedHandleActsNeitherOnScreenNorInTheCapture) {
  RemoteFossilCaller();
  OpenCapture();
  const std::string text = "1. @HANGUP@@CLS@\x01 |";
  // Characters 3 to 16 are the two codes, 8 and 5 long, and the Ctrl-A, which comes out as a
  // blank.
  LiteralMask mask = MarkRange(text, 3, 14);
  Door().LineCounter = 9;
  PrintLine(text, mask);
  EXPECT_TRUE(dtr_changes.empty());
  EXPECT_EQ(Door().LineCounter, 10);
  EXPECT_EQ(sent, "1. @HANGUP@@CLS@  |\r\n");
  EXPECT_EQ(Captured(), "1. @HANGUP@@CLS@  |\r\n");
  EXPECT_EQ(Row(1, 19), "1. @HANGUP@@CLS@  |");
}

TEST_F(OutputPipelineTest, PageFullShowsTheMorePromptAndRestartsTheCount) {
  Door().PagingOn = true;
  // The key is there before a prompt needs it, so KeyPressed tells whether the prompt has run. The
  // count starts at 1 and reaches the page length of 24 with the 23rd line.
  PressEnter();
  for (int line = 1; line <= 22; ++line) {
    PrintLine("x");
    EXPECT_EQ(Door().LineCounter, line + 1);
  }
  EXPECT_TRUE(pc::KeyPressed());  // no prompt yet
  PrintLine("x");  // the 23rd line fills the page
  EXPECT_EQ(Door().LineCounter, 1);
  EXPECT_FALSE(pc::KeyPressed());  // the more prompt read its answer
  PressEnter();
  for (int line = 1; line <= 22; ++line) PrintLine("x");
  EXPECT_EQ(Door().LineCounter, 23);
  PrintLine("x");
  EXPECT_EQ(Door().LineCounter, 1);
  EXPECT_FALSE(pc::KeyPressed());
}

TEST_F(OutputPipelineTest, PageLengthZeroOrOnePausesAfterEveryLine) {
  Door().PagingOn = true;
  for (uint8_t length : {0, 1}) {
    UserByte(user_at::kPageLength, length);
    Door().LineCounter = 1;
    PressEnter();
    // The count is 2 after this line, above either page length, so the prompt comes at once.
    PrintLine("x");
    EXPECT_FALSE(pc::KeyPressed()) << int(length);
    EXPECT_EQ(Door().LineCounter, 1) << int(length);
  }
}

TEST_F(OutputPipelineTest, WithoutPagingTheCounterWraps) {
  // The counter wraps like a byte: 1 plus 255 lines gives 0.
  for (int i = 0; i < 255; ++i) PrintLine("");
  EXPECT_EQ(Door().LineCounter, 0);
}

TEST_F(OutputPipelineTest, RawLinesCountButNeverPause) {
  Door().PagingOn = true;
  UserByte(user_at::kPageLength, 2);
  for (int i = 0; i < 5; ++i) SendRawLine("x");
  EXPECT_EQ(Door().LineCounter, 6);
}

TEST_F(OutputPipelineTest, PauseOnCodeStartsTheCountAtZero) {
  Door().LineCounter = 20;
  // The code sets the count to 0 and the line's own end makes it 1; without the code 20 would
  // become 21.
  PrintLine("@PAUSEON@");
  EXPECT_TRUE(Door().PagingOn);
  EXPECT_EQ(Door().LineCounter, 1);
}

TEST_F(OutputPipelineTest, StripColourCodes) {
  // The cut at 79 counts the characters kept: after 78 times c and two codes, d is the 79th and e
  // is lost. A code cut short by the end of the text is removed as well.
  const struct {
    std::string text, want;
  } cases[] = {
      {"@X0F@X07word", "word"},
      {"a@x1Fb@X", "ab"},
      {"@USERNAME@ @X07x", "@USERNAME@ x"},
      {"@X1", ""},
      {"", ""},
      {std::string(100, 'a'), std::string(79, 'a')},
      {"@X07" + std::string(90, 'b') + "@X07", std::string(79, 'b')},
      {std::string(78, 'c') + "@X07@X07de", std::string(78, 'c') + "d"},
  };
  for (const auto& c : cases) EXPECT_EQ(StripColourCodes(c.text), c.want) << c.text;
}

TEST_F(OutputPipelineTest, StripColourCodesCarriesTheMark) {
  const std::string text = "ab@X07cd@Xe";
  // "cd@Xe" marked; the "@X" of the other user's text is a colour code too.
  LiteralMask out;
  // The marks are on characters 6 to 10. The e goes as part of the code before it, and the new
  // mask has one entry for each character kept.
  EXPECT_EQ(StripColourCodes(text, MarkRange(text, 6, 5), &out), "abcd");
  EXPECT_EQ(out, (LiteralMask{false, false, true, true}));
  // A marked "@" before an "X" that is not marked is kept, as the expander shows it.
  const std::string split = "Bob@X07";
  EXPECT_EQ(StripColourCodes(split, MarkRange(split, 0, 4), &out), "Bob@X07");
  EXPECT_EQ(out, (LiteralMask{true, true, true, true, false, false, false}));
  // Without a mask the code is removed and out is emptied of the seven entries from the call
  // before.
  EXPECT_EQ(StripColourCodes(split, {}, &out), "Bob");
  EXPECT_TRUE(out.empty());
}

TEST_F(OutputPipelineTest, LongTextsAreCutTo255) {
  RemoteFossilCaller();
  Print(std::string(300, 'z'));
  EXPECT_EQ(sent, std::string(255, 'z'));
}

}  // namespace

}  // namespace vellomar
