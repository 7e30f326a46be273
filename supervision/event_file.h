// The node's events file, EVENTS.<node> in the BBS's data directory: one timed
// event a line ("04:00 RESET", "23:30 TYPE EVENT.ANS"), written by the BBS and only
// read by the door. Here the lines are read and one is turned into an event slot;
// the schedule (event_schedule.h) decides when to look and what runs.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "door/door_session.h"

namespace vellomar {

// The type byte of an event: its kind in the low four bits (1 BBS reset, 3 online
// door, 4 CD start, 5 CD stop, 6 a file for the caller, 7 offline door, 8 beeps,
// 9 forced logoff), and above them:
constexpr uint8_t kEventWithoutCaller = 0x10;  // only for a node without a caller
constexpr uint8_t kEventWithCaller = 0x20;     // only with a caller on line
constexpr uint8_t kEventHangUp = 0x40;
constexpr uint8_t kEventOffHook = 0x80;

// <DataDir>\EVENTS.<DropNode>.
std::string EventsFilePath();

// True for a clock time HH:MM from 00:00 to 23:59 (two digits each).
bool IsEventTime(const std::string& word);
// The minute of the day (0 to 1439) of a clock time HH:MM or HH:MM:SS whose first
// five characters make a valid event time; -1 otherwise.
int EventMinuteOfDay(const std::string& time);
// Seconds in whole minutes going forward from clock time `from` (HH:MM:SS) to the
// event time `time` (HH:MM): 0 for the same minute, up to 86340 for the minute
// before. -1 when either is no clock time.
int32_t EventDistance(const std::string& from, const std::string& time);

// Reads the events file at `dos_path` (which exists) once and returns the text of
// the line that comes next after clock time `from` (HH:MM:SS): the nearest time
// forward, the later line on a tie, never a line at the minute of `from` or at
// `last_time` (the time of the event that ran last). Comments (";" first), empty
// lines and lines whose first word is no valid time are passed over. Nothing when
// no line qualifies. A failed open, read or close ends the program.
std::optional<std::string> ChooseEventLine(const std::string& dos_path, const std::string& from,
                                           const std::string& last_time);

// Makes `slot` the event of one line of the file (whose first word is its time).
// The line's own keywords give the type byte, the last one deciding; an argument
// is word 3 cut to 30 characters, and a line whose keywords take none keeps the
// argument `slot` had.
void ParseEventLine(const std::string& line, EventSlot* slot);

}  // namespace vellomar
