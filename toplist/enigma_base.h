// The top list on an ENiGMA½ BBS: its users from db/user.sqlite3 (the table
// `user`: id, user_name; `user_property`: user_id, prop_name, prop_value, the
// values as texts), its dated transfers and its totals from db/system.sqlite3
// (`user_event_log`: timestamp, user_id, log_name, log_value; `system_stat`:
// stat_name, stat_value). Both are opened read-only.
//
// The month's figures are the sums of a user's ul_file_bytes, ul_files,
// dl_file_bytes and dl_files entries whose time stamp (ISO 8601 with its UTC
// offset) falls in the calendar month of the door's clock, in the local time
// zone; all time, the properties ul_total_bytes, ul_total_count, dl_total_bytes,
// dl_total_count. Calls are login_count. Only users whose account_status is
// active (2) or locked out for a while (3) are ranked: a disabled (0) account is
// the BBS's deleted one, an inactive one (1) awaits the sysop; a deleted user has
// no row left. The totals are system_stat's login_count, ul_total_count,
// ul_total_bytes, dl_total_count, dl_total_bytes.
#pragma once

#include <string>

#include "platform/dos/clock.h"
#include "toplist/base_reading.h"
#include "toplist/user_base_error.h"
#include "toplist/user_base_setting.h"

namespace vellomar {

// The texts that bound a month's time stamps for the look-up by the log's index:
// the day before the month's first day and the day after its last one
// ("2026-12-31" and "2027-02-01" for January 2027), wide enough for any UTC offset.
void MonthBounds(int year, int month, std::string* from, std::string* to);

// Reads the base for the upload (or download) ranking of the clock's month `now`
// (or all time): fills `reading` (a fresh one) with the ranking, the totals, the
// counts and the month's moments. False, with `*fault` (the reading keeps what it
// got so far), on a database it cannot use. Both databases are only read.
bool ReadEnigmaBase(const UserBaseSetting& setting, const pc::DateTime& now, bool download, BaseReading* reading,
                    UserBaseFault* fault);

}  // namespace vellomar
