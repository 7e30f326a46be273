#include "sampledoor/sample_door.h"

#include "comm/comm_port.h"
#include "console/key_readers.h"
#include "door/door_session.h"
#include "door/shutdown.h"
#include "door/startup.h"
#include "door/text_directory.h"
#include "output/file_display.h"
#include "output/output_pipeline.h"
#include "output/prompts.h"
#include "output/text_utils.h"
#include "supervision/chat_text.h"

namespace vellomar {

const char* const kWelcomeName = "DOORALL";

namespace {

constexpr int kNameLength = 30;

// Prints `before`, the caller's own text shown exactly as typed (no code in it
// acts, colour codes included, as in the chats), then `after`, with a line end.
void PrintLineWithTyped(const std::string& before, const std::string& typed, const std::string& after) {
  PrintTyped(before, typed);
  PrintLine(after);
}

// Asks until the caller answers Y or N; Enter takes the default.
bool AskYesNo(const std::string& question, bool default_yes) {
  Print("@X0E" + question + (default_yes ? " (Y/n)? " : " (y/N)? ") + "@X07");
  for (;;) {
    const uint8_t key = GetKey();
    const char c = static_cast<char>(key >= 'a' && key <= 'z' ? key - 32 : key);
    if (c == 'Y' || c == 'N' || c == '\r') {
      const bool yes = c == '\r' ? default_yes : c == 'Y';
      PrintLine(yes ? "Yes" : "No");
      return yes;
    }
  }
}

void ShowWelcome() {
  if (!DisplayFile(CallerTextDir() + "\\" + kWelcomeName)) {
    // A BBS without the screen still greets its caller.
    PrintLine("@X0FWelcome to the sample door, @USERNAME@!@X07");
  }
}

// The long text with page pauses: the more prompt comes when a page is full, and
// its answers ("N" stops, "NS" runs on without pauses) act here as in a display.
void ShowStory() {
  DoorSession& d = Door();
  d.PagingOn = true;
  d.LineCounter = 1;
  for (int n = 1; n <= kStoryLines; ++n) {
    PrintLine(StoryLine(n));
    if (d.OutputStopped) {
      d.OutputStopped = false;
      break;
    }
  }
  // Paging on again after a non-stop answer, counting afresh as a display does.
  if (!d.PagingOn) d.LineCounter = 1;
  d.PagingOn = true;
}

void ShowMenu() {
  PrintLine("");
  PrintLine("@X0B[@X0FW@X0B] Welcome screen  [@X0FS@X0B] Story  [@X0FT@X0B] Time left  [@X0FQ@X0B] Back to the BBS@X07");
  Print("@X0FYour choice: @X07");
}

}  // namespace

std::string StoryLine(int n) {
  return "@X0E" + IntToText(static_cast<int16_t>(n), 2) + "@X07  Line " + std::to_string(n) + " of " +
         std::to_string(kStoryLines) + " of the sample door's long text, printed with paging on.";
}

int SampleDoorMain() {
  // The comm driver's state is set up before anything else runs.
  CommInitialise();
  DoorStartUp();

  ShowWelcome();

  Print("@X0FWhat shall the door call you? @X07");
  const std::string name = ReadLine(kNameLength);
  PrintLine("");
  PrintLineWithTyped("@X0BHello, @X0F", name.empty() ? std::string("stranger") : name, "@X0B!@X07");

  if (AskYesNo("Read the door's long text", true)) ShowStory();
  PausePrompt();

  for (;;) {
    ShowMenu();
    const uint8_t key = GetKey();
    const char c = static_cast<char>(key >= 'a' && key <= 'z' ? key - 32 : key);
    switch (c) {
      case 'W':
        PrintLine("W");
        ShowWelcome();
        break;
      case 'S':
        PrintLine("S");
        ShowStory();
        break;
      case 'T':
        PrintLine("T");
        PrintLine("@X0BYou have @X0F@TIMELEFT@@X0B minutes left.@X07");
        break;
      case 'Q':
        PrintLine("Q");
        PrintLine("@X0BBack to the BBS. See you soon!@X07");
        CloseDoor();
        return 0;
      default:
        // Anything else (an arrow, a sysop key that returned) shows the menu again.
        PrintLine("");
        break;
    }
  }
}

}  // namespace vellomar
