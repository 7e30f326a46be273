// Which users the top list ranks: this BBS's USERS.DAT (the default), or the
// user base of another BBS that the sysop names, with what "the month" is there.
//
//   TOPLIST_USERS=enigma:DIR        ENiGMA½: DIR is its db directory (user.sqlite3,
//                                   system.sqlite3)
//   TOPLIST_USERS=synchronet:DIR    Synchronet: DIR is its data directory
//                                   (user/user.tab); the totals come from its ctrl
//                                   directory (SBBSCTRL, else DIR/../ctrl)
//   TOPLIST_RANK=month | total      this month's transfers (default) or all-time
//   TOPLIST_MONTH_FILE=PATH         where the door keeps Synchronet's month figures
//                                   (default VELLOMAR.MON in the current directory)
#pragma once

#include <string>

namespace vellomar {

extern const char* const kUsersSetting;
extern const char* const kRankSetting;
extern const char* const kMonthFileSetting;

enum class UserBaseKind { kThisBbs, kEnigma, kSynchronet };

struct UserBaseSetting {
  UserBaseKind kind = UserBaseKind::kThisBbs;
  std::string dir;         // the BBS's directory as the setting names it
  bool all_time = false;   // TOPLIST_RANK=total
  std::string month_file;  // DOS or host path of the door's month file
  std::string ctrl_dir;    // Synchronet's ctrl directory
};

// The settings as the environment holds them. False, with `*why` naming the
// setting and what is wrong, for a value the door cannot use.
bool ReadUserBaseSetting(UserBaseSetting* setting, std::string* why);

// `dir` and a file name under it, with the separator the path already uses.
std::string PathUnder(const std::string& dir, const std::string& name);

}  // namespace vellomar
