// Lines written aside in the middle of the door's output (a sysop's notice): each
// starts on a row of its own, the cursor goes back where it was, and the rows
// they cover come back when the output first draws in them.
#include <string>

#include "platform/bios/video.h"
#include "tests/support/test_machine.h"

namespace vellomar {

namespace {

using testing_support::MachineTest;
using testing_support::ScreenRow;

class AsideLinesTest : public MachineTest {
 protected:
  void SetUp() override {
    MachineTest::SetUp();
    pc::SetWindow(1, 3, pc::kScreenColumns, 25);  // below a two-row status line
  }
  static void Write(const std::string& text) { pc::CrtWrite(text.data(), text.size()); }
  static void Aside(const std::string& text) { pc::CrtWriteAside(text.data(), text.size()); }
  static std::string Row(const std::string& text) { return text + std::string(80 - text.size(), ' '); }
};

// The cursor after a prompt: the notice goes on the row below, the output goes on
// after the prompt, and its next line takes the notice's row back.
TEST_F(AsideLinesTest, AfterAPromptTheNoticeTakesTheNextRowUntilTheOutputComes) {
  Write("top\r\nYour choice: ");
  Aside("\xFE No capture");
  EXPECT_EQ(ScreenRow(4), Row("Your choice: "));
  EXPECT_EQ(ScreenRow(5), Row("\xFE No capture"));
  EXPECT_EQ(pc::WhereX(), 14);
  EXPECT_EQ(pc::WhereY(), 2);
  EXPECT_TRUE(pc::AsideLast());
  Write("T\r\n");
  EXPECT_FALSE(pc::AsideLast());
  EXPECT_EQ(ScreenRow(5), Row("\xFE No capture"));  // a line end draws nothing
  Write("You have 5 minutes");
  EXPECT_EQ(ScreenRow(4), Row("Your choice: T"));
  EXPECT_EQ(ScreenRow(5), Row("You have 5 minutes"));
}

// At the start of a row the notice stands on that row; what it covered there
// comes back with the first character drawn in it.
TEST_F(AsideLinesTest, AtTheStartOfARowTheNoticeStandsOnIt) {
  Write("one\r\ntwo\r\nthree");
  pc::GotoXY(1, 2);
  Aside("\xFE notice");
  EXPECT_EQ(ScreenRow(4), Row("\xFE notice"));
  EXPECT_EQ(pc::WhereX(), 1);
  EXPECT_EQ(pc::WhereY(), 2);
  pc::CrtWrite('T');
  EXPECT_EQ(ScreenRow(4), Row("Two"));
  EXPECT_EQ(ScreenRow(5), Row("three"));
}

// On the window's last row the notice scrolls the window; the cursor goes back to
// the prompt one row up, and the covered row (the blank one scrolled in) returns.
TEST_F(AsideLinesTest, OnTheLastRowTheWindowScrollsAndTheCursorFollows) {
  for (int row = 1; row <= 22; ++row) Write("line " + std::to_string(row) + "\r\n");
  Write("prompt: ");
  Aside("\xFE notice");
  EXPECT_EQ(ScreenRow(3), Row("line 2"));
  EXPECT_EQ(ScreenRow(24), Row("prompt: "));
  EXPECT_EQ(ScreenRow(25), Row("\xFE notice"));
  EXPECT_EQ(pc::WhereX(), 9);
  EXPECT_EQ(pc::WhereY(), 22);
  Write("x\r\nnext");
  EXPECT_EQ(ScreenRow(24), Row("prompt: x"));
  EXPECT_EQ(ScreenRow(25), Row("next"));
}

// Lines told one after the other stand one below the other; a long one takes the
// rows it needs.
TEST_F(AsideLinesTest, LinesToldTogetherFollowEachOther) {
  Write("prompt: ");
  Aside(std::string(85, 'n'));
  Aside("\xFE hint");
  EXPECT_EQ(ScreenRow(4), std::string(80, 'n'));
  EXPECT_EQ(ScreenRow(5), Row("nnnnn"));
  EXPECT_EQ(ScreenRow(6), Row("\xFE hint"));
  EXPECT_EQ(pc::WhereX(), 9);
  EXPECT_EQ(pc::WhereY(), 1);
  Write("\r\nA\r\nB\r\nC");
  EXPECT_EQ(ScreenRow(4), Row("A"));
  EXPECT_EQ(ScreenRow(5), Row("B"));
  EXPECT_EQ(ScreenRow(6), Row("C"));
}

// A cleared screen or a new window forgets the covered rows: nothing old comes
// back into them.
TEST_F(AsideLinesTest, AClearedScreenForgetsTheCoveredRows) {
  Write("old row\r\n");
  pc::GotoXY(1, 1);
  Aside("\xFE notice");
  pc::ClrScr();
  Write("new");
  EXPECT_EQ(ScreenRow(3), Row("new"));
}

}  // namespace

}  // namespace vellomar
