// The sysop's chats.
#include "supervision/chat.h"

void LineChat(int variant) {}
void SplitChat() {}
