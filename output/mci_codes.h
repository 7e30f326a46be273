// The MCI codes of the expander: their names in the order of comparison and the
// value each one inserts (with the effects of the acting ones). Used only by the
// code expander.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "output/code_expander.h"

namespace vellomar {

enum class MciCode : uint8_t {
  kBaudStr, kBoardName, kBytesAvail, kCalls, kComputer, kConfNum, kConfName, kCpsDown,
  kCpsUp, kLeft, kRight, kRealName, kLocation, kPhone, kWho1, kLastDir, kSysop, kHangUp,
  kLocated, kUserName, kSentBy, kName, kOnlineBaud, kNode, kNetName, kEnter, kTimeLeft,
  kTime, kDate, kDelay, kProtocol, kPauseOff, kPauseOn, kPause, kDlBytes, kRatioType,
  kRatio, kMsgLeft, kMsgRead, kLastDateOn, kSecurity, kUpBytes, kDlFiles, kUpFiles, kUp,
  kDown, kGotoXy, kMci,
};

// Finds the first code (in table order) whose name the characters from `at` on,
// upper-cased, begin with; only characters before `end` take part. In the capture
// pass HANGUP is no name. On a match stores the code and its name's length.
bool MatchMciName(const std::string& text, size_t at, size_t end, ExpandPass pass, MciCode* code,
                  size_t* name_length);

struct MciExpansion {
  std::string text;         // what the code inserts
  int width = -1;           // the remembered width it leaves; -1 leaves it unchanged
  size_t next = 0;          // the position after the characters the code reads itself
  bool keep_colon = false;  // "@MCI<d>" without a text: a ":" after it may start an alignment
};

// Makes the expansion of `code` and carries out its effects (hang-up, delay, pause
// prompt, paging, cursor positioning). `code_start` is the position of its "@", `at`
// the position after its name; the code reads no character at or after `end`.
MciExpansion ExpandMci(MciCode code, const std::string& text, size_t code_start, size_t at, size_t end,
                       ExpandPass pass);

}  // namespace vellomar
