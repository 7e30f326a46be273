// The BBS's binary records as the door reads them at start-up: CONFIG.1 (the
// node's configuration), KOLDOOR.1 and SXDOOR.1 (the caller's drop records), all
// from the fuzzer's bytes and of any length, then a line with every MCI code that
// shows their fields, and the shutdown that writes the node file and the log from
// them, with every status page, information page and sysop macro drawn from
// them on the way. The directories are kept inside the fuzzing BBS (whatever the
// bytes say) so that nothing is written elsewhere; everything else is taken as it
// comes, including the comm driver, port and speed (every COM port has a caller
// on a memory wire who hangs up at once).
#include <array>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "comm/comm_port.h"
#include "console/status_line.h"
#include "console/sysop_keys.h"
#include "door/bbs_config.h"
#include "door/door_session.h"
#include "door/record_bytes.h"
#include "door/shutdown.h"
#include "door/startup.h"
#include "fuzz/fuzz_pc.h"
#include "output/output_pipeline.h"
#include "platform/boot.h"
#include "platform/dos/process.h"

using namespace vellomar;

namespace {

// The record's directory texts, pointed at the fuzzing BBS.
void KeepInside(std::string* config) {
  if (config->size() < BbsConfig::kSize) return;
  auto* b = reinterpret_cast<uint8_t*>(config->data());
  const std::string& dir = fuzz::BbsDir();
  PutText(b, 113, 60, dir);
  PutText(b, 174, 255, dir);
  PutText(b, 601, 121, dir);
  PutText(b, 723, 121, dir);
  for (int n = 1; n <= 5; ++n) PutText(b, 4643 + 61 * static_cast<size_t>(n), 60, dir);
}

// After the start-up, everything that shows the records' fields: the MCI codes,
// every status page and information page, the sysop's macros (texts with codes
// from the configuration), and the time keys.
int StartUpShowAndShutDown() {
  CommInitialise();
  DoorStartUp();
  PrintLine("@USERNAME@ @LOCATION@ @BOARDNAME@ @SYSOP@ @NODE@ @TIMELEFT@ @SECURITY@ @CALLS@ @BYTES@ "
            "@CONFNAME@ @CONFNUM@ @LASTDIR@ @PROTOCOL@ @RATIO@ @BAUDSTR@ @ONLINEBAUD@ @LASTDATEON@");
  for (uint8_t key = scan::kAlt1; key <= scan::kAlt0; ++key) {
    ChooseStatusPage(key);
    DrawStatusLine();
  }
  for (int page = 0; page < 7; ++page) {
    NextInformationPage();
    DrawStatusLine();
  }
  for (uint8_t key = scan::kShiftF1; key <= scan::kCtrlF10; ++key) PrintSysopMacro(key);
  ToggleGraphics();
  AddFiveMinutes();
  TakeFiveMinutes();
  ToggleStatusLine();
  ToggleStatusLine();
  ShutDown(0, "Lost carrier", true);
}

}  // namespace

// The input is the files one after the other: CONFIG.1 takes the first 10000
// bytes, KOLDOOR.1 the next 1453, SXDOOR.1 whatever follows (none when nothing
// does). A shorter input makes a short file.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  pc::SetEnv("KOLTAN", fuzz::BbsDir());
  const std::string input(reinterpret_cast<const char*>(data), size);
  std::string config = input.substr(0, BbsConfig::kSize);
  KeepInside(&config);
  fuzz::PutFile("CONFIG.1", config);
  if (size > BbsConfig::kSize) fuzz::PutFile("KOLDOOR.1", input.substr(BbsConfig::kSize, DropRecord::kSize));
  else fuzz::RemoveFile("KOLDOOR.1");
  if (size > BbsConfig::kSize + DropRecord::kSize) fuzz::PutFile("SXDOOR.1", input.substr(BbsConfig::kSize + DropRecord::kSize));
  else fuzz::RemoveFile("SXDOOR.1");
  // The log of whichever node the drop record names, so that it does not grow.
  for (const auto& entry : std::filesystem::directory_iterator(fuzz::BbsDir()))
    if (entry.path().filename().string().rfind("LOG", 0) == 0) fuzz::RemoveFile(entry.path().filename().string());

  fuzz::FuzzPc pc;
  fuzz::AttachIdleWires(pc.machine());
  pc::RunProgram(pc.machine(), {"VELLOMAR.EXE", "1"}, StartUpShowAndShutDown);
  return 0;
}
