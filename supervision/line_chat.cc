// The line chat. Not built yet: each call is noted for the callers' tests.
#include <string>

#include "supervision/chat.h"
#include "supervision/seam_log.h"

void LineChat(int variant) { SeamLog().push_back("LineChat " + std::to_string(variant)); }
