// The start from another BBS's drop file (see foreign_start.h): the files are
// read whole, checked, and put into the door's records; the only act on the
// outside world is handing the caller's line over to the emulated PC's COM port.
#include "door/foreign_start.h"

#include "door/door_program.h"
#include "door/door_session.h"
#include "door/door_settings_file.h"
#include "door/start_options.h"
#include "door/startup.h"
#include "door/string_table.h"
#include "output/text_utils.h"
#include "platform/boot.h"
#include "platform/dos/dos.h"
#include "platform/dos/process.h"
#include "platform/handed_line.h"

namespace vellomar {

const char* const kDropSetting = "DOOR_DROP";
const char* const kDoorIniSetting = "DOOR_INI";
const char* const kDropCharsetSetting = "DOOR_DROP_CHARSET";

namespace {

constexpr size_t kLargestIni = 16384;
// The speed a line handed over without one runs at (what a telnet line shows).
constexpr int32_t kTelnetSpeedOfAStart = 38400;

// The whole of a small file, at most `largest` + 1 bytes (so that a longer one
// shows); the DOS error when it cannot be opened or read, else kDosOk.
int ReadSmallFile(const std::string& path, size_t largest, std::string* bytes) {
  pc::DosHandle h = pc::kNoHandle;
  int r = pc::DosOpen(path, pc::DosOpenMode::kRead, &h);
  if (r != pc::kDosOk) return r;
  bytes->assign(largest + 1, '\0');
  size_t got = 0;
  r = pc::DosRead(h, bytes->data(), bytes->size(), &got);
  const int closed = pc::DosClose(h);
  if (r == pc::kDosOk) r = closed;
  bytes->resize(got);
  return r;
}

[[noreturn]] void Refuse(const std::string& message) { FailStartUp("\xFE " + message); }

std::string FileError(const std::string& what, const std::string& path, int r) {
  return what + " " + path + ": " + pc::DosErrorText(r);
}


// A directory into its field of the configuration; one too long for it is the
// sysop's to shorten.
void PutDirectory(size_t at, size_t width, const std::string& dir, const char* key) {
  if (dir.size() > width) {
    Refuse(std::string(key) + " \"" + dir + "\" is longer than " + std::to_string(width) +
           " characters: name a shorter one in DOOR.INI");
  }
  PutText(Config().b(), at, width, dir);
}

// The node: the command line's -N, else argument 1 when it is a number (a BBS
// that writes DORINFO1.DEF on every node), else the drop file's, else 1.
int NodeOf(const ForeignDrop& drop) {
  if (CommandLineStart().node != 0) return CommandLineStart().node;
  const std::string arg = pc::ParamStr(1);
  if (!arg.empty() && arg.find_first_not_of("0123456789") == std::string::npos) {
    int node = 0;
    if (!ParseNodeNumber(arg, &node)) Refuse("Nodenumber expected on Commandline [1-225]");
    return node;
  }
  return drop.node != 0 ? drop.node : 1;
}

// How the drop file's socket is taken where DOOR_HANDED does not say.
pc::HandedBytes UnsetWay(const ForeignDrop& drop) {
  return drop.plain_socket ? pc::HandedBytes::kPlain : pc::HandedBytes::kTelnet;
}

std::string HandedWay(const ForeignDrop& drop) { return pc::HandedSocketRaw(UnsetWay(drop)) ? "raw" : "telnet"; }

// What the drop file says of the line, for the end line.
std::string FileSays(const ForeignDrop& drop) {
  if (drop.kind != DropKind::kDoor32Sys) {
    return std::string(DropKindName(drop.kind)) + " says COM" + std::to_string(drop.com_port);
  }
  return "the drop file says comm type " + std::to_string(drop.comm_type) + ", handle " + std::to_string(drop.handle);
}

// The caller's line, step 7 of such a start: which COM port the caller is on and
// what is attached to it, into `drop` (its port and speed; a local logon keeps
// both 0). In this order:
//  - a wire of the sysop's on the port (DOOR_COMn) beats what the drop file
//    says: the caller is on it, also where the file says local;
//  - a descriptor handed over (DOOR32.SYS comm types 1 and 2, or the command
//    line's -H): that descriptor;
//  - a file that says local (comm type 0) yet names a connected socket: that
//    socket (a BBS that writes 0 on Linux and hands its socket all the same);
//  - a remote line with no descriptor (handle -1, a DOOR.SYS or DORINFOx.DEF
//    port): standard input and output, when they are a line and not the local
//    console's terminal;
//  - else a local logon.
// The end line says which it was.
void TakeTheLine(ForeignDrop* drop) {
  const StartOptions& options = CommandLineStart();
  const bool door32 = drop->kind == DropKind::kDoor32Sys;
  int handle = door32 ? drop->handle : -1;
  if (options.handle_given) handle = options.handle;
  const int com = drop->com_port != 0 ? drop->com_port : 1;
  const std::string port = "COM" + std::to_string(com);
  std::string why;
  auto remote = [&](const std::string& note) {
    drop->com_port = com;
    if (drop->speed == 0) drop->speed = kTelnetSpeedOfAStart;
    Door().LineKeptByBbs = pc::PortLineIsTheBbss(com);
    pc::NoteCallersLine(port + " " + note);
  };

  if (pc::PortHasOwnWire(com)) {
    remote("on the sysop's wire DOOR_" + port + " (" + FileSays(*drop) + ")");
    return;
  }
  const bool handed = handle >= 0 && (options.handle_given || (door32 && drop->comm_type != 0));
  if (handed) {
    pc::HandedLine kind = pc::HandedLine::kSerialLine;
    if (door32 && drop->comm_type == 2) kind = pc::HandedLine::kSocket;
    if (!(door32 && drop->comm_type == 1) && pc::IsConnectedSocket(handle)) kind = pc::HandedLine::kSocket;
    if (!pc::AttachHandedLine(com, handle, kind, &why, UnsetWay(*drop))) Refuse(why);
    const std::string from = options.handle_given ? "the command line's handle " : "the drop file's handle ";
    remote("on " + from + std::to_string(handle) +
           (kind == pc::HandedLine::kSocket ? ", a socket (" + HandedWay(*drop) + ")" : ", a serial line"));
    return;
  }
  if (door32 && drop->comm_type == 0 && handle >= 0 && pc::IsConnectedSocket(handle)) {
    if (!pc::AttachHandedLine(com, handle, pc::HandedLine::kSocket, &why, UnsetWay(*drop))) Refuse(why);
    remote("on descriptor " + std::to_string(handle) + ", a connected socket though the drop file says comm type 0 (" +
           HandedWay(*drop) + ")");
    return;
  }
  if (options.handle_given || drop->comm_type != 0) {
    if (pc::AttachStandardIoLine(com, &why)) {
      remote("on standard input and output (" + FileSays(*drop) + ": no descriptor)");
      return;
    }
    // A DOOR32.SYS that hands no descriptor has no other line; a port named by
    // DOOR.SYS or DORINFOx.DEF stays as ever: without a wire it is told when the
    // port opens.
    if (door32 || options.handle_given) Refuse(why);
    pc::NoteCallersLine(port + ", which has no wire (" + FileSays(*drop) + ")");
    return;
  }
  pc::NoteCallersLine("none: a local logon (" + FileSays(*drop) + ")");
}

}  // namespace

// The drop file: the command line's -D, else the setting.
std::string DropFilePath() {
  const std::string& given = CommandLineStart().drop_file;
  return given.empty() ? pc::GetEnv(kDropSetting) : given;
}

bool ForeignDropNamed() { return !DropFilePath().empty(); }

void FillFromForeignDrop(const ForeignDrop& drop, const DoorIni& ini, int node) {
  uint8_t* c = Config().b();
  PutText(c, 0, 30, ini.board_name_set ? ini.board_name : drop.board_name);
  PutText(c, 31, 30, ini.sysop_name_set || drop.sysop_name.empty() ? ini.sysop_name : drop.sysop_name);
  PutDirectory(113, 60, ini.string_dir, "StringDir");
  PutDirectory(174, 255, ini.data_dir, "DataDir");
  PutDirectory(601, 121, ini.nfo_dir, "NfoDir");
  PutDirectory(723, 121, ini.log_dir, "LogDir");
  for (size_t n = 1; n <= 5; ++n) PutDirectory(4643 + 61 * n, 60, ini.text_dir, "TextDir");
  const bool fossil = ini.comm_driver == 1 || (ini.comm_driver == 0 && drop.fossil);
  c[856] = fossil ? 1 : 2;
  c[857] = static_cast<uint8_t>(drop.com_port);
  PutInt32(c, 858, drop.speed);
  c[862] = static_cast<uint8_t>(drop.parity);
  c[863] = static_cast<uint8_t>(drop.data_bits);
  c[864] = static_cast<uint8_t>(drop.stop_bits);
  PutText(c, 938, 143, ini.hangup_text);
  c[1546] = static_cast<uint8_t>(ini.status_foreground);
  c[1547] = static_cast<uint8_t>(ini.status_background);
  c[1548] = static_cast<uint8_t>(ini.status_highlight);
  for (size_t k = 0; k < 20; ++k) PutText(c, 2313 + 66 * k, 65, ini.macros[k]);
  Config().SetScreenLines(0, ini.screen_lines == 25);
  Config().SetScreenLines(4, ini.screen_lines == 50);

  uint8_t* u = Caller().b();
  PutText(u, 0, 30, drop.alias);
  PutText(u, 31, 30, drop.location);
  PutText(u, 62, 30, drop.real_name);
  PutText(u, 124, 15, drop.password);
  PutText(u, 140, 30, drop.phone);
  u[210] = static_cast<uint8_t>(drop.page_length != 0 ? drop.page_length : ini.page_length);
  u[214] = static_cast<uint8_t>(drop.security);
  PutInt32(u, 215, drop.calls);
  PutText(u, 323, 44, drop.last_date_on);
  PutInt32(u, 368, drop.seconds_left);
  u[400] = static_cast<uint8_t>(ini.language);
  PutText(u, 675, 8, TimeText());  // the call's time in the door starts now
  const std::string speed = drop.speed == 0 ? "Local" : std::to_string(drop.speed);
  PutText(u, 684, 6, speed);
  PutText(u, 691, 41, speed);
  Drop().SetStatusLineOn(ini.status_line);
  Drop().SetCaptureOn(ini.capture);
  // A caller without ANSI reads the plain text files (".ASC").
  Drop().SetGraphics(drop.ansi ? "ANS" : "ASC");
  Drop().SetLocalOnly(drop.speed == 0);
  Drop().node[1118 - 1000] = static_cast<uint8_t>(node);
}

void StartFromForeignDrop() {
  DoorSession& d = Door();
  const std::string path = DropFilePath();
  if (CommandLineStart().node != 0) pc::SetNodeForLines(CommandLineStart().node);
  const DoorIni ini = ReadDoorSettings();

  std::string bytes;
  const int r = ReadSmallFile(path, kLargestDropFile, &bytes);
  if (r != pc::kDosOk) {
    const std::string from = CommandLineStart().drop_file.empty() ? std::string(kDropSetting) + ":" : "the drop file";
    Refuse(FileError(from, path, r));
  }
  DropReading reading;
  reading.utf8 = pc::GetEnv(kDropCharsetSetting) == "utf8";
  reading.door32_time = ini.door32_time == 1   ? DropReading::TimeUnit::kMinutes
                        : ini.door32_time == 2 ? DropReading::TimeUnit::kSeconds
                                               : DropReading::TimeUnit::kAuto;
  ForeignDrop drop;
  std::string why;
  if (!ParseForeignDrop(path, bytes, reading, &drop, &why)) Refuse(path + ": " + why);

  // 5. and 6.
  d.NodeNumber = NodeOf(drop);
  pc::SetNodeForLines(d.NodeNumber);
  d.QuickStart = UpperCase(pc::ParamStr(2)) == "QUICK";
  d.Strings.assign(200, std::string());
  d.FromForeignDrop = true;

  // 7. and 8. The caller's line, then the records (a refusal comes while they
  // are still empty, so that its notice stands alone).
  TakeTheLine(&drop);
  FillFromForeignDrop(drop, ini, d.NodeNumber);

  // 9.
  if (!d.QuickStart) LoadStringTable();
}


DoorIni ReadDoorSettings() {
  DoorIni ini = DefaultDoorIni(kDoorDirectory);
  bool named = false;
  const std::string path = FindDoorIni(&named);
  if (path.empty()) return ini;
  std::string text;
  const int r = ReadSmallFile(path, kLargestIni, &text);
  if (r != pc::kDosOk) Refuse(FileError(std::string(kDoorIniSetting) + ":", path, r));
  if (text.size() > kLargestIni) Refuse(path + ": longer than " + std::to_string(kLargestIni) + " bytes");
  std::string why;
  if (!ParseDoorIni(text, &ini, &why, CurrentDoorProgram().name, IsDoorSettingKey)) Refuse(path + " " + why);
  SetDoorSettingValues(ini.door_values);
  return ini;
}

}  // namespace vellomar
