#include "toplist/toplist.h"

#include "comm/comm_port.h"
#include "console/local_console.h"
#include "door/door_session.h"
#include "door/startup.h"
#include "platform/cpu/machine.h"
#include "platform/dos/process.h"
#include "toplist/base_ranking.h"
#include "toplist/colour_file.h"
#include "toplist/dos_entry.h"
#include "toplist/enigma_base.h"
#include "toplist/node_totals.h"
#include "toplist/report.h"
#include "toplist/synchronet_base.h"
#include "toplist/top_table.h"
#include "toplist/user_base_setting.h"
#include "toplist/user_scan.h"
#include "vellomar/door.h"

namespace vellomar {

namespace {

// This BBS's USERS.DAT and BBS<n>.DAT, as ever.
void ReportThisBbs(const ColourSlots& slots) {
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
}

// Another BBS's user base: everything is read before the first line goes out,
// and what the sysop should know of it follows the report on the local screen.
void ReportOtherBbs(const UserBaseSetting& base, const ColourSlots& slots) {
  const bool download = DownloadRanking(pc::ParamStr(2));
  BaseReading reading;
  UserBaseFault fault;
  const bool read = base.kind == UserBaseKind::kEnigma
                        ? ReadEnigmaBase(base, pc::GetDateTime(), download, &reading, &fault)
                        : ReadSynchronetBase(base, pc::GetDateTime(), download, MonthFileUse::kKeep, &reading, &fault);
  if (!read) FailUserBase(fault);
  WriteReport(ReportLines(reading.ranking.table, slots, download, ShownTotals(reading.totals)));
  for (const std::string& note : reading.notes) {
    WriteSysopLine(note);
    WriteLog(note.substr(2));
  }
}

}  // namespace

int VellomarMain() {
  // The comm driver's state is set up before anything else runs.
  CommInitialise();
  UserBaseSetting base;
  std::string why;
  if (!ReadUserBaseSetting(&base, &why)) {
    ResetAnsiState();
    FailStartUp("\xFE " + why);
  }
  // This BBS's users need this BBS's user and node files: the start comes from
  // them only. Another BBS's users need none of them, so the start may come from
  // that BBS's drop file.
  DoorStartUp(base.kind == UserBaseKind::kThisBbs ? DoorStart::kBbsFiles : DoorStart::kBbsOrDropFile);

  ColourSlots slots = DefaultColourSlots();
  ReadColourFile("VELLOMAR.INI", &slots);
  if (base.kind == UserBaseKind::kThisBbs) {
    ReportThisBbs(slots);
  } else {
    ReportOtherBbs(base, slots);
  }

  CloseDoor();
  return 0;
}

}  // namespace vellomar
