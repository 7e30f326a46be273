#include "toplist/toplist.h"

#include "comm/comm_port.h"
#include "door/door_session.h"
#include "door/shutdown.h"
#include "door/startup.h"
#include "platform/dos/process.h"
#include "toplist/colour_file.h"
#include "toplist/dos_entry.h"
#include "toplist/node_totals.h"
#include "toplist/report.h"
#include "toplist/top_table.h"
#include "toplist/user_scan.h"

namespace vellomar {

int VellomarMain() {
  // The comm driver's state is set up before anything else runs.
  CommInitialise();
  // The top list needs this BBS's user and node files: it starts from them only.
  DoorStartUp(DoorStart::kBbsFiles);

  ColourSlots slots = DefaultColourSlots();
  ReadColourFile("VELLOMAR.INI", &slots);

  const std::string data_dir = Config().DataDir();
  const std::string users_path = data_dir + "\\USERS.DAT";
  if (DosEntryExists(users_path)) {
    const bool download = DownloadRanking(pc::ParamStr(2));
    TopTable table;
    ScanUsers(users_path, download, &table);
    // The totals are summed before the first line goes out: a statistics file
    // that fails ends the program with no report at all, not half of one.
    const BbsTotals totals = SumNodeStats(data_dir);
    WriteReport(ReportLines(table, slots, download, totals));
  } else {
    // For the sysop alone: the caller is sent nothing.
    ShowNotice("\xFE File not found [" + users_path + "]");
  }

  CloseDoor();
  return 0;
}

}  // namespace vellomar
