// The emulated PC's settings (the DOOR_ environment variables), checked as the PC
// reads them and before anything is opened. The door checks them at boot and
// `bbsfile check` with the same functions, so that the tool says exactly what
// the door would say: a setting that cannot work is the door's end with exit
// code 1 and that message; a DOOR_ name the PC does not know is a warning naming
// it (a typo such as DOOR_COM9 or DOOR_DRIVE_CC would otherwise do nothing).
//
// Messages carry no mark; the door puts its "■ " before them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pc {

struct SettingsReport {
  std::vector<std::string> warnings;  // one line per unknown DOOR_ setting
  std::vector<std::string> errors;    // one line per setting that cannot work
};

// Checks every setting in the environment, in the order the PC reads them:
// DOOR_CONSOLE, DOOR_CLOCK_RATE, DOOR_FOSSIL, DOOR_HANDED, DOOR_DROP_CHARSET,
// then DOOR_COM1..8 with their _BASE and _IRQ. Wires are read, not opened: a connection refused or a device that
// cannot be opened shows only when the door opens it.
SettingsReport CheckSettings();

// One setting at a time, for the code that reads it. Each returns "" for a good
// value (and the value read, where there is one), else the message.
std::string CheckConsoleSetting(const std::string& value);
std::string CheckClockRateSetting(const std::string& value, int* rate);
std::string CheckFossilSetting(const std::string& value);
std::string CheckPortBaseSetting(int com, const std::string& value, uint16_t* base);
std::string CheckPortIrqSetting(int com, const std::string& value, int* irq);
std::string CheckPortWireSetting(int com, const std::string& value);
// DOOR_HANDED: how a socket handed over by a drop file is taken, telnet or raw.
std::string CheckHandedSetting(const std::string& value);
// DOOR_DROP_CHARSET: the character set of the texts in another BBS's drop file,
// cp437 or utf8 (read by the door's start from that file).
std::string CheckDropCharsetSetting(const std::string& value);

// The warning for each DOOR_ variable of the environment that is no setting of
// the PC, in the environment's order.
std::vector<std::string> UnknownSettingWarnings();

}  // namespace pc
