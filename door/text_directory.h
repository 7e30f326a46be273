// The text directory of the caller's language, where the BBS keeps its prepared
// screens (LOGOFF, NOTIME, the chat banners, event displays).
#pragma once

#include <string>
#include "vellomar/door.h"

namespace vellomar {

// The configured text directory of the caller's Language; a language outside 1
// to 5 is language 1, so no other field of the configuration is taken for it.
std::string CallerTextDir();

}  // namespace vellomar
