// The BBS's prepared screens: a file name without extension becomes the variant
// that suits the caller (colour-code .PCB, .ANS or .ASC; a conference group's own
// variant of an "ALL" file), which is shown with codes expanded and page pauses
// (DisplayFile) or sent unchanged (DisplayFileRaw).
#pragma once

#include <string>
#include "vellomar/door.h"

namespace pc {
class TextFile;
}

namespace vellomar {

// True when the file could be opened (shown unless display abort is on).
bool DisplayFile(const std::string& name);
bool DisplayFileRaw(const std::string& name);
// The file-name choice; `raw` selects DisplayFileRaw's preference for the common
// "ALL" file.
std::string ResolveDisplayName(const std::string& name, bool raw);

// One line of a display file cut into the pieces the display prints, in order
// (a new piece at every ESC and after 255 characters, CR and LF left out, the line
// ending before a CR, a Ctrl-Z or the file's end), scanning the file's buffer a
// block at a time. `piece` is the buffer the pieces are built in, reused from line
// to line. REQUIRES: the file is not at its end.
void CutDisplayLine(pc::TextFile& file, std::string& piece, void (*show)(const std::string& piece));

}  // namespace vellomar
