// The wait of a send the line does not take now: CTS off or the transmit register
// full (a caller who stops reading fills the line), an XOFF hold, no room in the
// FOSSIL driver's buffer. Such a wait would hold the node for as long as the
// caller likes, so it is bounded and watched:
//  - a send that moves no byte for the idle time-out's span (five minutes) ends
//    the call as a lost carrier;
//  - on every pass the door's watch of the keyboard runs, so that the sysop's keys
//    that end a call (Alt-H, Alt-X) still act, and so do the call's own ends that
//    come with the clock (the time used up, a forced logoff);
//  - a wait that finds the line gone ends the call at once, as a lost carrier,
//    whatever it waited for (the rest of what is being printed goes nowhere);
//  - between passes the door sleeps until the line, a key or the bound wakes it.
// Once the call is ending (the bound was reached, or a sysop key ends it) no send
// waits any more: its bytes go as on a lost carrier.
#pragma once

#include <cstdint>

namespace vellomar {

// What the door does while a send waits; installed at start-up. Either may be
// null (the drivers on their own: no keys watched, a send that reaches the bound
// gives up and its byte goes as on a lost carrier).
struct HeldSendActions {
  // Looks at the local keyboard; a key that ends the call ends it there (after
  // EndHeldSends) and does not return.
  void (*watch_keys)() = nullptr;
  // Ends the call as a lost carrier; does not return.
  void (*line_lost)() = nullptr;
  // Ends the call when its time is used up or a forced logoff is due (after
  // EndHeldSends, and does not return then); else returns.
  void (*check_ends)() = nullptr;
};
void SetHeldSendActions(HeldSendActions actions);

// The call is ending: from now on every held send gives up at once.
void EndHeldSends();
// Program start (and tests): sends wait again.
void ResetHeldSends();
// True once the call is ending (EndHeldSends, or a send reached the bound).
// Asked before every byte sent: inline.
namespace held_send_state {
extern bool g_ending;
}
inline bool HeldSendsEnded() { return held_send_state::g_ending; }

// One send's wait. Construct it where the send may have to wait (it costs nothing
// until its first pass) and run Pass() on every pass of the wait loop.
class HeldSend {
 public:
  // One pass: watches the keys and the bound, then sleeps until something may
  // have changed (with `sleep` false, one idle slice: the driver's own call waits
  // on the line). True: wait on. False: the send gives up (the call is ending).
  bool Pass(bool sleep = true);
  // The wait found the carrier gone: the call ends as a lost carrier (line_lost,
  // which does not return), unless it is ending already or no action is set; then
  // the byte goes as on a lost carrier.
  void LineGone();
  // True once a pass has run: the send has waited. (A first look at the modem
  // lines may be older than the line's state; one after a wait is not.)
  bool Waited() const { return since_ms_ != kNotStarted; }

 private:
  static constexpr uint64_t kNotStarted = ~0ull;
  uint64_t since_ms_ = kNotStarted;
};

// The span after which a send that moved nothing ends the call.
constexpr int kHeldSendLimitMs = 5 * 60 * 1000;

}  // namespace vellomar
