// The node's timed events (EVENTS.<node>): the one due is run from the idle check,
// and the next one is chosen for the status line and the next check.
#pragma once

#include <cstdint>
#include <string>

namespace vellomar {

// Runs NextEvent (beeps, a display, off hook, hang-up, forced logoff) and keeps a
// copy of it in LastEvent. The border turns red; it turns black again after the
// kinds the door does nothing for (no event, a BBS reset or exit, an online door).
void RunEvent();
// Chooses the event after the current minute into NextEvent; NextEvent stays as it
// is when the file is missing or no line qualifies.
void FindNextEvent();
// The same choice, made as if the clock stood at `from` (HH:MM:SS): the event that
// follows one that ran late.
void FindNextEventAfter(const std::string& from);

// The same choice from `from` (HH:MM:SS) with no line held back for having run
// last: after a jump of the clock by more than a day, when it ran a day ago.
// Once a line is chosen, LastEvent's time no longer names one ("xx:xx").
void FindNextEventFromScratch(const std::string& from);
// The clock time HH:MM:00 of a minute count.
std::string MinuteText(int64_t minutes);

// The clock as a count of minutes from a fixed day, so that a door that was busy
// past an event's minute can be told from a clock that was set back.
int64_t ClockMinutes();
// The first minute count after `after` at which the event time HH:MM comes round;
// -1 for a text that is no clock time.
int64_t EventMomentAfter(int64_t after, const std::string& time);

}  // namespace vellomar
