// The line chat's replacement table, WORDWRAP.CFG in the BBS's SystemDir: typing
// shortcuts and corrections that the chat puts in place of a text as soon as it
// has been typed ("TEH THE", "BRB BE_RIGHT_BACK").
#pragma once

#include <string>
#include <vector>

namespace vellomar {

// One entry: the text to find, in capitals, and the text put in its place, in the
// letter case of the file. An underscore in the file stands for a blank in both.
struct Replacement {
  std::string find;
  std::string replace;
};

// The most lines of the file that are read.
constexpr size_t kReplacementLines = 25;

// The entry made from one line of the file: its first 45 characters, the first
// word to find and the second to put in its place (a line of one word puts a
// single blank in its place). A line with nothing to find (empty or blanks only)
// gives no entry: false.
bool ParseReplacement(const std::string& line, Replacement* entry);

// The entries of the first 25 lines of SystemDir\WORDWRAP.CFG, in file order;
// none when the file cannot be opened. A read or close failure of the opened file
// ends the program with a fatal I/O error.
std::vector<Replacement> LoadReplacementTable();

}  // namespace vellomar
