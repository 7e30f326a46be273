// The sysop's two chats with the caller: the line chat (F1, F2) and the
// split-screen chat (F3).
#pragma once

namespace vellomar {

// The line chat; variant 1 (F1) or 2 (F2) chooses the opening screen.
void LineChat(int variant);
// The two-window chat.
void SplitChat();

}  // namespace vellomar
