// The sample door: a second program on the door framework, the one a door author
// copies. Where the top list only prints, this one waits for the caller, so every
// piece of the sysop's seat can be reached on a real call: a welcome screen chosen
// by graphics mode and access group, a line typed by the caller, a yes/no
// question, a long text with page pauses, and a menu that waits until the caller
// leaves or the sysop ends the call.
#pragma once

#include <string>

namespace vellomar {

// The door's main line, after the kit's start: returns 0 when the caller goes back
// to the BBS. The sysop's keys, the time limit, the idle time-out and a lost
// carrier end it through the shutdown with their codes.
int SampleDoor();
// The whole program as the PC runs it (the kit's start, SampleDoor, the close),
// for running it in process: returns the exit code; start-up failures end it
// with 1 (sample_door_in_process.cc).
int SampleDoorMain();

// The welcome screen's base name in the caller's text directory: "DOORALL", so an
// access group's own variant (DOOR<group>) is preferred when the BBS has one.
extern const char* const kWelcomeName;
// The number of lines of the long text.
constexpr int kStoryLines = 60;
// Line n (1 to kStoryLines) of the long text.
std::string StoryLine(int n);

}  // namespace vellomar
