#include "sampledoor/sample_door.h"

#include <string>

#include "vellomar/door.h"

namespace vellomar {

const char* const kWelcomeName = "DOORALL";

namespace {

constexpr int kNameLength = 30;

void ShowWelcome() {
  if (!DisplayFile(CallerTextDir() + "\\" + kWelcomeName)) {
    // A BBS without the screen still greets its caller.
    PrintLine("@X0FWelcome to the sample door, @USERNAME@!@X07");
  }
}

// The long text with page pauses: the more prompt comes when a page is full, and
// its answers ("N" stops, "NS" runs on without pauses) act here as in a display.
void ShowStory() {
  SetPaging(true);
  for (int n = 1; n <= kStoryLines; ++n) {
    PrintLine(StoryLine(n));
    if (TakeOutputStopped()) break;
  }
  // Paging on again after a non-stop answer, counting afresh as a display does.
  if (!PagingIsOn()) SetPaging(true);
}

void ShowMenu() {
  PrintLine("");
  PrintLine("@X0B[@X0FW@X0B] Welcome screen  [@X0FS@X0B] Story  [@X0FT@X0B] Time left  [@X0FQ@X0B] Back to the BBS@X07");
  Print("@X0FYour choice: @X07");
}

}  // namespace

std::string StoryLine(int n) {
  std::string number = std::to_string(n);
  if (number.size() < 2) number = " " + number;
  return "@X0E" + number + "@X07  Line " + std::to_string(n) + " of " + std::to_string(kStoryLines) +
         " of the sample door's long text, printed with paging on.";
}

int SampleDoor() {
  ShowWelcome();

  Print("@X0FWhat shall the door call you? @X07");
  const std::string name = ReadLine(kNameLength);
  PrintLine("");
  // The caller's own text is shown exactly as typed: no code in it acts.
  PrintTyped("@X0BHello, @X0F", name.empty() ? std::string("stranger") : name);
  PrintLine("@X0B!@X07");

  if (AskYesNo("@X0ERead the door's long text", true)) ShowStory();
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
        return 0;
      default:
        // Anything else (an arrow, a sysop key that returned) shows the menu again.
        PrintLine("");
        break;
    }
  }
}

}  // namespace vellomar
