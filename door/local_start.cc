// The made-up local caller of a door's local mode (local_start.h).
#include "door/local_start.h"

#include "door/door_session.h"
#include "door/foreign_drop.h"
#include "door/foreign_start.h"
#include "door/start_options.h"
#include "door/string_table.h"
#include "platform/dos/process.h"

namespace vellomar {

void StartLocalCaller() {
  DoorSession& d = Door();
  const DoorIni ini = ReadDoorSettings();

  ForeignDrop drop;
  drop.comm_type = 0;  // a local logon: no line
  std::string name = pc::GetEnv("USER");
  if (name.empty()) name = "Sysop";
  drop.alias = drop.real_name = name.substr(0, kDropNameWidth);
  drop.sysop_name = ini.sysop_name;
  drop.location = "Local";
  drop.security = 255;
  drop.seconds_left = kLocalCallMinutes * 60;
  drop.ansi = true;
  drop.calls = 1;

  const int node = CommandLineStart().node;
  d.NodeNumber = node != 0 ? node : 1;
  d.QuickStart = false;
  d.Strings.assign(200, std::string());
  d.FromForeignDrop = true;  // no BBS to read a node file
  FillFromForeignDrop(drop, ini, d.NodeNumber);
  LoadStringTable();
}

}  // namespace vellomar
