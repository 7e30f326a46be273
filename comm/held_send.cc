// The bounded, watched wait of a held send (see held_send.h).
#include "comm/held_send.h"

#include <algorithm>

#include "platform/cpu/machine.h"

namespace vellomar {

namespace {

HeldSendActions g_actions;

}  // namespace

namespace held_send_state {
bool g_ending = false;
}
using held_send_state::g_ending;

void SetHeldSendActions(HeldSendActions actions) { g_actions = actions; }

void EndHeldSends() { g_ending = true; }

void ResetHeldSends() { g_ending = false; }

bool HeldSend::Pass(bool sleep) {
  if (g_ending) return false;
  // The keys first: a key that ended a driver's own wait is served at once.
  if (g_actions.watch_keys) g_actions.watch_keys();
  if (g_actions.check_ends) g_actions.check_ends();
  pc::Machine& m = pc::Pc();
  const uint64_t now = m.clock().Millis();
  if (since_ms_ == kNotStarted) since_ms_ = now;
  const uint64_t waited = now - since_ms_;
  if (waited < static_cast<uint64_t>(kHeldSendLimitMs)) {
    // A driver's call that waited on the line is followed by a slice only, so
    // that time moves on even when the call gave way at once.
    if (sleep) m.IdleOnLine(static_cast<int>(kHeldSendLimitMs - waited));
    else m.Idle();
    return true;
  }
  // The line has taken nothing for the whole span: the caller is taken as gone.
  g_ending = true;
  if (g_actions.line_lost) g_actions.line_lost();
  return false;
}

void HeldSend::LineGone() {
  if (g_ending || !g_actions.line_lost) return;
  g_ending = true;
  g_actions.line_lost();
}

}  // namespace vellomar
