// The BBS's prepared screens: a file name without extension becomes the variant
// that suits the caller (colour-code .PCB, .ANS or .ASC; a conference group's own
// variant of an "ALL" file), which is shown with codes expanded and page pauses
// (DisplayFile) or sent unchanged (DisplayFileRaw).
#pragma once

#include <string>

// True when the file could be opened (shown unless display abort is on).
bool DisplayFile(const std::string& name);
bool DisplayFileRaw(const std::string& name);
// The file-name choice; `raw` selects DisplayFileRaw's preference for the common
// "ALL" file.
std::string ResolveDisplayName(const std::string& name, bool raw);
