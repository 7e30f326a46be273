// Alt-V: the sysop's line editor on the local keyboard, the lost carrier while the
// sysop types, and the whole run from the notice to the caller to the pause after
// the file.
#include "console/local_file_viewer.h"

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "console/local_console.h"
#include "door/door_session.h"
#include "platform/bios/video.h"
#include "platform/cpu/machine.h"
#include "platform/dos/process.h"
#include "tests/output/output_fixture.h"

namespace vellomar {

namespace {

using output_testing::OutputTest;
using testing_support::ScreenRow;
using testing_support::ScreenText;

const std::string kEsc = "\x1B";
const std::string kErase78 = kEsc + "[78D" + std::string(78, ' ') + kEsc + "[78D";

constexpr uint16_t kEnter = 0x1C0D, kBackspace = 0x0E08, kEscape = 0x011B, kF1 = 0x3B00;

// BIOS key codes for the characters of `text` (scan code left 0: only the
// character matters here).
std::vector<uint16_t> Keys(const std::string& text) {
  std::vector<uint16_t> keys;
  for (char c : text) keys.push_back(static_cast<uint8_t>(c));
  return keys;
}

class LocalFileViewerTest : public OutputTest {
 protected:
  // The sysop types `keys`, one every 100 ms from the start.
  void SysopTypes(const std::vector<uint16_t>& keys) {
    uint64_t at = clock->Millis();
    for (uint16_t key : keys) console->ScriptKey(at += 100, key);
  }
};

struct EditCase {
  const char* name;
  std::vector<uint16_t> keys;
  std::string line;
};

TEST_F(LocalFileViewerTest, TheLineEditor) {
  std::vector<uint16_t> long_typing = Keys(std::string(130, 'f'));
  long_typing.push_back(kEnter);
  const EditCase cases[] = {
      {"typed and ended with Enter", {'a', 'b', 'c', kEnter}, "abc"},
      {"backspace deletes the last", {'a', 'b', kBackspace, 'c', kEnter}, "ac"},
      {"backspace on an empty line", {kBackspace, 'x', kEnter}, "x"},
      {"Esc deletes the whole line", {'a', 'b', kEscape, 'c', kEnter}, "c"},
      {"extended keys carry nothing", {'a', kF1, 'b', kEnter}, "ab"},
      {"control characters are not taken", {'a', 9, 1, 'b', kEnter}, "ab"},
      {"DOS paths and CP437 characters", Keys("C:\\TEXT\\N\x82WS\r"), "C:\\TEXT\\N\x82WS"},
      {"Enter alone", {kEnter}, ""},
      {"at most 126 characters", long_typing, std::string(126, 'f')},
  };
  for (const EditCase& c : cases) {
    SCOPED_TRACE(c.name);
    pc::ClrScr();
    SysopTypes(c.keys);
    EXPECT_EQ(LocalReadLine(126), c.line);
    EXPECT_EQ(ScreenRow(1).substr(0, std::min<size_t>(80, c.line.size())), c.line.substr(0, 80));
  }
}

TEST_F(LocalFileViewerTest, TheEchoIsErasedByBackspaceAndEsc) {
  SysopTypes({'a', 'b', 'c', kBackspace, kEscape, 'x', 'y', kBackspace, kEnter});
  EXPECT_EQ(LocalReadLine(126), "x");
  EXPECT_EQ(ScreenRow(1), "x" + std::string(79, ' '));
  EXPECT_EQ(pc::WhereX(), 2);
}

// After the 29 columns of the prompt, the 52nd character starts a second row:
// Backspace and Esc erase the echo across the rows.
TEST_F(LocalFileViewerTest, TheEchoIsErasedAcrossRows) {
  const std::string prompt = "Enter local filename to view:";
  std::vector<uint16_t> sixty = Keys(std::string(51, 'a') + std::string(9, 'b'));
  std::vector<uint16_t> backspaces(sixty.begin(), sixty.end());
  for (int i = 0; i < 57; ++i) backspaces.push_back(kBackspace);
  backspaces.push_back(kEnter);
  std::vector<uint16_t> escape(sixty.begin(), sixty.end());
  escape.push_back(kEscape);
  escape.push_back('z');
  escape.push_back(kEnter);
  const struct {
    const char* name;
    std::vector<uint16_t> keys;
    std::string line;
  } cases[] = {
      {"Backspace back over the row end", backspaces, "aaa"},
      {"Esc", escape, "z"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    pc::ClrScr();
    LocalPrintCodes("@X07" + prompt);
    SysopTypes(c.keys);
    EXPECT_EQ(LocalReadLine(126), c.line);
    EXPECT_EQ(ScreenRow(1), prompt + c.line + std::string(80 - prompt.size() - c.line.size(), ' '));
    EXPECT_EQ(ScreenRow(2), std::string(80, ' '));
    EXPECT_EQ(pc::WhereX(), static_cast<int>(prompt.size() + c.line.size()) + 1);
    EXPECT_EQ(pc::WhereY(), 1);
  }
}

TEST_F(LocalFileViewerTest, ALostCarrierWhileTheSysopTypesEndsTheCall) {
  RemoteFossilCaller();
  ConfigText(174, 255, dir);  // DataDir: the node file the shutdown writes stays in the test's directory
  int status_calls = 0;
  machine->set_fossil([this, &status_calls](pc::Registers* r) {
    if (r->ah() == 0x03) {
      ++status_calls;
      r->ax = clock->Millis() < 3000 ? 0x80 : 0;  // the caller hangs up after 3 s
    } else {
      r->ax = 0xFFFF;
    }
  });
  int code = -1;
  try {
    LocalReadLine(126);
  } catch (const pc::ProgramExit& exit) {
    code = exit.code;
  }
  EXPECT_EQ(code, 0);
  EXPECT_GE(clock->Millis(), 3000u);
  EXPECT_LT(status_calls, 40);  // it idles between looks, no busy loop
  ASSERT_FALSE(console->notices.empty());
  EXPECT_EQ(console->notices.back(), "\xFE Lost carrier");
}

// A node set up with a port but whose drop record says local only has no carrier
// to lose.
TEST_F(LocalFileViewerTest, ALocalLogonWaitsForTheSysop) {
  RemoteFossilCaller();  // no carrier
  Drop().SetLocalOnly(true);
  console->ScriptKey(600000, 'o');
  console->ScriptKey(600100, kEnter);
  EXPECT_EQ(LocalReadLine(126), "o");
  EXPECT_EQ(clock->Millis(), 600100u);
}

TEST_F(LocalFileViewerTest, ShowsTheChosenFileToTheCaller) {
  setenv("DOOR_DRIVE_C", dir.c_str(), 1);
  testing_support::WriteFile(dir + "/TEXT/NEWS.PCB", "Fresh news\r\n");
  Door().Strings[72] = "Sysop picks a file";
  Door().Strings[73] = "Here it is";
  Door().Strings[70] = "Press a key";
  UserByte(output_testing::user_at::kPageLength, 24);
  TypingFossilCaller("x");  // the caller's key waits until the pause prompt
  SysopTypes(Keys("C:\\TEXT\\NEWS\r"));

  ViewLocalFile();
  unsetenv("DOOR_DRIVE_C");

  EXPECT_EQ(sent, "Sysop picks a file\r\nHere it is\r\nFresh news\r\nPress a key " + kErase78);
  EXPECT_EQ(unread(), "");
  EXPECT_EQ(ScreenRow(1).substr(0, 18), "Sysop picks a file");
  EXPECT_EQ(ScreenRow(2).substr(0, 10), "Here it is");
  EXPECT_EQ(ScreenRow(3).substr(0, 10), "Fresh news");
  EXPECT_EQ(ScreenText().find("Enter local filename"), std::string::npos);
  EXPECT_TRUE(Door().PagingOn);
  EXPECT_FALSE(Door().SavedScreen);
}

// A name that finds no file: the caller gets the lines around it as before, and
// the sysop, who typed it, reads that nothing was shown.
TEST_F(LocalFileViewerTest, AFileThatIsNotThereIsToldToTheSysop) {
  setenv("DOOR_DRIVE_C", dir.c_str(), 1);
  Door().Strings[72] = "Sysop picks a file";
  Door().Strings[73] = "Here it is";
  Door().Strings[70] = "Press a key";
  UserByte(output_testing::user_at::kPageLength, 24);
  TypingFossilCaller("x");
  SysopTypes(Keys("C:\\TEXT\\NOSUCH\r"));
  console->notices.clear();

  ViewLocalFile();
  unsetenv("DOOR_DRIVE_C");

  EXPECT_EQ(sent, "Sysop picks a file\r\nHere it is\r\nPress a key " + kErase78);
  EXPECT_EQ(console->notices,
            std::vector<std::string>{"\xFE C:\\TEXT\\NOSUCH: no such file to view; the caller was shown nothing"});
}

// Looks at the local screen when the clock reaches a moment.
class ScreenWatch : public pc::Device {
 public:
  explicit ScreenWatch(uint64_t at_ms) : at_ms_(at_ms) {}
  bool Handles(uint16_t) const override { return false; }
  uint8_t In(uint16_t) override { return 0xFF; }
  void Out(uint16_t, uint8_t) override {}
  void Poll() override {
    if (seen.empty() && pc::Pc().clock().Millis() >= at_ms_) seen = ScreenText();
  }
  std::string seen;

 private:
  uint64_t at_ms_;
};

TEST_F(LocalFileViewerTest, ThePromptStandsOnTheLocalScreenOnly) {
  Door().Strings[72] = "Wait";
  TypingFossilCaller("");
  auto watch = std::make_unique<ScreenWatch>(150);
  ScreenWatch* seen = watch.get();
  machine->AddDevice(std::move(watch));
  console->ScriptKey(100, 'Q');
  console->ScriptKey(200, kEnter);
  console->ScriptKey(300, kEnter);  // for the pause prompt
  ViewLocalFile();
  EXPECT_EQ(seen->seen, "Wait\nEnter local filename to view:Q");
  EXPECT_EQ(sent.find("Enter local filename"), std::string::npos);
  EXPECT_EQ(sent, "Wait\r\n\r\n " + kErase78);  // entry 74 and the pause prompt are empty
  EXPECT_EQ(ScreenText().find("Enter local filename"), std::string::npos);
}

}  // namespace

}  // namespace vellomar
