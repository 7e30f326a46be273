// The BBS's colour codes ("@X1F") and MCI codes ("@USERNAME@", alignment ":A"/":B")
// turned into what is sent: ANSI colour sequences for ANSI callers, the caller's and
// the BBS's values, and the side effects of the acting codes (pause, delay, hang-up,
// cursor positioning, paging on and off).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vellomar {

enum class ExpandPass {
  kLive,     // side-effect codes are carried out
  kCapture,  // the copy for the capture file: HANGUP, DELAY and PAUSE do not act
};

// An expanded text: three strings of at most 255 characters, filled in turn.
struct OutputPieces {
  std::string piece[3];
};

// Marks the characters of a text that other users wrote (a handle, a location):
// in them only colour codes act; every other code shows as the characters stored.
// Empty: no such characters. Otherwise one entry per character of the text.
using LiteralMask = std::vector<bool>;

// Expands `text` (cut to 255 characters first) in the given pass.
OutputPieces ExpandCodes(const std::string& text, ExpandPass pass, const LiteralMask& literal = {});

// The position of a conference in the caller's access group's conference order
// (the ".NFO" file); 0 for conference 0, -1 when not listed.
int16_t ConferenceOrdinal(uint8_t conference);

// The custom text list that "@MCI<digit>" inserts from; nothing in this system
// adds to it.
std::vector<std::string>& CustomTexts();

}  // namespace vellomar
