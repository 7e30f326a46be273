#include "output/prompts.h"

#include <string>

#include "door/door_session.h"
#include "tests/output/output_fixture.h"

namespace {

using namespace output_testing;

const std::string kEsc = "\x1B";

class PromptsTest : public OutputTest {};

TEST_F(PromptsTest, CursorSequencesAreSentLikeAnyText) {
  RemoteFossilCaller();
  OpenCapture();
  UserByte(user_at::kPageLength, 25);
  CursorBack(3);
  CursorTo(10, 5);
  CursorTo(1, 25);
  const std::string want = kEsc + "[3D" + kEsc + "[5;10H" + kEsc + "[25;1H";
  EXPECT_EQ(sent, want);
  EXPECT_EQ(Captured(), want);
  EXPECT_EQ(pc::Video().cursor_x, 0);
  EXPECT_EQ(pc::Video().cursor_y, 24);
}

TEST_F(PromptsTest, EraseBackBlanksAndReturns) {
  RemoteFossilCaller();
  OpenCapture();
  EraseBack(78);
  const std::string want = kEsc + "[78D" + std::string(78, ' ') + kEsc + "[78D";
  EXPECT_EQ(sent, want);
  EXPECT_EQ(Captured(), want);
  EXPECT_EQ(Door().LineCounter, 1);  // no line counted
}

TEST_F(PromptsTest, PromptsWithoutAKeyReaderReturnAtOnce) {
  RemoteFossilCaller();
  Door().PagingOn = true;
  PausePrompt();
  MorePrompt();
  EXPECT_EQ(sent, "");
  EXPECT_TRUE(Door().PagingOn);
  EXPECT_FALSE(Door().OutputStopped);
}

}  // namespace
