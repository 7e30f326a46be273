// The split-screen chat. Not built yet: each call is noted for the callers' tests.
#include "supervision/chat.h"
#include "supervision/seam_log.h"

void SplitChat() { SeamLog().push_back("SplitChat"); }
