// The top list on a Synchronet BBS: its users from data/user/user.tab, read in
// one pass, and its totals from ctrl/dsts.ini. Synchronet keeps totals only, so
// "this month" is the growth since the month began, as the door's month file
// (month_file.h) holds the totals then: the first run in a calendar month of the
// door's clock writes them (under the file's lock, replacing the file in one
// step, as pc::DosUpdateFile does it); later runs read them. A damaged month file is rebuilt from the totals
// of this moment and the sysop is told. A check looks at the month file without
// writing it (MonthFileUse::kLookOnly).
#pragma once

#include <string>
#include <vector>

#include "platform/dos/clock.h"
#include "toplist/base_reading.h"
#include "toplist/month_file.h"
#include "toplist/user_base_error.h"
#include "toplist/user_base_setting.h"
#include "toplist/user_tab.h"

namespace vellomar {

struct NumberedTabUser {
  uint32_t number = 0;
  TabUser user;
};

// Every live slot of user.tab (not deleted, with a name), in record order, each
// record counted in `counts` (read; deleted for a slot left out). False, with
// `*fault`, when the file is missing, unreadable or damaged.
bool LoadUserTab(const std::string& dos_path, std::vector<NumberedTabUser>* users, BaseCounts* counts,
                 UserBaseFault* fault);

// The month's start as these totals make it.
MonthStart StartFromTotals(const std::string& month, const std::vector<NumberedTabUser>& users);

// The user's figures since `start`: their totals less those of the month's start
// when the same alias held the same number then, else their totals (a user who
// came after the start, or a slot given to a new user).
BaseUser MonthFiguresOf(const NumberedTabUser& u, const MonthStart& start);

// What a month file's bytes hold for `month` (kNone for no bytes), with `*start`
// read from them when they are a whole month file, `*problem` when they are not.
MonthFileState JudgeMonthFile(const std::string& bytes, const std::string& month, MonthStart* start,
                              std::string* problem);

// The month's start for `month`: read from the month file `dos_path` when it
// holds that month, else made from `users` and written in its place, all under
// the file's lock (pc::DosUpdateFile). What the sysop should know (a damaged file
// rebuilt) goes to `notes`. pc::kDosOk, or the DOS error (5 for a lock another
// node kept past the wait) with `*why` when the file can be neither locked nor
// written.
int KeepMonthStart(const std::string& dos_path, const std::string& month,
                   const std::vector<NumberedTabUser>& users, MonthStart* start,
                   std::vector<std::string>* notes, std::string* why);

// The month's start for `month` as the next run of the top list would have it,
// the file only read (no lock, nothing written, a missing file not made): the
// file's when it holds that month, else the one made from `users`. The file's
// state goes to `reading` (month_file...). False, with `*fault`, when the file
// is there but cannot be read.
bool LookAtMonthFile(const std::string& dos_path, const std::string& month,
                     const std::vector<NumberedTabUser>& users, MonthStart* start, BaseReading* reading,
                     UserBaseFault* fault);

// How a month's ranking has the month file: as the top list does (KeepMonthStart)
// or looked at only, as a check does (LookAtMonthFile).
enum class MonthFileUse { kKeep, kLookOnly };

// The whole Synchronet reading for the upload (or download) ranking: fills
// `reading` (a fresh one) with the ranking, the totals, the counts, the files and
// the notes. False, with `*fault` (the reading keeps what it got so far), on a
// base it cannot use.
bool ReadSynchronetBase(const UserBaseSetting& setting, const pc::DateTime& now, bool download, MonthFileUse use,
                        BaseReading* reading, UserBaseFault* fault);

}  // namespace vellomar
