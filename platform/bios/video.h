// The PC text screen's services: the video BIOS over the video state the machine
// holds (platform/cpu/video_state.h: the cells, mode, cursor shape, border,
// blink) and the run-time's text-window operations on top of it (window, cursor, raw write,
// clear to end of row, current attribute).
//
// Cursor positions given to and returned by the window operations are relative to
// the current text window (column 1..80, row 1..window height). The console front
// end (terminal or nothing) draws the cells; the door only writes them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/cpu/video_state.h"

namespace pc {

// The video state of the installed machine.
VideoState& Video();

// Selects text mode 2 or 3; with `font8x8` the screen has 50 rows, else 25. Clears
// the screen, makes the window the whole screen, homes the cursor and sets the
// current attribute to the one the screen had when the program started.
void SetTextMode(int mode, bool font8x8);
int ScreenRows();

// Sets the text window (1-based, inclusive). A window outside the screen is
// ignored. The cursor goes to the window's top left.
void SetWindow(int x1, int y1, int x2, int y2);
int WindowTop();     // first screen row of the window (1-based)
int WindowBottom();  // last screen row of the window (1-based)

// Moves the cursor within the window; a position outside it is ignored.
void GotoXY(int x, int y);
int WhereX();
int WhereY();

// Raw write: the glyph in the current attribute; 13 carriage return, 10 line feed
// (scrolling the window at its bottom), 8 backspace (not past column 1), 7 bell.
// Past column 80 the cursor wraps to the next row.
void CrtWrite(uint8_t c);
void CrtWrite(const char* text, size_t length);
// Lines for the sysop in the middle of the door's output (a notice): the text
// starts on a row of its own (the row below the cursor's, or the cursor's own row
// when the cursor stands at its start; the window scrolls when there is none) and
// fills its rows to their end; then the cursor goes back where it was (a row up
// for each scroll meanwhile), so the output goes on where it was. Each row it
// takes gets back what it covered when the output first draws in it. A text
// written aside right after another (nothing drawn between) follows it.
void CrtWriteAside(const char* text, size_t length);
// True while nothing has changed on the screen since the last CrtWriteAside.
bool AsideLast();
// Clears from the cursor to the end of its row in the current attribute.
void ClrEol();
// Clears the window in the current attribute and homes the cursor.
void ClrScr();

uint8_t TextAttr();
void SetTextAttr(uint8_t attr);
// A foreground of 16 or more blinks (colour & 15); the background shows as & 7.
void TextColor(int foreground);
void TextBackground(int background);

// The speaker.
void Sound(int hz);
void NoSound();

// Resets the whole video state as a new machine has it (25 rows, mode 3, grey on
// black, window whole screen), as after a power-on.
void ResetVideo();

}  // namespace pc
