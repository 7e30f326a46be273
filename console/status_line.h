// The sysop's two-row status line at the top of the local screen.
#pragma once

#include <string>

namespace vellomar {

// Redraws both rows when the status line is on; always leaves the cursor visible.
void DrawStatusLine();
// Fills rows 1 and 2 with blanks, black on black.
void BlankStatusRows();
// The description of NextEvent shown on the events page.
std::string NextEventText();

}  // namespace vellomar
