// The door framework's one global state, alive from start-up to the end of the
// program: the node, the BBS configuration, the caller's drop record, the string
// table, the capture file and the run-time fields of the call.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "door/bbs_config.h"
#include "door/drop_record.h"
#include "platform/cpu/cpu.h"
#include "platform/dos/text_file.h"

namespace vellomar {

// A timed event: time of day HH:MM, type byte, argument (at most 30 characters).
struct EventSlot {
  std::string time;
  uint8_t type = 0;
  std::string argument;
};

// A copy of the text screen: video memory from its first byte (character and
// attribute per cell, 160 bytes a row; only the configured screen size is filled)
// and the cursor in the text window at the time of the save.
struct SavedScreenRecord {
  std::array<uint8_t, 10000> screen{};
  uint16_t bytes = 0;  // how many bytes the save took
  uint8_t cursor_x = 1, cursor_y = 1;
};

struct DoorSession {
  int NodeNumber = 0;
  bool QuickStart = false;
  // Started from another BBS's drop file: that BBS reads no node file, so none
  // is written.
  bool FromForeignDrop = false;
  // The caller's line is the other BBS's (a descriptor it handed over, standard
  // input and output): when time runs out the door leaves the caller to it, so
  // that its own log-off runs.
  bool LineKeptByBbs = false;
  BbsConfig Config;
  DropRecord Drop;
  // Entries 1 to 200 of the BBS's string table; empty when not loaded.
  std::vector<std::string> Strings = std::vector<std::string>(200);
  // The string table's file was found and opened by the last load.
  bool StringTableOpened = false;
  // The capture text file while capture is on.
  std::unique_ptr<pc::TextFile> CaptureFile;

  // Run-time fields.
  bool PagingOn = false;
  uint8_t LineCounter = 1;
  bool OutputStopped = false;
  uint8_t LocalLines = 25;
  int32_t TimeAllowance = 0;
  bool TimeWarned = false;
  bool ForcedLogoff = false;
  // The supervision keeps the time limit: CheckTimeLeft has run (a program that
  // never waits for a key, the top list, has none, even while a send waits).
  bool TimeWatched = false;
  uint8_t StatusPage = 1;
  bool DisplayAbortOn = false;
  std::string LastKeyTime;
  EventSlot NextEvent{"00:00", 1, ""};
  EventSlot LastEvent{"xx:xx", 0, ""};
  // Keyboard and sysop keys.
  uint8_t KeySource = 0;
  uint8_t PageCycle = 0;
  bool ArrowUp = false, ArrowDown = false, ArrowLeft = false, ArrowRight = false;
  // A chat is running: the key readers do not start another one.
  bool InChat = false;
  // What the sysop did in the door's waits since the door last asked
  // (TakeSysopInterruption): a chat ran, another function key was served.
  bool ChatHappened = false, SysopKeyHappened = false;
  // The inactivity count of the timed key waits (GetKeyWithin), kept from one
  // wait to the next so that a door asking again and again keeps the limit: the
  // minute changes counted without a key, and the minute last seen (0: none).
  int TimedIdleCount = 0, TimedIdleMinute = 0;
  // Call supervision.
  uint16_t LastMinute = 0;
  // The minute (ClockMinutes) up to which the event schedule has been served; -1
  // before its first look.
  int64_t EventsLookedAt = -1;
  bool ScreenBlanked = false;
  // Screen save (empty between uses).
  std::unique_ptr<SavedScreenRecord> SavedScreen;

  // The keyboard-break (1Bh) and Ctrl-C (23h) vectors found at start-up.
  pc::InterruptHandler SavedInt1B = nullptr;
  pc::InterruptHandler SavedInt23 = nullptr;
  bool BreakVectorsSaved = false;
};

// The door state. ResetDoorSession puts this struct alone back; a test starts
// from ResetFramework (door/framework_reset.h), which resets it with the rest.
DoorSession& Door();
void ResetDoorSession();

// Shorthands for the records inside the door state.
inline BbsConfig& Config() { return Door().Config; }
inline DropRecord& Drop() { return Door().Drop; }
inline UserRecord& Caller() { return Door().Drop.user; }
// The caller's graphics mode is "ANS" (any letter case): colours and cursor moves.
bool CallerHasAnsi();

}  // namespace vellomar
