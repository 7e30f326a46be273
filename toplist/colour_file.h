// The report's nine colour slots and the colour file VELLOMAR.INI that changes
// them. Each slot holds a BBS colour code (at most 4 characters) that the report
// puts in front of one kind of text: 1 the frame, 2 the column titles and the
// left half of the totals, 3 the right half of the totals, 4 the rank, 5 the
// handle, 6 the location, 7 the bytes, 8 the files, 9 the calls.
#pragma once

#include <array>
#include <string>

namespace vellomar {

using ColourSlots = std::array<std::string, 9>;  // slot n is element n - 1

// "@X01", "@X17", "@X13", "@X07", "@X03", "@X05", "@X07", "@X03", "@X05".
ColourSlots DefaultColourSlots();

// When `dos_path` exists (can be opened for reading), reads it into the slots:
// the first 4 characters of each line, taken as they stand, fill slots 1, 2, ...
// in turn; a line beginning with ";" is a comment and fills none; an empty line
// fills its slot with the empty text. Reading stops after the ninth slot or at
// the end of the file (a Ctrl-Z ends it too), which is tested after each line, so
// a file of 0 bytes empties slot 1. A missing file leaves the slots as they are;
// a failure to open, read or close the file once it exists is fatal.
void ReadColourFile(const std::string& dos_path, ColourSlots* slots);

}  // namespace vellomar
