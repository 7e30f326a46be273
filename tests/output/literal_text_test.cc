// Texts that other users wrote (a handle, a location in the top list) go through
// the expander marked: their colour codes act, nothing else does.
#include <string>

#include "door/door_session.h"
#include "output/code_expander.h"
#include "tests/output/output_fixture.h"

namespace vellomar {

namespace {

using namespace output_testing;

const std::string kEsc = "\x1B";

class LiteralTextTest : public OutputTest {
 protected:
  void SetUp() override {
    OutputTest::SetUp();
    SetDropNode(7);
    UserText(user_at::kHandle, 30, "Sam");
  }
  // `before` + `user` + `after`, with only `user` marked.
  std::string Expand(const std::string& before, const std::string& user, const std::string& after,
                     ExpandPass pass = ExpandPass::kLive) {
    std::string text = before + user + after;
    return Joined(ExpandCodes(text, pass, MarkRange(text, before.size(), user.size())));
  }
};

TEST_F(LiteralTextTest, OnlyColourCodesActInMarkedText) {
  const struct {
    std::string before, user, after, want;
  } cases[] = {
      {"", "@HANGUP@", "", "@HANGUP@"},
      {"", "@PAUSE@", "", "@PAUSE@"},
      {"", "@CLS@", "", "@CLS@"},
      {"", "@GOTOXY:1,1@", "", "@GOTOXY:1,1@"},
      {"", "@PAUSEON@@DELAY@", "", "@PAUSEON@@DELAY@"},
      {"", "@USERNAME@", "", "@USERNAME@"},
      {"", "@MCI1@", "", "@MCI1@"},
      {"", "a\x01" "b\x1B[2J\x07", "", "a b [2J "},  // control characters as blanks
      {"@NODE@", ":A5@", "", "7:A5@"},            // a marked ":" starts no alignment
      {"@NODE@", ":b5@", "|", "7:b5@|"},
      {"", "@X1FBob@x07", "", kEsc + "[1;37;44mBob" + kEsc + "[0;37;40m"},
      {"", "Bob@", "X07", "Bob@X07"},             // the "X" is not the user's
      {"@", "X07", "", kEsc + "[0;37;40m"},        // an "@" of the text before starts a colour code
      {"Hi @", "NODE@", "", "Hi @NODE@"},         // a code name in marked text does not count
      {"@", "CLS@", "", "@CLS@"},
      {"@NODE@", "x", ":A3@", "7x:A3@"},          // a marked character ends the code before
      {"[", "Bob", "@NODE@]", "[Bob7]"},          // codes after the marked part act
      {"@USERNAME@:A6@", "", "", "Sam   "},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Expand(c.before, c.user, c.after), c.want) << c.before << "|" << c.user << "|" << c.after;
  }
}

TEST_F(LiteralTextTest, MarkedCodesHaveNoEffects) {
  RemoteFossilCaller();
  OpenCapture();
  Door().LineCounter = 5;
  CustomTexts() = {"custom"};
  uint64_t before = clock->Millis();
  EXPECT_EQ(Expand("", "@HANGUP@@CLS@@PAUSEOFF@@GOTOXY:1,1@@DELAY@@MCI1@", ""),
            "@HANGUP@@CLS@@PAUSEOFF@@GOTOXY:1,1@@DELAY@@MCI1@");
  EXPECT_EQ(Expand("", "@HANGUP@", "", ExpandPass::kCapture), "@HANGUP@");
  EXPECT_TRUE(dtr_changes.empty());
  EXPECT_EQ(Door().LineCounter, 5);
  EXPECT_EQ(clock->Millis(), before);
  EXPECT_EQ(Captured(), "");  // no cursor positioning printed
  EXPECT_EQ(sent, "");
  CustomTexts().clear();

  // The same codes unmarked do act.
  EXPECT_EQ(Joined(ExpandCodes("@HANGUP@", ExpandPass::kLive)), "");
  EXPECT_FALSE(dtr_changes.empty());
}

TEST_F(LiteralTextTest, EmptyOrShortMaskMarksNothing) {
  EXPECT_EQ(Joined(ExpandCodes("@NODE@", ExpandPass::kLive, {})), "7");
  EXPECT_EQ(Joined(ExpandCodes("@NODE@", ExpandPass::kLive, LiteralMask{false, false})), "7");
  EXPECT_EQ(Joined(ExpandCodes("@NODE@", ExpandPass::kLive, LiteralMask(6, false))), "7");
}

TEST_F(LiteralTextTest, MarkedPlainCharactersWithoutAnsi) {
  Drop().SetGraphics("ASC");
  EXPECT_EQ(Expand("", "@X1FBob", ""), "Bob");
}

}  // namespace

}  // namespace vellomar
