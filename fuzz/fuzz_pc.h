// What every fuzz target stands on: an emulated PC with a virtual clock and a
// quiet sysop console, a fresh door state, and a BBS directory of its own (one
// per fuzzing process, under /tmp, removed when the process ends) that holds the
// files a parser reads. The targets write the fuzzer's bytes there as the BBS
// would have written the file, so every read goes through the door's DOS layer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/cpu/machine.h"
#include "platform/dos/clock.h"
#include "platform/cpu/console.h"
#include "platform/chips/memory_ports.h"

namespace vellomar {

namespace fuzz {

// The sysop's side: shows nothing and tells nothing. With `sysop_answers` the
// sysop presses Enter whenever the keyboard buffer is empty, so that a pause or
// a prompt on the local screen goes on at once instead of waiting for the idle
// time-out.
class QuietConsole : public pc::Console {
 public:
  void Present(const pc::VideoState&) override {}
  void PollKeys(pc::KeyboardState* keyboard) override;
  // With FUZZ_SHOW set, the sysop's notices go to standard error (a look at one
  // input); else nowhere.
  void Notice(const std::string& line) override;
  // Called at each look the machine takes at the sysop's keyboard (every idle
  // pass), for a target that plays the caller's side in step with the door.
  std::function<void()> on_poll;
  bool sysop_answers = false;
};

// A machine installed for one input: virtual clock at 10:00:00 on 22 December
// 2026, a quiet console, a fresh door state. Uninstalled again at the end.
class FuzzPc {
 public:
  FuzzPc();
  ~FuzzPc();
  FuzzPc(const FuzzPc&) = delete;
  FuzzPc& operator=(const FuzzPc&) = delete;

  pc::Machine* machine() { return machine_.get(); }
  pc::VirtualClock* clock = nullptr;
  QuietConsole* console = nullptr;

 private:
  std::unique_ptr<pc::Machine> machine_;
};

// Memory wires on all eight ports with no caller on them (carrier off), so that a
// program the fuzzer starts finds a port for whatever node it is told of.
void AttachIdleWires(pc::Machine* machine);

// The BBS directory (a host path without a trailing "/").
const std::string& BbsDir();
// BbsDir()\name, as the door forms a path.
std::string DosPath(const std::string& name);
// Writes `bytes` as BbsDir()/name (replacing it), or removes the file.
void PutFile(const std::string& name, const std::string& bytes);
void RemoveFile(const std::string& name);

// The door state of a local logon on node 1: every BBS directory is BbsDir(),
// an ANSI caller with a 24-line screen, a 25-line colour screen for the sysop.
void LocalLogon();

// Runs `body`, which may end the program (a fatal I/O error, a shutdown); its
// exit code, or -1 when it returned.
int ExitCodeOf(const std::function<void()>& body);

// The caller's bytes for a door target, as bursts (a 00h FFh pair in the input
// ends one and is not sent): the first arrives before the door looks, the next
// one at an idle pass of the machine once the door has taken every byte of the
// last one off the wire and kGapMs have passed on the virtual clock; when none is
// left the caller hangs up (carrier off) as the next burst would come, so that
// every run ends, the door as for a lost carrier.
class CallerScript {
 public:
  CallerScript(const uint8_t* data, size_t size);
  // Plays the script on `side` through the console's look at the keyboard.
  void Attach(FuzzPc* pc, std::shared_ptr<pc::MemoryWire::Side> side);

 private:
  static constexpr uint64_t kGapMs = 300;
  void Next();
  std::vector<std::string> bursts_;
  size_t next_ = 0;
  uint64_t last_ms_ = 0;
  std::shared_ptr<pc::MemoryWire::Side> side_;
};

// BBS files of a remote node 1 on COM1 (UART driver when `uart`, else FOSSIL)
// at 38400 bps, the caller "Zed Tester" with an hour left and the given
// graphics mode ("ANS" or "" for plain text), a string table of 200 entries
// "Entry n" in BbsDir(), every BBS directory being BbsDir(); KOLTAN points there.
// The node's log is removed, so that it does not grow from run to run.
void WriteRemoteBbs(bool uart, const std::string& graphics);

// Makes the local logon of LocalLogon a remote caller on COM1 at 2400 bps, through
// the FOSSIL driver (1) or the UART driver (2), on a memory wire; the port is
// open. Returns the caller's side.
std::shared_ptr<pc::MemoryWire::Side> RemoteCaller(FuzzPc* pc, uint8_t driver);

}  // namespace fuzz

}  // namespace vellomar
