// The node's drop record KOLDOOR.<node> (or SXDOOR.<node>): 1453 bytes, the caller's
// user record followed by node data. Bytes 733 to 765 of the user part carry the
// node's run-time flags, which the door changes in memory during the call.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "door/record_bytes.h"
#include "door/user_record.h"

namespace vellomar {

struct DropRecord {
  static constexpr size_t kSize = 1453;
  UserRecord user;                    // bytes 0 to 999
  std::array<uint8_t, 453> node{};    // bytes 1000 to 1452

  // The whole record from / to its 1453 file bytes.
  void FromBytes(const uint8_t* data);
  void ToBytes(uint8_t* data) const;

  bool FlagS() const { return user.bytes[754] != 0; }
  void SetFlagS(bool v) { user.bytes[754] = v; }
  bool FlagC() const { return user.bytes[755] != 0; }
  void SetFlagC(bool v) { user.bytes[755] = v; }
  bool StatusLineOn() const { return user.bytes[756] != 0; }
  void SetStatusLineOn(bool v) { user.bytes[756] = v; }
  bool CaptureOn() const { return user.bytes[757] != 0; }
  void SetCaptureOn(bool v) { user.bytes[757] = v; }
  bool SysopFlagF() const { return user.bytes[758] != 0; }
  void SetSysopFlagF(bool v) { user.bytes[758] = v; }
  bool ChatRequest() const { return user.bytes[760] != 0; }
  void SetChatRequest(bool v) { user.bytes[760] = v; }
  std::string Graphics() const { return GetText(user.b(), 761, 3); }
  void SetGraphics(const std::string& g) { PutText(user.b(), 761, 3, g); }
  bool LocalOnly() const { return user.bytes[765] != 0; }
  void SetLocalOnly(bool v) { user.bytes[765] = v; }

  int32_t Node1114() const { return GetInt32(node.data(), 1114 - 1000); }
  uint8_t DropNode() const { return node[1118 - 1000]; }
  uint8_t Node1119() const { return node[1119 - 1000]; }
};

inline void DropRecord::FromBytes(const uint8_t* data) {
  std::memcpy(user.bytes.data(), data, UserRecord::kSize);
  std::memcpy(node.data(), data + UserRecord::kSize, node.size());
}

inline void DropRecord::ToBytes(uint8_t* data) const {
  std::memcpy(data, user.bytes.data(), UserRecord::kSize);
  std::memcpy(data + UserRecord::kSize, node.data(), node.size());
}

}  // namespace vellomar
