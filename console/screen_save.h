// One copy of the text screen taken straight from video memory, and written back:
// the sysop functions that show something for a moment give the screen back as it
// was.
#pragma once

namespace vellomar {

// Takes the rows the screen shows (160 bytes a row, at most the 80x50 video memory)
// and the cursor into the door state's saved screen.
void SaveScreen();
// Writes the saved screen back (never more than the save took, never more than the
// screen now shows), restores the cursor and empties the saved screen. Nothing when
// no screen is saved.
void RestoreScreen();
// The video-memory bytes of the configured screen size: the first screen-line
// choice set gives 25 lines: 4000 ... 60 lines: 9600 (0 when none is set). A save
// holds no more than the screen shows, which on this display is 25 or 50 rows.
int SavedScreenBytes();

}  // namespace vellomar
