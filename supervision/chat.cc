// The sysop's chats. Not built yet: each call is noted for the callers' tests.
#include "supervision/chat.h"

#include <string>

#include "supervision/seam_log.h"

void LineChat(int variant) { SeamLog().push_back("LineChat " + std::to_string(variant)); }

void SplitChat() { SeamLog().push_back("SplitChat"); }
