// One 1000-byte record of the BBS user file USERS.DAT; also the first 1000 bytes of
// the node's drop record (the caller). Read whole; fields are taken at their fixed
// offsets. Texts are code page 437 and cut to the end of their field.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "door/record_bytes.h"

namespace vellomar {

// Offsets of the fields a scan of the whole user file looks at first.
constexpr size_t kHiddenAt = 403;
// MonthUpBytes and MonthDownBytes read through these same constants, so a scan working on raw
// bytes cannot drift from them.
constexpr size_t kMonthUpBytesAt = 291;
constexpr size_t kMonthDownBytesAt = 299;

// The record stays raw and each getter decodes on call, so a setter's change shows in the next
// read, and bytes with no accessor survive when the whole record is written back.
struct UserRecord {
  static constexpr size_t kSize = 1000;
  // Zero-filled until a record is read into it, so its plain byte fields start at 0.
  std::array<uint8_t, kSize> bytes{};

  // Points into this record, not at a copy: it must not outlive the record.
  const uint8_t* b() const { return bytes.data(); }
  uint8_t* b() { return bytes.data(); }

  // A text takes one byte more than its longest length, as in string[30]: this one fills bytes 0
  // to 30, so Location starts at 31.
  std::string Handle() const { return GetText(b(), 0, 30); }
  std::string Location() const { return GetText(b(), 31, 30); }
  std::string RealName() const { return GetText(b(), 62, 30); }
  std::string NetName() const { return GetText(b(), 93, 30); }
  std::string Password() const { return GetText(b(), 124, 15); }
  std::string Phone() const { return GetText(b(), 140, 30); }
  std::string Computer() const { return GetText(b(), 171, 30); }
  std::string ConfAccess() const { return GetText(b(), 202, 3); }
  int32_t Conference() const { return GetInt32(b(), 206); }
  uint8_t PageLength() const { return bytes[210]; }
  uint8_t Ratio() const { return bytes[212]; }
  uint8_t RatioType() const { return bytes[213]; }
  uint8_t Security() const { return bytes[214]; }
  // Numbers are not aligned (215 is odd), so they go through the helpers by offset; a cast pointer
  // would be misaligned.
  int32_t Calls() const { return GetInt32(b(), 215); }
  int32_t UpFiles() const { return GetInt32(b(), 227); }
  int32_t DownFiles() const { return GetInt32(b(), 231); }
  // Eight bytes each: 235 to 242 here, then DownBytes from 243 to 250.
  double UpBytes() const { return GetDouble(b(), 235); }
  double DownBytes() const { return GetDouble(b(), 243); }
  int32_t ByteLimitUsed() const { return GetInt32(b(), 251); }
  int32_t ByteLimit() const { return GetInt32(b(), 255); }
  int32_t MsgLeft() const { return GetInt32(b(), 259); }
  int32_t MsgRead() const { return GetInt32(b(), 263); }
  int32_t CpsUp() const { return GetInt32(b(), 267); }
  int32_t CpsDown() const { return GetInt32(b(), 271); }
  int32_t MonthUpBytes() const { return GetInt32(b(), kMonthUpBytesAt); }
  int32_t MonthUpFiles() const { return GetInt32(b(), 295); }
  int32_t MonthDownBytes() const { return GetInt32(b(), kMonthDownBytesAt); }
  int32_t MonthDownFiles() const { return GetInt32(b(), 303); }
  std::string LastDateOn() const { return GetText(b(), 323, 44); }
  int32_t TimeLeft() const { return GetInt32(b(), 368); }
  // Changes only the bytes in memory; whoever holds the record has to write it out.
  void SetTimeLeft(int32_t v) { PutInt32(b(), 368, v); }
  int32_t NodeInfo() const { return GetInt32(b(), 384); }
  int32_t ChatTime() const { return GetInt32(b(), 392); }
  void SetChatTime(int32_t v) { PutInt32(b(), 392, v); }
  int32_t LongestChat() const { return GetInt32(b(), 396); }
  void SetLongestChat(int32_t v) { PutInt32(b(), 396, v); }
  uint8_t Language() const { return bytes[400]; }
  // Stores the value unchecked; CallerTextDir takes one outside 1 to 5 as language 1.
  void SetLanguage(uint8_t v) { bytes[400] = v; }
  uint8_t Protocol() const { return bytes[401]; }
  bool Hidden() const { return GetFlag(b(), kHiddenAt); }
  std::string SentBy() const { return GetText(b(), 405, 99); }
  bool FlagF() const { return GetFlag(b(), 506); }
  bool WhoFlag() const { return GetFlag(b(), 525); }
  // The same byte as WhoFlag, unconverted, for code that needs its exact value.
  uint8_t WhoFlagByte() const { return bytes[525]; }
  std::string DoorStartTime() const { return GetText(b(), 675, 8); }
  std::string OnlineBaud() const { return GetText(b(), 684, 6); }
  // Ends at byte 732 (691 + 1 + 41 = 733); the bytes from there to 999 have no accessor.
  std::string BaudStr() const { return GetText(b(), 691, 41); }
};

}  // namespace vellomar
