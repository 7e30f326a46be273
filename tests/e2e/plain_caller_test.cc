// A caller without ANSI through the real sample door: the pause prompt is taken
// back with backspaces and blanks, so his stream from the prompt on holds no
// escape at all (he would see "[78D" as text).
#include <string>

#include "tests/e2e/sample_door_rig.h"

namespace vellomar {

namespace e2e {
namespace {

TEST_F(SampleDoorTest, APlainTextCallersPausePromptIsErasedWithoutACursorSequence) {
  SampleBbsOptions o;
  o.graphics = "ASC";
  Start(o);
  ReachMenu();
  const std::string& raw = caller.raw();
  const size_t prompt = raw.find(kPausePrompt);
  ASSERT_NE(prompt, std::string::npos) << raw;
  const size_t menu = raw.find("Your choice:", prompt);
  ASSERT_NE(menu, std::string::npos) << raw;
  const std::string after = raw.substr(prompt, menu - prompt);
  EXPECT_EQ(after.find('\x1b'), std::string::npos) << after;
  const std::string erase = std::string(78, '\b') + std::string(78, ' ') + std::string(78, '\b');
  EXPECT_NE(after.find(erase), std::string::npos) << after;
  pane->SendKeys("M-x");
  EXPECT_EQ(WaitExit(), 100);
}

}  // namespace
}  // namespace e2e

}  // namespace vellomar
