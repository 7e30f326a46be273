// What the door tells the sysop's monitor of its call (platform/terminal/
// seat_status.h): said at every key wait, so that a web seat or an attach
// program watching the node sees the door at a prompt, showing text or in a chat,
// the line and its speed, and how long the caller has been idle.
#pragma once

namespace vellomar {

// A key wait begins: at a prompt, or in a chat while one runs.
void ReportWaiting();
// The wait is over; when a key came, the idle time starts again. The door goes
// on showing text.
void ReportWaitOver(bool key_came);

// A chat begins (the door is in chat until it ends) or ends.
void ReportChat(bool in_chat);

}  // namespace vellomar
