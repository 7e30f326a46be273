// What the door tells the sysop's monitor about its call, beyond the screen: what
// it is doing (showing text, waiting at a prompt, in a chat), whether the node is
// local or has a caller's line and whether the carrier is up, the line's speed,
// and when the last key came. The door sets it as it goes (its key wait, its
// chats); the socket console sends it with each frame (seat_protocol.h), so the
// web seat can show it in its list of nodes. A door that never sets it says
// nothing, and the monitor shows the fields as not known.
//
// The door's own thread sets and reads it; nothing here waits or fails.
#pragma once

#include <cstdint>

namespace pc {

enum class SeatActivity : uint8_t { kUnknown = 0, kDisplaying = 1, kAtPrompt = 2, kInChat = 3 };

struct SeatStatus {
  SeatActivity activity = SeatActivity::kUnknown;  // kUnknown: the door said nothing
  bool local = false;    // a local logon: no caller's line
  bool carrier = false;  // a caller's line with its carrier up
  uint32_t speed = 0;    // the line's speed in bits per second (0: none or not known)
  bool operator==(const SeatStatus&) const = default;
};

// The door's word; a change (or a key, below) is counted for the consoles.
void SetSeatStatus(const SeatStatus& status);
// A key came (the caller's or the sysop's): the idle time starts again.
void NoteSeatInput();
const SeatStatus& CurrentSeatStatus();
// Counts the changes of the status and the keys noted, so that a console sees
// that something is new without comparing.
uint64_t SeatStatusChanges();
// Whole seconds since the last key noted (on the host's steady clock), or since
// the status was first set; -1 before either.
int SeatIdleSeconds();

}  // namespace pc
