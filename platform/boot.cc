#include "platform/boot.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/terminal/cp437.h"
#include "platform/dos/process.h"
#include "platform/terminal/terminal_guard.h"
#include "platform/bios/video.h"

namespace pc {
namespace {

bool AnyWireUsesStdio() {
  for (int n = 1; n <= 8; ++n) {
    std::string v = GetEnv("DOOR_COM" + std::to_string(n));
    if (v == "stdio" || v.rfind("stdio,", 0) == 0) return true;
  }
  return false;
}

// A setting that is wrong is told on the local screen and on standard error.
void TellSettingError(const std::string& message) {
  std::string line = "\xFE " + message;
  CrtWrite(line.data(), line.size());
  CrtWrite('\r');
  CrtWrite('\n');
  std::string out = "vellomar: " + message + "\n";
  std::fwrite(out.data(), 1, out.size(), stderr);
}

// DOOR_CLOCK_RATE: 1 to 10000, digits only.
bool ParseClockRate(const std::string& text, int* rate) {
  if (text.empty() || text.size() > 5) return false;
  int v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  if (v < 1 || v > 10000) return false;
  *rate = v;
  return true;
}

}  // namespace

std::unique_ptr<Machine> BootFromSettings(std::string* error) {
  std::string mode = GetEnv("DOOR_CONSOLE");
  if (mode.empty()) {
    mode = (isatty(0) && isatty(1) && !AnyWireUsesStdio()) ? "tty" : "none";
  }
  std::unique_ptr<Console> console;
  if (mode == "tty") {
    console = NewTtyConsole(error);
    if (!console) return nullptr;
  } else if (mode == "none") {
    console = NewNoneConsole();
  } else {
    *error = "DOOR_CONSOLE must be tty or none, not \"" + mode + "\"";
    return nullptr;
  }
  int rate = 1;
  const std::string rate_text = GetEnv("DOOR_CLOCK_RATE");
  if (!rate_text.empty() && !ParseClockRate(rate_text, &rate)) {
    *error = "DOOR_CLOCK_RATE must be a whole number from 1 to 10000, not \"" + rate_text + "\"";
    return nullptr;
  }
  auto machine = std::make_unique<Machine>(NewRealClock(rate), std::move(console));
  return machine;
}

int RunProgram(Machine* machine, const std::vector<std::string>& args, int (*program)()) {
  InstallMachine(machine);
  SetCommandLine(args);
  int code = 0;
  try {
    code = program();
  } catch (const ProgramExit& e) {
    code = e.code;
  }
  machine->Shutdown();
  InstallMachine(nullptr);
  return code & 0xFF;
}

int RunDosProgram(int argc, char** argv, int (*program)()) {
  InstallTerminalGuard();
  std::string error;
  auto machine = BootFromSettings(&error);
  if (!machine) {
    std::string out = "vellomar: " + error + "\n";
    std::fwrite(out.data(), 1, out.size(), stderr);
    RestoreTerminals();
    return 1;
  }
  InstallMachine(machine.get());
  if (!AttachComPorts(machine.get(), &error)) {
    TellSettingError(error);
    machine->Shutdown();
    InstallMachine(nullptr);
    RestoreTerminals();
    return 1;
  }
  std::vector<std::string> args(argv, argv + argc);
  int code = RunProgram(machine.get(), args, program);
  machine.reset();
  RestoreTerminals();
  return code;
}

}  // namespace pc
