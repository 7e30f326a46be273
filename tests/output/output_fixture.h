// A local ANSI logon for the output tests, with the capture file at hand and a
// recording FOSSIL for the tests that need a remote caller.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "door/door_session.h"
#include "door/record_bytes.h"
#include "output/code_expander.h"
#include "platform/bios/keyboard.h"
#include "platform/cpu/cpu.h"
#include "platform/dos/text_file.h"
#include "tests/support/test_machine.h"

namespace vellomar {

namespace output_testing {

// User record offsets the tests fill.
namespace user_at {
constexpr size_t kHandle = 0, kLocation = 31, kRealName = 62, kNetName = 93, kPhone = 140, kComputer = 171,
                 kConfAccess = 202, kConference = 206, kPageLength = 210, kRatio = 212, kRatioType = 213,
                 kSecurity = 214, kCalls = 215, kUpFiles = 227, kDownFiles = 231, kUpBytes = 235,
                 kDownBytes = 243, kByteLimitUsed = 251, kByteLimit = 255, kMsgLeft = 259, kMsgRead = 263,
                 kCpsUp = 267, kCpsDown = 271, kLastDateOn = 323, kTimeLeft = 368, kDoorStartTime = 675, kProtocol = 401,
                 kSentBy = 405, kWhoFlag = 525, kOnlineBaud = 684, kBaudStr = 691;
}
namespace config_at {
constexpr size_t kBoardName = 0, kSysopName = 31, kBoardLocation = 62, kNfoDir = 601, kCommDriver = 856,
                 kComPort = 857, kConnectSpeed = 858, kConfNumByPosition = 1556, kProtocols = 4028;
}

inline std::string Joined(const OutputPieces& p) { return p.piece[0] + p.piece[1] + p.piece[2]; }

// A mask marking the characters from `from` (0-based) for `count` characters.
inline LiteralMask MarkRange(const std::string& text, size_t from, size_t count) {
  LiteralMask mask(text.size(), false);
  for (size_t i = from; i < from + count && i < text.size(); ++i) mask[i] = true;
  return mask;
}

class OutputTest : public testing_support::MachineTest {
 protected:
  void SetUp() override {
    MachineTest::SetUp();
    Drop().SetGraphics("ANS");
    Drop().SetLocalOnly(true);
    // A call that began now with no time limit, so a wait for a key never ends it
    // for the time.
    PutText(Caller().b(), user_at::kDoorStartTime, 8, "10:00:00");
    Door().TimeAllowance = 2147483647;
  }

  void UserText(size_t at, size_t max, const std::string& text) { PutText(Caller().b(), at, max, text); }
  void UserInt(size_t at, int32_t v) { PutInt32(Caller().b(), at, v); }
  void UserByte(size_t at, uint8_t v) { Caller().bytes[at] = v; }
  void UserReal(size_t at, double v) { PutDouble(Caller().b(), at, v); }
  void ConfigText(size_t at, size_t max, const std::string& text) { PutText(Config().b(), at, max, text); }
  void SetDropNode(uint8_t node) { Drop().node[1118 - 1000] = node; }

  std::string capture_path() const { return dir + "/KOLCAP.1"; }
  // Switches capture on into a fresh capture file.
  void OpenCapture() {
    Door().CaptureFile = std::make_unique<pc::TextFile>();
    ASSERT_EQ(Door().CaptureFile->Create(capture_path()), 0);
    Drop().SetCaptureOn(true);
  }
  std::string Captured() const { return testing_support::ReadFile(capture_path()); }

  // The sysop presses Enter `times` times on the local keyboard, ahead of a prompt
  // that waits for a key; a prompt that ran takes its key.
  static void PressEnter(int times = 1) {
    for (int i = 0; i < times; ++i) pc::PushKey(kEnterKey);
  }
  static constexpr uint16_t kEnterKey = 0x1C0D;

  // A remote caller on COM1 through a FOSSIL that records what it is asked for:
  // the characters sent (service 01h) and the DTR changes (service 06h).
  void RemoteFossilCaller() {
    Drop().SetLocalOnly(false);
    PutInt32(Config().b(), config_at::kConnectSpeed, 2400);
    Config().bytes[config_at::kCommDriver] = 1;
    Config().bytes[config_at::kComPort] = 1;
    machine->set_fossil([this](pc::Registers* r) {
      if (r->ah() == 0x01) sent += static_cast<char>(r->al());
      if (r->ah() == 0x06) dtr_changes.push_back(r->al());
      r->ax = 0;  // no carrier, nothing waiting
    });
  }

  // A remote caller on COM1 through a FOSSIL with carrier, who has typed `typed`:
  // the driver hands the characters over one by one (services 02h, 03h, 0Ch) and
  // records what it is asked to send.
  void TypingFossilCaller(const std::string& typed) {
    RemoteFossilCaller();
    typed_ = typed;
    machine->set_fossil([this](pc::Registers* r) {
      const bool waiting = !typed_.empty();
      const uint8_t next = waiting ? static_cast<uint8_t>(typed_[0]) : 0;
      switch (r->ah()) {
        case 0x01: sent += static_cast<char>(r->al()); r->ax = 0; break;
        case 0x02:
          r->ax = next;
          if (waiting) typed_.erase(0, 1);
          break;
        case 0x03: r->ax = static_cast<uint16_t>((waiting ? 0x0100 : 0) | 0x80); break;  // DCD
        case 0x0C: r->ax = waiting ? next : 0xFFFF; break;
        default: r->ax = 0; break;
      }
    });
  }
  // What the caller typed that the door has not read yet.
  const std::string& unread() const { return typed_; }

  std::string sent;
  std::vector<int> dtr_changes;

 private:
  std::string typed_;
};

}  // namespace output_testing

}  // namespace vellomar
