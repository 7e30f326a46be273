#include "platform/boot.h"

#include <signal.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/terminal/console_none.h"
#include "platform/terminal/console_socket.h"
#include "platform/host/cp437.h"
#include "platform/dos/dos.h"
#include "platform/dos/process.h"
#include "platform/host/terminal_guard.h"
#include "platform/bios/video.h"
#include "platform/chips/com_ports.h"
#include "platform/handed_line.h"
#include "platform/notices/notice_hints.h"
#include "platform/notices/platform_notice.h"
#include "platform/settings/settings_check.h"
#include "platform/terminal/console_tty.h"

namespace pc {
namespace {

// Standard error carries stamped lines (the `none` console, console_none.h).
bool g_stamped_stderr = false;
// The local console is the `tty` one, on standard input and output.
bool g_console_on_stdio = false;

// The door's console as the platform puts it up: every call goes to the console
// of the settings; each notice is followed by the platform's own lines about it
// (a DOS path that failed because of the drive mapping), and the last notices are
// kept for the line that tells how the run ended.
class WatchedConsole : public Console {
 public:
  explicit WatchedConsole(std::unique_ptr<Console> inner) : inner_(std::move(inner)) {}
  void Present(const VideoState& screen) override { inner_->Present(screen); }
  void PollKeys(KeyboardState* keyboard) override { inner_->PollKeys(keyboard); }
  int InputFd() const override { return inner_->InputFd(); }
  uint64_t WakeAtMs() const override { return inner_->WakeAtMs(); }
  void Restore() override { inner_->Restore(); }
  void Notice(const std::string& cp437_line) override {
    inner_->Notice(cp437_line);
    if (TellingPlatformLine()) {  // the PC's own line: the door said nothing
      platform_last_ = cp437_line;
      return;
    }
    last_ = cp437_line;
    std::vector<std::string> hints = DosPathHints(cp437_line);
    for (std::string& hint : NoticeHints(cp437_line)) hints.push_back(std::move(hint));
    for (const std::string& hint : hints) {
      // After the door's line on the screen too (it wrote that line before), and
      // aside as that line was when it was written aside.
      if (AsideLast()) {
        CrtWriteAside(hint.data(), hint.size());
      } else {
        CrtWrite(hint.data(), hint.size());
        CrtWrite('\r');
        CrtWrite('\n');
      }
      inner_->Notice(hint);
    }
  }
  const std::string& last() const { return last_; }
  const std::string& platform_last() const { return platform_last_; }

