// The Vellomar door kit: everything a door author needs, in one header.
//
// A door is a program the BBS starts for one node while a caller is on line. The
// kit finds the caller (this BBS's own files, another BBS's drop file, or a made-up
// local caller), opens the caller's line, keeps the sysop's status line and
// function keys, watches carrier, time limit and inactivity, and puts the caller
// back to the BBS at the end. A door is a main line of plain calls:
//
//   #include <vellomar/door.h>
//
//   int Hello() {
//     vellomar::PrintLine("@X0FHello, @USERNAME@!@X07");
//     vellomar::PausePrompt();
//     return 0;
//   }
//
//   int main(int argc, char** argv) {
//     return vellomar::RunDoor(argc, argv, {"hello", "1.0", "Says hello."}, Hello);
//   }
//
// Texts are bytes in code page 437 (the PC's character set, what BBS callers'
// terminals show), at most 255 characters where a call says so. Colour codes
// ("@X" background digit, foreground digit: "@X1F" white on blue) and MCI codes
// ("@USERNAME@", "@TIMELEFT@") in printed texts are expanded for the caller and
// the sysop's screen alike. doc/door-kit-guide.md is the author's guide and
// doc/door-kit-reference.md the reference; every name here is public and stable.
//
// Calls that wait for the caller (the key readers, the prompts, the line inputs)
// serve the sysop's keys and watch the call while they wait, and may never return:
// a lost carrier, the time limit, five minutes without a key, or the sysop's
// hang-up or exit key end the program there, through ShutDown.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace vellomar {

// ---------------------------------------------------------------------------
// The door's start and end.

// One of the door's own settings: a key the door reads with DoorSetting, given
// by the sysop in DOOR.INI (at the top level or in a section named after the
// door: "[oneliner]"), else its default.
struct DoorSettingKey {
  std::string key;
  std::string default_value;
  std::string help;  // one line for --help
};

// What the door tells about itself.
struct DoorProgram {
  DoorProgram() = default;
  DoorProgram(std::string door_name, std::string door_version, std::string door_description)
      : name(std::move(door_name)), version(std::move(door_version)), description(std::move(door_description)) {}
  std::string name;         // "oneliner": --version, --help, stamped lines, the end line
  std::string version;      // "1.0"
  std::string description;  // one line for --help
  // More --help text: the door's own arguments (after the node) and anything else.
  std::string arguments_help;
  std::vector<DoorSettingKey> settings;
  // Paging on from the start: the door's long texts pause when a page is full
  // (the kit's own start leaves it off until a display or @PAUSEON@ sets it).
  bool paging_at_start = false;
  // How the end line reads when the door returns 0 with nothing else to tell.
  std::string done = "the caller went back to the BBS";
};

// The whole life of a door: answers --help and --version, reads the command line
// (the options below, then the node, then the door's own arguments), boots the
// PC from the settings, starts the door (this BBS's files, another BBS's drop file
// or a local caller), runs `door_main` and closes the door when it returns.
// Returns the exit code: door_main's value, 1 for a failed start-up or a setting
// that cannot work, the shutdown's code when a call was ended.
//
//   -D PATH, --drop PATH   another BBS's drop file: DOOR32.SYS, DOOR.SYS, DORINFOx.DEF
//   -N NODE                the node, 1 to 225 (beats the drop file's)
//   -H HANDLE              the caller's socket or comm handle (beats the drop file's)
//   -L, --local            a made-up local caller: no BBS files at all
//   --                     the end of the options
int RunDoor(int argc, char** argv, const DoorProgram& program, int (*door_main)());

// The door's own arguments: the command line after the options and the node.
std::vector<std::string> DoorArguments();

// The value of one of the door's own settings (DoorProgram::settings): what
// DOOR.INI says, else the default. Empty for a key the door did not declare.
std::string DoorSetting(const std::string& key);

// Closes the capture file, releases the door's memory and closes the port
// without dropping the line: the caller goes back to the BBS. RunDoor does it
// when door_main returns; calling it earlier is allowed.
void CloseDoor();
// Ends the call at once with exit code `code` (0; 100 is the sysop's exit): the
// node file, on a remote node the hang-up when `hangup` is set, the closing lines
// on the sysop's screen, the reason line when `reason` is not empty. Never returns.
[[noreturn]] void ShutDown(uint8_t code, const std::string& reason, bool hangup);
// Appends "HH:MM:SS  text" to the node's activity log (nothing on a local logon).
void WriteLog(const std::string& text);

