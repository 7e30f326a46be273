// The pause and more prompts whose own texts (string-table entries 71 and 72) hold
// a pause code, in the sample door on the sysop's real terminal (tmux) with a TCP
// caller: each prompt shows once and waits once, the call goes on to the menu and
// ends as the caller asks, and the terminal is as the door found it (stty -a).
#include <signal.h>

#include <memory>
#include <string>

#include "tests/e2e/sample_door_rig.h"

namespace vellomar {

namespace {

using testing_support::ReadFile;

struct PromptTexts {
  const char* name;
  const char* pause;  // entry 71, as the string table's JSON writes it
  const char* more;   // entry 72
};

class PromptCodesTerminalTest : public e2e::SampleDoorTest, public ::testing::WithParamInterface<PromptTexts> {
 protected:
  void StartNoted() {
    e2e::MakeSampleBbs(dir);
    testing_support::WriteBbsFile(
        "strings",
        std::string(R"({"71": ")") + GetParam().pause + R"(", "72": ")" + GetParam().more + R"(", "200": ")" +
            e2e::kTimeWarning + R"("})",
        dir + "/STRS1.1");
    StartNotedDoor();
  }
  static size_t Count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
    return n;
  }
};

TEST_P(PromptCodesTerminalTest, EachPromptShowsOnceAndTheCallEndsAsAsked) {
  StartNoted();
  const std::string before = ReadFile(dir + "/stty-before");
  ASSERT_NE(before.find(" icanon"), std::string::npos) << before;
  // The caller's way to the end; however far it gets, the terminal is looked at.
  const auto call = [&] {
    if (!caller.WaitFor("What shall the door call you?")) return false;
    caller.Send("Tester\r");
    if (!caller.WaitFor("Read the door's long text")) return false;
    caller.Send("y");
    if (!caller.WaitFor("MORE-72")) return false;
    caller.Send("NS\r");
    if (!caller.WaitFor("PAUSE-71")) return false;
    caller.Send(" ");
    if (!caller.WaitFor("Your choice:")) return false;
    EXPECT_EQ(Count(caller.Plain(), "PAUSE-71"), 1u);
    EXPECT_EQ(Count(caller.Plain(), "MORE-72"), 1u);
    caller.Send("q");
    return caller.WaitFor("Back to the BBS.");
  };
  EXPECT_TRUE(call()) << caller.Plain();
  EXPECT_EQ(WaitExit(), 0) << pane->Capture();
  const std::string after = AfterWhenWritten();
  EXPECT_EQ(after, before) << "the terminal is not back as it was";
  EXPECT_NE(after.find(" icanon"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Codes, PromptCodesTerminalTest,
                         ::testing::Values(PromptTexts{"PauseCode", "PAUSE-@PAUSE@71", "MORE-@PAUSE@72"},
                                           PromptTexts{"CtrlA", "PAUSE-\\u000171", "MORE-\\u000172"}),
                         [](const ::testing::TestParamInfo<PromptTexts>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace

}  // namespace vellomar
