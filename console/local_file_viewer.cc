// Alt-V: the sysop types the name of a file on the local keyboard and the door
// shows that file to the caller. The prompt lives on the local screen only, over
// a saved copy of it, so the sysop gets the screen back as it was before the file
// follows on both sides. While the sysop types, the caller's line is still
// watched: a lost carrier ends the call as it would anywhere else.
#include "console/local_file_viewer.h"

#include <algorithm>
#include <string>

#include "comm/comm_port.h"
#include "console/local_console.h"
#include "console/screen_save.h"
#include "door/door_session.h"
#include "door/shutdown.h"
#include "door/string_table.h"
#include "output/file_display.h"
#include "output/output_pipeline.h"
#include "output/prompts.h"
#include "output/text_utils.h"
#include "platform/bios/keyboard.h"
#include "platform/cpu/machine.h"

namespace vellomar {

namespace {

constexpr int16_t kAskEntry = 73;
constexpr int16_t kShowEntry = 74;
constexpr int kMaxFileName = 126;
constexpr uint8_t kEnter = 13;
constexpr uint8_t kBackspace = 8;
constexpr uint8_t kEscape = 27;
// How long one pass of the wait sleeps when no key comes: the carrier is looked at
// again after it.
constexpr int kCarrierLookMs = 250;

// A remote node whose caller has gone ends the call.
void CheckCarrier() {
  if (Config().ConnectSpeed() != 0 && !Drop().LocalOnly() && !CommCarrier()) {
    ShutDown(0, "Lost carrier", true);
  }
}

uint8_t WaitLocalKey() {
  while (!pc::KeyPressed()) {
    CheckCarrier();
    pc::IdleFor(kCarrierLookMs);
  }
  return pc::ReadKey();
}

// The echo may run past column 80 onto the next row: each character is erased
// where it stands, across the row end.
void EraseChars(size_t n) {
  for (size_t i = 0; i < n; ++i) EraseLeftOfCursor();
}

}  // namespace

std::string LocalReadLine(int max_length) {
  std::string line;
  const size_t max = max_length < 0 ? 0 : std::min<size_t>(static_cast<size_t>(max_length), kMaxText);
  for (;;) {
    const uint8_t key = WaitLocalKey();
    if (key == 0) {
      pc::ReadKey();  // the scan code of an extended key: no character
      continue;
    }
    if (key == kEnter) break;
    if (key == kBackspace) {
      if (!line.empty()) {
        EraseChars(1);
        line.pop_back();
      }
    } else if (key == kEscape) {
      EraseChars(line.size());
      line.clear();
    } else if (key >= 32 && key != 127 && line.size() < max) {
      line += static_cast<char>(key);
      LocalRawWrite(std::string(1, static_cast<char>(key)));
    }
  }
  return line;
}

void ViewLocalFile() {
  PrintLine(GetString(kAskEntry));
  SaveScreen();
  LocalPrintCodes("@X07Enter local filename to view:");
  const std::string name = LocalReadLine(kMaxFileName);
  RestoreScreen();
  PrintLine(GetString(kShowEntry));
  // (A chat keeps its own paging: nothing shown in it pauses for a page.)
  if (!Door().InChat) Door().PagingOn = true;
  // A name that finds no file shows the caller nothing after the line above: the
  // sysop, who typed it, is told.
  if (!DisplayFile(name)) WriteSysopNotice("\xFE " + name + ": no such file to view; the caller was shown nothing");
  PausePrompt();
}

}  // namespace vellomar