// ---------------------------------------------------------------------------
// Output to the caller and the sysop's screen.

// Characters of a text to be shown as they stand (no code in them acts).
using LiteralMask = std::vector<bool>;

// Expands the codes, shows the text on the sysop's screen, copies it to the
// capture file when capture is on and sends it to the caller; no line end.
void Print(const std::string& text, const LiteralMask& literal = {});
// As Print, then a line end; counts the line and pauses with the more prompt when
// paging is on and the caller's page is full.
void PrintLine(const std::string& text, const LiteralMask& literal = {});
// Prints `prefix` (its codes act) followed by `typed`, what a caller typed, shown
// as typed: no code in it acts. No line end. The whole is cut to 255 characters.
void PrintTyped(const std::string& prefix, const std::string& typed);
// Sends the text to the caller unchanged (no codes expanded); no line end.
void SendRaw(const std::string& text);
// As SendRaw, then a line end; counts the line but never pauses.
void SendRawLine(const std::string& text);

// Shows a prepared screen: `name` without extension becomes the caller's variant
// (NAME.PCB with colour codes, NAME.ANS, or NAME.ASC for a caller without ANSI),
// codes expanded and page pauses on. False when no such file could be opened.
bool DisplayFile(const std::string& name);
// As DisplayFile, the file's bytes sent unchanged.
bool DisplayFileRaw(const std::string& name);
// The directory of the caller's language's prepared screens (a DOS path).
std::string CallerTextDir();

// Paging: on, the more prompt comes when the caller's page is full, counted from
// here. A display turns it on; "NS" at the more prompt turns it off.
void SetPaging(bool on);
bool PagingIsOn();
// True once when the caller answered "N" (stop) at a more prompt since the last
// call: the door's long output should stop there.
bool TakeOutputStopped();

// ---------------------------------------------------------------------------
// Input from the caller and the sysop.

// Waits for one character from either side, with the call's supervision running;
// 0 for the first half of a local extended key.
uint8_t WaitKey();
// The key reader of prompts: the caller's cursor keys give 0 (see TakeArrow), the
// sysop's function keys are served and give 0, ESC and BEL give 0. After a sysop
// chat (F1 to F3) it gives Enter (13): TakeSysopInterruption tells that it was one.
uint8_t GetKey();
// GetKey that gives up after `seconds` (0: waits as GetKey). kTimedOut when the
// time passed; the caller's five-minute inactivity limit and the sysop's keys are
// kept while it waits.
constexpr int kTimedOut = -1;
int GetKeyWithin(int seconds);

// The cursor key behind the last 0 of GetKey, once.
enum class Arrow { kNone, kUp, kDown, kLeft, kRight };
Arrow TakeArrow();

// What the sysop did during the door's waits since the door last asked.
struct SysopInterruption {
  bool chat = false;       // a line or split-screen chat ran
  bool sysop_key = false;  // any other function key was served
  explicit operator bool() const { return chat || sysop_key; }
};
SysopInterruption TakeSysopInterruption();

// Reads keys with echo until Enter; at most `max_length` characters (255 at most)
// are kept. Backspace (8) deletes; every other key, DEL (127) among them, is a
// character. After a sysop chat the Enter GetKey gives ends the line.
std::string ReadLine(int max_length);

// A line input for doors: InputLine.
struct LineInput {
  std::string prompt;       // printed first, and again after a sysop chat
  int max_length = 60;      // 1 to 255
  int timeout_seconds = 0;  // 0: no time-out of its own
  std::string initial;      // shown and editable, as if typed
  // The characters the caller may type (empty: every printable character, 32 to
  // 126 and 128 to 254); others are ignored without an echo.
  std::string allowed;
  bool upper_case = false;  // letters a to z stored and shown in upper case
  bool hidden = false;      // each character echoed as "*"
};
// Reads a line with echo: Backspace (8) and DEL (127) erase, Ctrl-U and Ctrl-X
// erase the line; what is stored is what the caller saw. A sysop chat meanwhile
// does not end the line: it is shown again and the caller goes on typing. True at
// Enter; false when the time-out passed (`*line` holds what was typed).
bool InputLine(const LineInput& input, std::string* line);

