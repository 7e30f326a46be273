// The door's own settings for a start from another BBS's drop file: what the
// Parts need that such a file lacks (directories, the sysop's name, macros, the
// status line's colours). A small text file in the INI style:
//
//   ; a comment (also "#"); a [section] line is allowed and means nothing,
//   ; except the section named after the door, which holds the door's own keys
//   TextDir = C:\DOORS\SAMPLE
//
// one key a line, letters of the key in any case, blanks around key and value
// ignored. Every key has a default, so a door runs with the drop file alone:
//
//   key               value                                   default
//   TextDir           directory of the display files           the door's directory
//   StringDir         directory of STRS<language>.<node>,       the door's directory
//                     WORDWRAP.CFG and CONFCFG.<node>
//   DataDir           directory of EVENTS.<node>                the door's directory
//   LogDir            LOG<node>.TXT and KOLCAP.<node>           the door's directory
//   NfoDir            conference description files              the door's directory
//   SysopName         the sysop's name                          the drop file's, else "Sysop"
//   BoardName         the BBS's name                            the drop file's, else empty
//   Language          1 to 5: the string table and text files   1
//   StatusLine        on / off: the status line at start        on
//   StatusForeground  0 to 15                                   15
//   StatusBackground  0 to 15                                   1
//   StatusHighlight   0 to 15                                   14
//   ScreenLines       25 or 50                                  25
//   CommDriver        UART or FOSSIL                            UART (FOSSIL when DORINFOx.DEF says so)
//   HangupText        sent before a hang-up (then two CRs)      empty
//   PageLength        the caller's page length where the drop   24
//                     file gives none
//   Capture           on / off: capture from the start          off
//   Door32TimeLeft    minutes / seconds: what DOOR32.SYS line 9   minutes, seconds
//                     counts                                    from WWIV (line 4)
//   Macro1..Macro20   Shift-F1..F10, Ctrl-F1..F10               empty
//
// Directories are DOS paths (through the drive mapping) or host paths; "the door's
// directory" is the working directory the BBS starts the door in.
//
// The door's own keys (those it declared, DoorProgram::settings) may stand at the
// top level or in its section ("[oneliner]"); a key that is neither the kit's nor
// the door's is refused, so that a mistyped key is found.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace vellomar {

struct DoorIni {
  std::string text_dir, string_dir, data_dir, log_dir, nfo_dir;
  std::string sysop_name, board_name;
  bool sysop_name_set = false, board_name_set = false;
  int language = 1;
  bool status_line = true;
  int status_foreground = 15, status_background = 1, status_highlight = 14;
  int screen_lines = 25;
  int comm_driver = 0;  // 0: not set; 1 FOSSIL, 2 UART
  std::string hangup_text;
  int page_length = 24;
  bool capture = false;
  int door32_time = 0;  // 0: by the BBS that wrote the file; 1 minutes, 2 seconds
  std::string macros[20];
  // The door's own keys as given (key as written, value), in file order.
  std::vector<std::pair<std::string, std::string>> door_values;
};

// The defaults, with every directory `door_dir`.
DoorIni DefaultDoorIni(const std::string& door_dir);

// Reads the settings `text` (a file's bytes) over `*ini`. False with one line for
// the sysop in `*error` ("line 3: ...") for an unknown key, a line without "=",
// a value out of range or too long. `door_name` names the door's own section;
// `is_door_key` tells the door's own keys (null: the door has none).
bool ParseDoorIni(const std::string& text, DoorIni* ini, std::string* error, const std::string& door_name = "",
                  bool (*is_door_key)(const std::string& key) = nullptr);

}  // namespace vellomar
