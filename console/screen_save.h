// One copy of the text screen taken straight from video memory, and written back:
// the sysop functions that show something for a moment give the screen back as it
// was.
#pragma once

// Takes the screen (as many bytes as the configured screen size gives) and the
// cursor into the door state's saved screen.
void SaveScreen();
// Writes the saved screen back (never more than the save took, never more than the
// screen now shows), restores the cursor and empties the saved screen. Nothing when
// no screen is saved.
void RestoreScreen();
// The number of video-memory bytes a saved screen holds for the configured screen
// choices (25 lines: 4000 ... 60 lines: 9600).
int SavedScreenBytes();
