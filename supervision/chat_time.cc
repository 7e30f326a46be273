#include "supervision/chat_time.h"

#include <cstdint>

#include "door/door_session.h"

namespace vellomar {

void AddChatTime(int32_t seconds) {
  UserRecord& caller = Caller();
  // The total comes from the user file: a value near the limit stays at the limit.
  const int64_t total = int64_t{caller.ChatTime()} + seconds;
  caller.SetChatTime(total > INT32_MAX ? INT32_MAX : static_cast<int32_t>(total));
  if (seconds > caller.LongestChat()) caller.SetLongestChat(seconds);
}

}  // namespace vellomar
