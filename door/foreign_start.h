// The door's start from another BBS's drop file (the setting DOOR_DROP): steps 2
// to 9 of the start-up done from DOOR32.SYS, DOOR.SYS or DORINFOx.DEF and the
// door's own settings file instead of CONFIG.<node> and KOLDOOR.<node>. It fills
// the configuration and the drop record in memory as the BBS's own files would,
// so that everything after start-up works as ever; no node file is written for
// such a start (the other BBS reads none).
#pragma once

#include <string>

#include "door/door_ini.h"
#include "door/foreign_drop.h"

namespace vellomar {

// The setting that names the drop file.
extern const char* const kDropSetting;
// The setting that names the door's settings file; without it DOOR.INI in the
// door's own directory is read when it is there.
extern const char* const kDoorIniSetting;

// The setting that tells the character set of the drop file's texts: cp437 (the
// default) or utf8, for a BBS that writes its users' names in UTF-8.
extern const char* const kDropCharsetSetting;

// The drop file of this start: the command line's -D, else DOOR_DROP; empty for none.
std::string DropFilePath();

// True when the command line (-D) or DOOR_DROP names a drop file: the start comes
// from another BBS's drop file.
bool ForeignDropNamed();

// Start-up steps 2 to 9 from the drop file the command line or DOOR_DROP names:
// reads it and the settings file, fills NodeNumber (the command line's -N beats
// argument 1, which beats the drop file's), QuickStart, BbsConfig and the drop
// record, puts the caller's line on its COM port (see TakeTheLine in
// foreign_start.cc: the sysop's wire, a handed descriptor, standard input and
// output, or none), loads the string table. A missing or bad file, a bad line
// or node ends the program with the start-up notice and exit code 1.
void StartFromForeignDrop();

// The door's settings file (door_settings_file.h) read over the defaults; a bad
// file ends the start-up with its notice.
DoorIni ReadDoorSettings();

// Puts what `drop` and `ini` say into the door's configuration and drop record
// for node `node` (the rest of both stays as it is: zero at start-up).
void FillFromForeignDrop(const ForeignDrop& drop, const DoorIni& ini, int node);

}  // namespace vellomar
