/*
 * Sets up what one fuzz input runs on: an installed machine, files in a directory kept for the
 * whole process, and a scripted caller on a memory wire. Building a FuzzPc comes first, since it
 * installs the machine and resets the door session; LocalLogon then fills the live records, and
 * RemoteCaller turns that logon into a remote one. WriteRemoteBbs takes the other path and saves
 * similar settings as files for a door that reads them at start-up. A CallerScript moves forward
 * only when the machine polls the console's keyboard, so it keeps step with the virtual clock.
 */
#include "fuzz/fuzz_pc.h"

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>

#include "comm/comm_port.h"
#include "console/local_console.h"
#include "door/bbs_config.h"
#include "door/door_session.h"
#include "door/drop_record.h"
#include "door/record_bytes.h"
#include "platform/bios/video.h"
#include "platform/dos/process.h"

namespace vellomar {

namespace fuzz {

void QuietConsole::PollKeys(pc::KeyboardState* keyboard) {
  if (on_poll) on_poll();
  // A BIOS key word: scan code 1Ch in the high byte, carriage return 0Dh in the low one. Filling
  // only an empty buffer keeps the Enters from piling up.
  if (sysop_answers && keyboard->buffer.empty()) keyboard->buffer.push_back(0x1C0D);
}

void QuietConsole::Notice(const std::string& line) {
  if (std::getenv("FUZZ_SHOW")) std::fprintf(stderr, "[notice] %s\n", line.c_str());
}

// The clock and console pointers are taken before ownership moves into the machine, so they are
// valid only while this FuzzPc lives.
FuzzPc::FuzzPc() {
  auto c = std::make_unique<pc::VirtualClock>();
  clock = c.get();
  auto con = std::make_unique<QuietConsole>();
  console = con.get();
  machine_ = std::make_unique<pc::Machine>(std::move(c), std::move(con));
  pc::InstallMachine(machine_.get());
  ResetDoorSession();
}

FuzzPc::~FuzzPc() {
  // Uninstalled before it is destroyed, so that the global pointer never refers to a dead machine.
  pc::InstallMachine(nullptr);
  machine_.reset();
}

namespace {

std::string MakeBbsDir() {
  // A directory of this run's own under the temporary directory.
  std::random_device random;
  std::filesystem::path made;
  for (int attempt = 0; made.empty(); ++attempt) {
    std::filesystem::path p = std::filesystem::temp_directory_path() / ("vellomar-fuzz-" + std::to_string(random()));
    std::error_code ec;
    // False also when the name is already taken, so another process's directory is never adopted;
    // the next attempt draws a new number.
    if (std::filesystem::create_directory(p, ec)) made = p;
    if (attempt > 100) {
      std::fprintf(stderr, "can't make a directory under %s\n", std::filesystem::temp_directory_path().c_str());
      std::abort();
    }
  }
  // Static so that the exit handler, which captures nothing, can reach it. It is constructed
  // before the handler is registered, and so is destroyed only after the handler has run.
  static std::string dir;
  dir = made.string();
  std::atexit([] {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  });
  return dir;
}

}  // namespace

const std::string& BbsDir() {
  static const std::string dir = MakeBbsDir();
  return dir;
}

std::string DosPath(const std::string& name) { return BbsDir() + "\\" + name; }

void PutFile(const std::string& name, const std::string& bytes) {
  std::ofstream f(BbsDir() + "/" + name, std::ios::binary | std::ios::trunc);
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void RemoveFile(const std::string& name) {
  std::error_code ec;
  std::filesystem::remove(BbsDir() + "/" + name, ec);
}

void LocalLogon() {
  const std::string& dir = BbsDir();
  PutText(Config().b(), 113, 60, dir);   // SystemDir
  PutText(Config().b(), 174, 255, dir);  // DataDir
  PutText(Config().b(), 601, 121, dir);  // NfoDir
  PutText(Config().b(), 723, 121, dir);  // LogDir
  PutText(Config().b(), 4643 + 61, 60, dir);  // text directory of language 1
  Config().SetScreenLines(0, true);
  Door().NodeNumber = 1;
  Drop().node[1118 - 1000] = 1;  // DropNode
  Drop().SetGraphics("ANS");
  Drop().SetLocalOnly(true);
  PutText(Caller().b(), 0, 30, "Zed Tester");
  PutText(Caller().b(), 31, 30, "Testville");
  PutText(Caller().b(), 202, 3, "A1");        // ConfAccess
  PutText(Caller().b(), 675, 8, "10:00:00");  // DoorStartTime
  Caller().bytes[210] = 24;                   // PageLength
  Caller().SetLanguage(1);
  // The largest signed 32-bit value.
  Door().TimeAllowance = 2147483647;
  Door().LocalLines = 25;
  // The virtual clock's starting time, so no idle time has built up yet.
  Door().LastKeyTime = "10:00:00";
  pc::SetTextMode(3, false);
  pc::SetWindow(1, 1, 80, 25);
  ResetAnsiState();
}

// Only ProgramExit is caught; another exception passes through to the fuzzer as a failure.
int ExitCodeOf(const std::function<void()>& body) {
  try {
    body();
  } catch (const pc::ProgramExit& e) {
    return e.code;
  }
  return -1;
}

// The bytes 41h 00h FFh 42h give the bursts "A" and "B". A 00h without FFh after it stays in the
// burst. The last burst is stored even when empty, so empty input still gives one.
CallerScript::CallerScript(const uint8_t* data, size_t size) {
  // Bursts are separated by a 00h FFh pair in the input (rare in a caller's
  // bytes, easy for the fuzzer to find in the dictionary).
  std::string burst;
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == 0x00 && i + 1 < size && data[i + 1] == 0xFF) {
      bursts_.push_back(burst);
      burst.clear();
      ++i;
      continue;
    }
    burst += static_cast<char>(data[i]);
  }
  bursts_.push_back(burst);
}

void CallerScript::Attach(FuzzPc* pc, std::shared_ptr<pc::MemoryWire::Side> side) {
  side_ = std::move(side);
  Next();
  // Holds a bare pointer to this script, which must stay in place while the console can still be
  // polled.
  pc->console->on_poll = [this] { Next(); };
}

void CallerScript::Next() {
  // The caller types the next burst once the door has taken the last one off the
  // line and a moment has passed, as a person answers what the screen shows.
  const uint64_t now = pc::Pc().clock().Millis();
  // The first burst skips the gap. After one sent at 1000 ms, a poll at 1299 does nothing and one
  // at 1300 may go on, if the line is empty. The hang-up waits on the same test, so the last burst
  // is read before the carrier drops.
  if (!side_->to_pc.empty() || (next_ > 0 && now - last_ms_ < kGapMs)) return;
  last_ms_ = now;
  if (next_ < bursts_.size()) side_->Put(bursts_[next_++]);
  else side_->carrier = false;
}

void WriteRemoteBbs(bool uart, const std::string& graphics) {
  const std::string& dir = BbsDir();
  pc::SetEnv("KOLTAN", dir);
  BbsConfig cfg;
  PutText(cfg.b(), 0, 30, "Fuzz Board");
  PutText(cfg.b(), 31, 30, "The Sysop");
  PutText(cfg.b(), 113, 60, dir);   // SystemDir
  PutText(cfg.b(), 174, 255, dir);  // DataDir
  PutText(cfg.b(), 601, 121, dir);  // NfoDir
  PutText(cfg.b(), 723, 121, dir);  // LogDir
  cfg.bytes[856] = uart ? 2 : 1;    // CommDriver
  cfg.bytes[857] = 1;               // COM1
  PutInt32(cfg.b(), 858, 38400);    // ConnectSpeed
  cfg.bytes[862] = 'N';
  cfg.bytes[863] = 8;
  cfg.bytes[864] = 1;
  PutText(cfg.b(), 938, 143, "ATH0");
  PutText(cfg.b(), 2313, 65, "Hello from the sysop");  // macro 1
  PutText(cfg.b(), 4643 + 61, 60, dir);               // text directory of language 1
  cfg.SetScreenLines(0, true);
  PutFile("CONFIG.1", std::string(reinterpret_cast<const char*>(cfg.b()), BbsConfig::kSize));

  DropRecord drop;
  PutText(drop.user.b(), 0, 30, "Zed Tester");
  PutText(drop.user.b(), 31, 30, "Testville");
  PutText(drop.user.b(), 202, 3, "A1");
  drop.user.bytes[210] = 24;  // PageLength
  drop.user.SetTimeLeft(3600);
  drop.user.SetLanguage(1);
  PutText(drop.user.b(), 675, 8, "10:00:00");  // DoorStartTime: the virtual clock's start
  drop.SetGraphics(graphics);
  drop.node[1118 - 1000] = 1;  // DropNode
  uint8_t bytes[DropRecord::kSize];
  drop.ToBytes(bytes);
  PutFile("KOLDOOR.1", std::string(reinterpret_cast<const char*>(bytes), sizeof bytes));

  // Built once per process. Each record is 256 bytes, a length byte and up to 255 characters with
  // zeros after the text, so entry 3 starts at byte 512.
  static const std::string strings = [] {
    std::string out;
    for (int k = 1; k <= 200; ++k) {
      uint8_t rec[256] = {};
      PutText(rec, 0, 255, "@X0FEntry " + std::to_string(k));
      out.append(reinterpret_cast<const char*>(rec), sizeof rec);
    }
    return out;
  }();
  PutFile("STRS1.1", strings);
  RemoveFile("LOG1.TXT");
}

// Call it after LocalLogon, which would set the local-only mark again. The port settings and the
// wire must be in place before CommOpen.
std::shared_ptr<pc::MemoryWire::Side> RemoteCaller(FuzzPc* pc, uint8_t driver) {
  CommInitialise();
  Drop().SetLocalOnly(false);
  PutInt32(Config().b(), 858, 2400);  // ConnectSpeed
  Config().bytes[856] = driver;
  Config().bytes[857] = 1;  // COM1
  Config().bytes[862] = 'N';
  Config().bytes[863] = 8;
  Config().bytes[864] = 1;
  auto caller = pc::AttachMemoryWire(pc->machine(), 1, /*fossil=*/true);
  CommOpen();
  return caller;
}

void AttachIdleWires(pc::Machine* machine) {
  std::array<std::shared_ptr<pc::MemoryWire::Side>, 8> sides;
  for (auto& s : sides) {
    // A separate side for each port, so that no two ports share bytes or carrier state.
    s = std::make_shared<pc::MemoryWire::Side>();
    s->carrier = false;
  }
  pc::AttachMemoryWires(machine, sides);
}

}  // namespace fuzz

}  // namespace vellomar
