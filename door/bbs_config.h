// The node's BBS configuration CONFIG.<node>: one 10000-byte record in the BBS home
// directory. Kept whole in memory; fields are taken at their fixed offsets.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "door/record_bytes.h"

namespace vellomar {

struct BbsConfig {
  static constexpr size_t kSize = 10000;
  std::array<uint8_t, kSize> bytes{};

  const uint8_t* b() const { return bytes.data(); }
  uint8_t* b() { return bytes.data(); }

  std::string BoardName() const { return GetText(b(), 0, 30); }
  std::string SysopName() const { return GetText(b(), 31, 30); }
  std::string BoardLocation() const { return GetText(b(), 62, 50); }
  std::string SystemDir() const { return GetText(b(), 113, 60); }
  std::string DataDir() const { return GetText(b(), 174, 255); }
  std::string NfoDir() const { return GetText(b(), 601, 121); }
  std::string LogDir() const { return GetText(b(), 723, 121); }
  uint8_t IrqOverride() const { return bytes[845]; }
  std::string VectorOverride() const { return GetText(b(), 846, 3); }
  std::string BaseOverride() const { return GetText(b(), 850, 5); }
  uint8_t CommDriver() const { return bytes[856]; }
  uint8_t ComPort() const { return bytes[857]; }
  int32_t ConnectSpeed() const { return GetInt32(b(), 858); }
  char Parity() const { return static_cast<char>(bytes[862]); }
  uint8_t DataBits() const { return bytes[863]; }
  uint8_t StopBits() const { return bytes[864]; }
  std::string HangupText() const { return GetText(b(), 938, 143); }
  std::string OffHookCommand() const { return GetText(b(), 1082, 255); }
  bool RingLights() const { return GetFlag(b(), 1532); }
  bool RingSound() const { return GetFlag(b(), 1533); }
  bool UseSxDoor() const { return GetFlag(b(), 1538); }
  bool BlankerOn() const { return GetFlag(b(), 1541); }
  int16_t BlankDelay() const { return static_cast<int16_t>(GetUint16(b(), 1542)); }
  uint8_t StatusForeground() const { return bytes[1546]; }
  uint8_t StatusBackground() const { return bytes[1547]; }
  uint8_t StatusHighlight() const { return bytes[1548]; }
  bool MonoDisplay() const { return GetFlag(b(), 1553); }
  bool ConfNumByPosition() const { return GetFlag(b(), 1556); }
  // Sysop macros 1 to 20 (Shift-F1..F10, Ctrl-F1..F10).
  std::string SysopMacro(int k) const { return GetText(b(), 2313 + 66 * static_cast<size_t>(k - 1), 65); }
  // Name of transfer protocol n (from 1); empty when the entry would lie past the record.
  std::string ProtocolName(int n) const {
    size_t at = 4028 + 31 * static_cast<size_t>(n);
    if (n < 1 || at + 31 > kSize) return "";
    return GetText(b(), at, 30);
  }
  // Text directory of language n (1 to 5); empty for any other n.
  std::string LanguageDir(int n) const {
    if (n < 1 || n > 5) return "";
    return GetText(b(), 4643 + 61 * static_cast<size_t>(n), 60);
  }
  // Screen-line choices in the order 25, 30, 34, 43, 50, 60 (index 0 to 5).
  bool ScreenLines(int index) const { return GetFlag(b(), 5317 + static_cast<size_t>(index)); }
  void SetScreenLines(int index, bool on) { PutFlag(b(), 5317 + static_cast<size_t>(index), on); }
  bool RingAlertOn() const { return GetFlag(b(), 5330); }
};

}  // namespace vellomar
