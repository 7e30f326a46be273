// What a chat adds to the caller's record: the seconds it lasted to the chat
// time, and the longest chat (in memory; the BBS keeps its own record).
#pragma once

#include <cstdint>

namespace vellomar {

void AddChatTime(int32_t seconds);

}  // namespace vellomar
