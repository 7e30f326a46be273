#include "door/startup.h"

#include <cstdio>
#include <cstring>

#include "comm/comm_port.h"
#include "comm/held_send.h"
#include "console/local_console.h"
#include "console/status_line.h"
#include "console/sysop_keys.h"
#include "door/bbs_files.h"
#include "door/door_session.h"
#include "door/door_settings_file.h"
#include "door/fatal_error.h"
#include "door/foreign_start.h"
#include "door/local_start.h"
#include "door/framework_name.h"
#include "door/shutdown.h"
#include "door/string_table.h"
#include "door/write_troubles.h"
#include "output/text_utils.h"
#include "supervision/call_supervision.h"
#include "platform/cpu/cpu.h"
#include "platform/dos/dos.h"
#include "platform/cpu/machine.h"
#include "platform/dos/process.h"
#include "platform/dos/text_file.h"
#include "platform/bios/video.h"
#include "platform/boot.h"

namespace vellomar {

namespace {

// A send that moved no byte for five minutes: the caller is taken as gone.
[[noreturn]] void EndCallOnHeldLine() { ShutDown(0, "Lost carrier", true); }

constexpr char kBanner57[] = "Vellomar Door Framework v1.0 - multinode BBS door support";
static_assert(sizeof(kBanner57) - 1 == 57, "the notice banner is 57 characters");
static_assert(NamesTheFramework(kBanner57), "the notice banner names the framework");

constexpr int kHighestNode = 225;

// A path without a drive letter is a Linux path here (KOLTAN=/srv/bbs): told to
// the sysop with "/" throughout. One on a drive stays a DOS path, as the BBS's
// files hold it.
std::string LinuxStyle(std::string path) {
  if (path.size() >= 2 && path[1] == ':') return path;
  for (char& c : path)
    if (c == '\\') c = '/';
  return path;
}

}  // namespace

bool ParseNodeNumber(const std::string& text, int* node) {
  if (text.empty()) return false;
  int value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
    if (value > kHighestNode) return false;
  }
  if (value < 1) return false;
  *node = value;
  return true;
}

void FailStartUp(const std::string& message) {
  // Nothing of the configuration is known yet, so clearing by its screen choices
  // would leave the BBS's screen standing: clear the whole screen as it is.
  pc::SetWindow(1, 1, pc::kScreenColumns, pc::ScreenRows());
  pc::ClrScr();
  ShowNotice(message);
  pc::Halt(1);
}

namespace {

void SetRunTimeFields() {
  DoorSession& d = Door();
  d.PagingOn = false;
  d.LineCounter = 1;
  d.OutputStopped = false;
  d.TimeAllowance = Caller().TimeLeft();
  d.TimeWarned = false;
  d.TimeWatched = false;
  d.ForcedLogoff = false;
  d.StatusPage = 1;
  d.DisplayAbortOn = false;
  d.LastKeyTime = TimeText();
  d.NextEvent = EventSlot{"00:00", 1, ""};
  d.LastEvent = EventSlot{"xx:xx", 0, ""};
}

// Opens LogDir\KOLCAP.<DropNode> in shared mode, appending to an earlier capture.
void OpenCaptureFile() {
  pc::DosSetShareMode(0x42);
  const std::string path = Config().LogDir() + "\\KOLCAP." + std::to_string(Drop().DropNode());
  auto file = std::make_unique<pc::TextFile>();
  bool exists = pc::DosFileExists(path);
  int r = exists ? file->Append(path) : file->Create(path);
  if (r != pc::kDosOk) FatalIoError(r, path, exists ? "appending to" : "creating");
  Door().CaptureFile = std::move(file);
}

}  // namespace

const char* const kBannerLine57 = kBanner57;
const char* const kDoorVersion = "1.0";

int AnswerHelpOrVersion(int argc, char** argv, const char* program, const char* help) {
  if (argc != 2) return -1;
  std::string text;
  if (std::strcmp(argv[1], "--help") == 0) {
    text = help;
  } else if (std::strcmp(argv[1], "--version") == 0) {
    text = std::string(program) + " " + kDoorVersion + "\n";
  } else {
    return -1;
  }
  std::fwrite(text.data(), 1, text.size(), stdout);
  return std::fflush(stdout) == 0 ? 0 : 1;
}

std::string DropTrailingBackslash(const std::string& text) {
  if (!text.empty() && text.back() == '\\') return text.substr(0, text.size() - 1);
  return text;
}