 private:
  std::unique_ptr<Console> inner_;
  std::string last_;           // the door's last notice
  std::string platform_last_;  // and the platform's last line
};

WatchedConsole* g_watched = nullptr;

// A line on standard error outside the console (no machine yet, or its console
// is not the `none` one): stamped when standard error carries stamped lines.
void StderrLine(const std::string& message) {
  if (g_stamped_stderr) {
    WriteStderrLine(message);
    return;
  }
  std::string out = ProgramName() + ": " + message + "\n";
  std::fwrite(out.data(), 1, out.size(), stderr);
}

bool AnyWireUsesStdio() {
  for (int n = 1; n <= 8; ++n) {
    std::string v = GetEnv("DOOR_COM" + std::to_string(n));
    if (v == "stdio" || v.rfind("stdio,", 0) == 0) return true;
  }
  return false;
}

// A setting that is wrong, or unknown, is told on the local screen and on
// standard error. On a terminal console a warning, after which the door runs on,
// stays on the local screen alone: standard error is that terminal, and a copy
// there would be drawn over the door's screen. A setting that ends the door is
// said there too, where it stays above the shell prompt.
void TellSettingError(const std::string& message, bool door_runs_on = false) {
  std::string line = "\xFE " + message;
  CrtWrite(line.data(), line.size());
  CrtWrite('\r');
  CrtWrite('\n');
  if (g_stamped_stderr) {
    PlatformSysopNotice(line);
  } else if (!door_runs_on) {
    StderrLine(message);
  }
}

// The setting a message about a wrong setting is about: the DOOR_ name it gives
// ("DOOR_COM1_BASE must be ..."), a port's wire ("COM1: wire ...": DOOR_COM1),
// else `otherwise`.
std::string SettingOf(const std::string& message, const std::string& otherwise) {
  const size_t at = message.find("DOOR_");
  if (at != std::string::npos) {
    size_t end = at + 5;
    while (end < message.size() && (std::isupper(static_cast<unsigned char>(message[end])) ||
                                    std::isdigit(static_cast<unsigned char>(message[end])) || message[end] == '_'))
      ++end;
    return message.substr(at, end - at);
  }
  if (message.size() > 4 && message.rfind("COM", 0) == 0 && message[3] >= '1' && message[3] <= '8' &&
      message[4] == ':')
    return "DOOR_COM" + message.substr(3, 1);
  return otherwise;
}

// The line that ends a run refused for a wrong setting, naming it.
void EndForSetting(const std::string& message, const std::string& otherwise) {
  if (g_stamped_stderr) WriteStderrLine("ended: a setting is wrong: " + SettingOf(message, otherwise) + " (exit code 1)");
}

// The mark the platform's and the door's lines begin with, taken off.
std::string Unmarked(const std::string& cp437_line) {
  if (cp437_line.rfind("\xFE ", 0) == 0) return cp437_line.substr(2);
  return cp437_line;
}

// The name of a hang-up signal.
std::string SignalName(int sig) {
  switch (sig) {
    case SIGHUP: return "SIGHUP";
    case SIGTERM: return "SIGTERM";
    case SIGINT: return "SIGINT";
    case SIGQUIT: return "SIGQUIT";
    default: return "signal " + std::to_string(sig);
  }
}

// What ended the run, from its exit code and the door's last notices: the
// program's work done, a call ended by the shutdown with its reason, a fatal
// file error's number and meaning, a setting that could not work.
std::string WhatEnded(int code, bool halted, const ProgramEnds& ends) {
  std::string last = g_watched ? g_watched->last() : "";
  // A notice of what the run went without (a file not written) is said after
  // what ended it, not in its place.
  const std::string without = ends.went_without ? ends.went_without() : "";
  if (!last.empty() && !without.empty() && without.find(Unmarked(last)) != std::string::npos) last.clear();
  const std::string& ending = SettingEnding();
  if (!ending.empty() && code == 1) return Unmarked(ending);
  // A door that finished without a word for the sysop did its work; one that
  // said something (a missing user file) ends with that.
  if (!halted) return last.empty() ? ends.done : Unmarked(last);
  const std::string runtime = "Runtime error " + std::to_string(code) + ":";
  // A fatal error's number and meaning, and the file and what was done to it.
  if (last.rfind(runtime, 0) == 0) return "error " + last.substr(std::strlen("Runtime error "));
  // The shutdown's last line is its reason ("Lost carrier"), when it has one; a
  // failed start-up's is its message.
  if (last == "\xFE Closing Comport.") return "call ended";
  if (!last.empty()) return Unmarked(last);
  const std::string platform = g_watched ? g_watched->platform_last() : "";
  if (!platform.empty()) return Unmarked(platform);  // a wait for a caller given up
  return "exit code " + std::to_string(code);
}

// How the run ended, in one line. A line taken away by a hang-up signal is a
// lost carrier, and the line names the signal (a program that went on printing
// into the dropped line did not get its work to the caller).
std::string EndOfRun(int code, bool halted, const ProgramEnds& ends) {
  std::string what = WhatEnded(code, halted, ends);
  const int sig = LineHangUpSignal();
  if (sig != 0 && (what == "Lost carrier" || !halted)) what = "Lost carrier (" + SignalName(sig) + ")";
  if (!halted || code == 0) {
    const std::string without = ends.went_without ? ends.went_without() : "";
    if (!without.empty() && without.find(what) == std::string::npos) what += ", " + without;
  }
  if (!CallersLineNote().empty()) what += ", the caller's line: " + CallersLineNote();
  if (what.rfind("exit code ", 0) == 0) return "ended: " + what;
  return "ended: " + what + " (exit code " + std::to_string(code) + ")";
}

}  // namespace

std::unique_ptr<Machine> BootFromSettings(std::string* error) {
  std::string mode = GetEnv("DOOR_CONSOLE");
  if (mode.empty()) {
    // A terminal of no known type (a BBS run as a service that starts its doors
    // on a terminal without TERM) cannot be drawn on: the sysop's lines go to
    // standard error then, as without a terminal.
    const bool typed = !GetEnv("TERM").empty();
    mode = (isatty(0) && isatty(1) && typed && !AnyWireUsesStdio()) ? "tty" : "none";
  }
  g_console_on_stdio = mode == "tty";
  std::unique_ptr<Console> console;
  if (mode == "tty") {
    console = NewTtyConsole(error);
    if (!console) return nullptr;
  } else if (mode == "none") {
    console = NewNoneConsole();
    g_stamped_stderr = true;
  } else if (mode.rfind("socket:", 0) == 0) {
    g_stamped_stderr = true;  // headless as with `none`
    console = NewSocketConsole(mode.substr(7), error);
    if (!console) return nullptr;
  } else {
    // Without a console that works nobody sees the screen: the lines go to
    // standard error stamped, as for a headless door.
    g_stamped_stderr = true;
    *error = CheckConsoleSetting(mode);
    return nullptr;
  }
  int rate = 1;
  *error = CheckClockRateSetting(GetEnv("DOOR_CLOCK_RATE"), &rate);
  if (!error->empty()) return nullptr;
  auto watched = std::make_unique<WatchedConsole>(std::move(console));
  g_watched = watched.get();
  auto machine = std::make_unique<Machine>(NewRealClock(rate), std::move(watched));
  return machine;
}

bool LocalConsoleOnStandardIo() { return g_console_on_stdio; }

bool LineTakenBySignal() { return LineHangUpSignal() != 0; }

void SetNodeForLines(int node) { SetStderrLineNode(node); }

void SetSysopLinesFile(const std::string& path) { SetStderrStandIn(path); }

namespace {

int RunInstalled(Machine* machine, const std::vector<std::string>& args, int (*program)(), bool* halted) {
  InstallMachine(machine);
  SetCommandLine(args);
  int code = 0;
  *halted = false;
  StartProgramRun();
  try {
    code = program();
  } catch (const ProgramExit& e) {
    code = e.code;
    *halted = true;
  }
  ProgramReturned();
  // What the chips still hold goes to their wires now; a port without a wire
  // learns only here that it was used.
  machine->Shutdown();
  InstallMachine(nullptr);
  code &= 0xFF;
  if (EndProgramRun() && code == 0) {
    code = 1;
    *halted = true;
  }
  return code;
}

}  // namespace

int RunProgram(Machine* machine, const std::vector<std::string>& args, int (*program)()) {
  bool halted = false;
  return RunInstalled(machine, args, program, &halted);
}

int RunDosProgram(int argc, char** argv, int (*program)(), const ProgramEnds& ends) {
  InstallTerminalGuard();
  // Standard error joined to standard input or output that a wire takes as the
  // caller's line: the sysop's lines stay off the caller's screen from the first.
  if (AnyWireUsesStdio()) NoteLineFiles(0, 1);
  std::vector<std::string> args(argv, argv + argc);
  SetCommandLine(args);  // the stamped lines name the program and the node from here on
  std::string error;
  const SettingsReport settings = CheckSettings();
  auto machine = BootFromSettings(&error);
  if (!machine) {
    for (const std::string& warning : settings.warnings) StderrLine(warning);
    StderrLine(error);
    EndForSetting(error, "DOOR_CONSOLE");
    RestoreTerminals();
    return 1;
  }
  InstallMachine(machine.get());
  error.clear();
  // The warnings stand below the two rows the door's status line takes at its
  // start, so that it does not draw over them.
  if (!settings.warnings.empty() && settings.errors.empty()) CrtWrite("\r\n\r\n", 4);
  for (const std::string& warning : settings.warnings) TellSettingError(warning, settings.errors.empty());
  // The first setting that cannot work ends the door before any wire is opened.
  if (!settings.errors.empty()) error = settings.errors.front();
  if (!error.empty() || !AttachComPorts(machine.get(), &error)) {
    TellSettingError(error);
    EndForSetting(error, "DOOR_COM1");
    machine->Shutdown();
    InstallMachine(nullptr);
    RestoreTerminals();
    return 1;
  }
  // A signal from outside that ends the program (SIGQUIT, a second SIGTERM) still
  // gets its line after the program's last act.
  SetEndLineBySignal([](int sig) {
    if (g_stamped_stderr) WriteStderrLine("ended: " + SignalName(sig) + " (the program ends by the signal)");
  });
  bool halted = false;
  int code = RunInstalled(machine.get(), args, program, &halted);
  SetEndLineBySignal(nullptr);
  // After the shutdown: the caller has had every byte the line took.
  if (g_stamped_stderr) WriteStderrLine(Cp437ToUtf8(EndOfRun(code, halted, ends)));
  g_watched = nullptr;
  machine.reset();
  RestoreTerminals();
  return code;
}

}  // namespace pc
