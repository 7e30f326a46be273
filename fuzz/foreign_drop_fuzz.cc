// Another BBS's drop file (DOOR32.SYS, DOOR.SYS, DORINFOx.DEF), or the door's
// own settings file DOOR.INI, from the fuzzer's bytes, read by the door's start
// from DOOR_DROP as a sysop's door would read it; a start that succeeds goes on
// to a line with the MCI codes of the caller's fields, the status line and the
// shutdown. Every COM port has a caller on a memory wire who hangs up at once; a
// DOOR32.SYS that hands over a line (a descriptor, or standard input and output
// for handle -1) is refused: this PC's ports have no plug for one.
//
// The input's first byte b chooses: b below 128, the rest is the drop file,
// named after b % 4 (DOOR32.SYS, DOOR.SYS, DORINFO1.DEF, or DROP.TXT, whose kind
// only its content tells); b of 128 and more, the rest is DOOR.INI beside a
// DORINFO1.DEF that is good.
#include <array>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "comm/comm_port.h"
#include "console/status_line.h"
#include "door/door_ini.h"
#include "door/door_session.h"
#include "door/foreign_drop.h"
#include "door/shutdown.h"
#include "door/startup.h"
#include "fuzz/fuzz_pc.h"
#include "output/output_pipeline.h"
#include "platform/boot.h"
#include "platform/dos/process.h"

using namespace vellomar;

namespace {

const char* const kNames[4] = {"DOOR32.SYS", "DOOR.SYS", "DORINFO1.DEF", "DROP.TXT"};
const char kGoodDorInfo[] =
    "Fuzz BBS\r\nSam\r\nSysop\r\nCOM0\r\n0 BAUD,N,8,1\r\n0\r\nAnn\r\nLocal\r\nHometown\r\n1\r\n30\r\n25\r\n0\r\n";

int StartShowAndShutDown() {
  CommInitialise();
  DoorStartUp();
  PrintLine("@USERNAME@ @REALNAME@ @LOCATION@ @BOARDNAME@ @SYSOP@ @NODE@ @TIMELEFT@ @SECURITY@ @CALLS@ "
            "@BAUDSTR@ @ONLINEBAUD@ @LASTDATEON@ @PHONE@");
  DrawStatusLine();
  ShutDown(0, "Lost carrier", true);
}

// What a drop file that was read may hold: the records' field widths and ranges.
void CheckDrop(const std::string& name, const std::string& bytes) {
  ForeignDrop d;
  std::string error;
  if (!ParseForeignDrop(name, bytes, &d, &error)) {
    if (error.empty()) std::abort();
    return;
  }
  if (d.alias.size() > kDropNameWidth || d.real_name.size() > kDropNameWidth || d.location.size() > kDropNameWidth ||
      d.board_name.size() > kDropNameWidth || d.sysop_name.size() > kDropNameWidth || d.password.size() > 15)
    std::abort();
  if (d.security < 0 || d.security > 255 || d.node < 0 || d.node > 225 || d.comm_type < 0 || d.comm_type > 2 ||
      d.com_port < 0 || d.com_port > 8 || d.seconds_left < 0 || d.page_length < 0 || d.page_length > 255)
    std::abort();
  if ((d.comm_type == 0) != (d.speed == 0)) std::abort();  // local exactly when there is no speed
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  const std::string& dir = fuzz::BbsDir();
  std::string name = "DORINFO1.DEF";
  std::string ini = "TextDir = " + dir + "\nStringDir = " + dir + "\nDataDir = " + dir + "\nLogDir = " + dir +
                    "\nNfoDir = " + dir + "\n";
  if (data[0] < 128) {
    name = kNames[data[0] % 4];
    fuzz::PutFile(name, rest);
    CheckDrop(name, rest);
  } else {
    fuzz::PutFile(name, kGoodDorInfo);
    ini = rest;
  }
  fuzz::PutFile("DOOR.INI", ini);
  // The log of whichever node the file names, so that it does not grow.
  for (const auto& entry : std::filesystem::directory_iterator(dir))
    if (entry.path().filename().string().rfind("LOG", 0) == 0) fuzz::RemoveFile(entry.path().filename().string());
  pc::SetEnv("DOOR_DROP", fuzz::DosPath(name));
  pc::SetEnv("DOOR_INI", fuzz::DosPath("DOOR.INI"));

  fuzz::FuzzPc pc;
  fuzz::AttachIdleWires(pc.machine());
  pc::RunProgram(pc.machine(), {"DOOR.EXE"}, StartShowAndShutDown);
  return 0;
}