void ShowNotice(const std::string& message) {
  ClearLocalScreen();
  const std::string lines[3] = {kBannerLine57, std::string(76, '\xC4'), message};
  for (const std::string& line : lines) WriteSysopLine(line);
}

namespace {
void StartFromBbsFiles();
}  // namespace

void DoorStartUp(DoorStart from) {
  DoorSession& d = Door();

  // 1. A clean ANSI interpreter; the break vectors as found, for the way out.
  ResetAnsiState();
  ResetWriteTroubles();
  d.SavedInt1B = pc::GetIntVec(0x1B);
  d.SavedInt23 = pc::GetIntVec(0x23);
  d.BreakVectorsSaved = true;

  // 2. to 9. from another BBS's drop file, when the sysop names one.
  if (from == DoorStart::kLocalCaller) {
    StartLocalCaller();
  } else if (from == DoorStart::kBbsOrDropFile && ForeignDropNamed()) {
    StartFromForeignDrop();
  } else {
    StartFromBbsFiles();
  }
  FinishStartUp();
}

namespace {

// Start-up steps 2 to 9 from this BBS's own files.
void StartFromBbsFiles() {
  DoorSession& d = Door();

  // 2. to 4. The BBS, the node and its configuration; nothing is open yet.
  const std::string koltan = pc::GetEnv("KOLTAN");
  if (koltan.empty()) FailStartUp("\xFE Set enviromentstring (e.g. SET KOLTAN=C:\\KOLTAN)");
  int node = 0;
  if (!ParseNodeNumber(pc::ParamStr(1), &node)) FailStartUp("\xFE Nodenumber expected on Commandline [1-225]");
  const std::string config_path = ConfigFilePath(node);
  if (!pc::DosFileExists(config_path)) FailStartUp("\xFE " + LinuxStyle(config_path) + " does not exist!");

  // 5. and 6.
  d.NodeNumber = node;
  pc::SetNodeForLines(node);
  d.QuickStart = UpperCase(pc::ParamStr(2)) == "QUICK";
  d.Strings.assign(200, std::string());

  // 7. to 9. The BBS's files; the string table's result is not acted on. Once
  // the configuration names the data directory, the node is this door's alone.
  ReadBbsConfig();
  LockNode();
  ReadDropFile();
  ReadDoorOwnSettings();
  if (!d.QuickStart) LoadStringTable();
}

}  // namespace

// Start-up steps 10 to 17, whichever files the caller came from.
void FinishStartUp() {
  DoorSession& d = Door();

  // An end by a signal from outside (SIGQUIT, a second SIGTERM) still gives the
  // node back to the BBS: the node file's idle record, as the shutdown writes it.
  pc::SetEndBySignal([] { WriteNodeStatus(0, ""); });

  // The sysop's lines go to the node's activity log where standard error turns
  // out to be the caller's line (a BBS that joins it to the door's terminal).
  pc::SetSysopLinesFile(Config().LogDir() + "\\LOG" + std::to_string(Drop().DropNode()) + ".TXT");

  // 10. and 11.
  SetRunTimeFields();
  if (Config().ConnectSpeed() == 0) Drop().SetLocalOnly(true);
  d.LocalLines = Config().ScreenLines(0) ? 25 : 50;

  // 12. The port (nothing on a local logon). A send that waits for the line is
  // watched from now on: the sysop's keys that end a call, the time limit and a
  // forced logoff, and a line that takes nothing for five minutes (or is found
  // gone) as a lost carrier.
  SetHeldSendActions({ServeEndKeysWhileSending, EndCallOnHeldLine, EndHeldCallWhenDue});
  CommCheckDriver();
  CommOpen();

  // 13.
  if (Drop().CaptureOn()) OpenCaptureFile();

  // 14. The cursor's place on the whole screen, before the window changes.
  const int cursor_x = pc::WhereX();
  const int cursor_row = pc::WindowTop() + pc::WhereY() - 1;

  // 15.
  DrawStatusLine();

  // 16. A screen that cannot show 50 rows runs the node with 25.
  if (d.LocalLines > pc::ScreenRows() + 1) {
    d.LocalLines = 25;
    Config().SetScreenLines(0, true);
    Config().SetScreenLines(4, false);
  }

  // 17. Rows 1 and 2 belong to the status line.
  pc::SetWindow(1, 3, pc::kScreenColumns, d.LocalLines);
  pc::GotoXY(cursor_x, cursor_row - 2);
}

}  // namespace vellomar
