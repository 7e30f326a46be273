// The top list on a Synchronet BBS: its users from data/user/user.tab, read in
// one pass, and its totals from ctrl/dsts.ini. Synchronet keeps totals only, so
// "this month" is the growth since the month began, as the door's month file
// (month_file.h) holds the totals then: the first run in a calendar month of the
// door's clock writes them (under the file's lock, replacing the file in one
// step, as pc::DosUpdateFile does it); later runs read them. A damaged month file is rebuilt from the totals
// of this moment and the sysop is told.
#pragma once

#include <string>
#include <vector>

#include "platform/dos/clock.h"
#include "toplist/base_ranking.h"
#include "toplist/month_file.h"
#include "toplist/user_base_setting.h"
#include "toplist/user_tab.h"

namespace vellomar {

struct NumberedTabUser {
  uint32_t number = 0;
  TabUser user;
};

// Every live slot of user.tab (not deleted, with a name), in record order. Ends
// the program (FailUserBase) when the file is missing, unreadable or damaged.
std::vector<NumberedTabUser> LoadUserTab(const std::string& dos_path);

// The month's start as these totals make it.
MonthStart StartFromTotals(const std::string& month, const std::vector<NumberedTabUser>& users);

// The user's figures since `start`: their totals less those of the month's start
// when the same alias held the same number then, else their totals (a user who
// came after the start, or a slot given to a new user).
BaseUser MonthFiguresOf(const NumberedTabUser& u, const MonthStart& start);

// The month's start for `month`: read from the month file `dos_path` when it
// holds that month, else made from `users` and written in its place, all under
// the file's lock (pc::DosUpdateFile). What the sysop should know (a damaged file
// rebuilt) goes to `notes`. pc::kDosOk, or the DOS error (5 for a lock another
// node kept past the wait) with `*why` when the file can be neither locked nor
// written.
int KeepMonthStart(const std::string& dos_path, const std::string& month,
                   const std::vector<NumberedTabUser>& users, MonthStart* start,
                   std::vector<std::string>* notes, std::string* why);

// The whole Synchronet run's data: offers the ranked users to `ranking` and
// fills `totals`; ends the program (FailUserBase) on a base it cannot use.
void ReadSynchronetBase(const UserBaseSetting& setting, const pc::DateTime& now, bool download,
                        BaseRanking* ranking, BaseTotals* totals, std::vector<std::string>* notes);

}  // namespace vellomar
