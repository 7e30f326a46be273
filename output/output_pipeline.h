// Everything the door shows the caller passes through these four operations: the
// text is expanded, echoed on the sysop's screen, copied to the capture file when
// capture is on, and sent to the caller over the comm port (unless local only).
#pragma once

#include <string>

#include "output/code_expander.h"
#include "vellomar/door.h"

namespace vellomar {

// Print (expands, echoes, captures and sends; no line end) and PrintLine (as
// Print, then a line end on every channel, line counting and the page pause) are
// declared in vellomar/door.h.
// Sends the text unchanged; no line end.
void SendRaw(const std::string& text);
// Sends the text unchanged and a line end; counts the line but never pauses.
void SendRawLine(const std::string& text);

// The capture copy of a text: colour codes removed, at most 79 characters.
// When `literal` is given it is cut the same way into *literal_out.
std::string StripColourCodes(const std::string& text, const LiteralMask& literal = {},
                             LiteralMask* literal_out = nullptr);

}  // namespace vellomar