// Asks `question` with " (Y/n)? " or " (y/N)? " until the caller answers Y or N;
// Enter takes the default. The answer ("Yes" or "No", with a line end) is shown in
// the normal colour (@X07). A sysop chat meanwhile asks again.
bool AskYesNo(const std::string& question, bool default_yes);
// Shows `prompt` and waits for one of `keys` (letters in any case; the answer is
// upper case), echoed with a line end. Enter gives `enter_key` when it is one of
// `keys`; 0 when `timeout_seconds` (0: none) passed without an answer.
char MenuPrompt(const std::string& prompt, const std::string& keys, char enter_key = 0,
                int timeout_seconds = 0);
// Shows the pause prompt, waits for one key and erases the prompt.
void PausePrompt();

// ---------------------------------------------------------------------------
// The caller and the node.

struct CallerInfo {
  std::string handle;     // the name the caller is known by on the BBS
  std::string real_name;  // empty when the BBS gives none
  std::string location;
  int security = 0;       // the access level, 0 to 255
  int node = 0;           // 1 to 225
  bool ansi = false;      // the caller's terminal takes ANSI colours and moves
  bool local = false;     // a local logon: the sysop is the caller, no line
  int minutes_left = 0;   // whole minutes left in this call
  // Lines per page as the BBS gives it. With paging on, the more prompt comes when
  // that many lines are out since the last key; 0 is the BBS's own rule too, a
  // pause after every line, so a door that pages turns paging off for such a caller.
  int page_length = 0;
  int language = 1;       // 1 to 5: the BBS's language of the caller
};
CallerInfo CallerDetails();
// Whole minutes left in this call, brought up to date.
int MinutesLeft();

// ---------------------------------------------------------------------------
// Files, shared between the nodes. Paths are DOS paths ("C:\DOORS\WALL.TXT",
// through the drive settings DOOR_DRIVE_x) or host paths; a relative path is in
// the working directory the BBS started the door in. Every call returns a DOS
// error number: 0 success, 2 file not found, 3 path not found, 5 access denied,
// 33 lock violation, 80 file exists, 101 disk full; FileErrorText tells it.

using FileHandle = int;
enum class OpenMode { kRead, kReadWrite, kCreate, kAppend };
int OpenFile(const std::string& path, OpenMode mode, FileHandle* handle);
// Creates the file only when no file of that name is there (else 80): of many
// nodes creating it at once, exactly one does.
int CreateNewFile(const std::string& path, FileHandle* handle);
int ReadFile(FileHandle handle, void* buffer, size_t size, size_t* got);
int WriteFile(FileHandle handle, const void* buffer, size_t size);
// Moves the file position (records changed in place: seek, lock, read, write):
// `offset` from the start, the position or the end; the new position in `*position`.
enum class SeekFrom { kStart, kHere, kEnd };
int SeekFile(FileHandle handle, int64_t offset, SeekFrom from, uint64_t* position);
// Writes what the handle wrote through to the disk, so that it survives the host
// going down.
int CommitFile(FileHandle handle);
int CloseFile(FileHandle handle);  // also releases the handle's locks
int DeleteFile(const std::string& path);
int RenameFile(const std::string& from, const std::string& to);
bool FileExists(const std::string& path);
// Locks bytes [offset, offset + length) of an open file against the other nodes'
// locks, waiting up to `timeout_ms` (0: not at all) for a node that holds one;
// 33 when it is still held. A read-write or write handle takes an exclusive lock,
// a read-only one a shared lock. Locks end with the handle or the program.
int LockRegion(FileHandle handle, uint64_t offset, uint64_t length, int timeout_ms);
// The length that locks from `offset` to the end, however far the file grows.
constexpr uint64_t kToEnd = UINT64_MAX;
int UnlockRegion(FileHandle handle, uint64_t offset, uint64_t length);
// The whole file's bytes (0 and empty when the file is not there).
int ReadWholeFile(const std::string& path, std::string* bytes);
// Updates a file many nodes share in one step: locks it (creating it empty when it
// is not there), reads it, lets `update` change the bytes (false: leave it as it
// is), writes them to a new file beside it and puts that in its place. Another
// node reads the old file or the new one, never a part; no update is lost.
int UpdateSharedFile(const std::string& path, const std::function<bool(std::string& bytes)>& update,
                     int timeout_ms = 10000);
// A short English description of a DOS error number.
const char* FileErrorText(int error);

}  // namespace vellomar
