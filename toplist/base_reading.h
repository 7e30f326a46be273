// One reading of another BBS's user base, whole: what the top list ranks and
// shows (the fifteen, the board's totals, the notes for the sysop) and what the
// sysop's check tells of it (the files read, how many users the base holds and
// why those not ranked were left out, what "the month" was). The readers of the
// bases (enigma_base.h, synchronet_base.h) fill it as they go; the files are
// named first, so that after a fault it still tells which files the base has.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "toplist/base_ranking.h"
#include "toplist/base_user.h"

namespace vellomar {

// The base's users by what became of them. Every user read is counted once: in
// `ranked` (offered to the ranking, whether or not they reach the fifteen) or
// under the first reason that left them out.
struct BaseCounts {
  int64_t read = 0;        // accounts (ENiGMA) or records (Synchronet) in the base
  int64_t ranked = 0;
  int64_t deleted = 0;     // ENiGMA: disabled (0); Synchronet: a deleted slot, or one without a name
  int64_t inactive = 0;    // ENiGMA: inactive (1), awaiting the sysop; Synchronet: the inactive flag
  int64_t hidden = 0;      // Synchronet: quiet mode, kept out of the BBS's lists of callers
  int64_t no_account = 0;  // ENiGMA: no account_status, or one ENiGMA does not give
  int64_t no_month = 0;    // ENiGMA's month: no transfer logged in it
};

// One file the reading reads (or looks for), in its order; named before it is read.
struct BaseFile {
  std::string what;  // "users", "totals", "log, totals" (ENiGMA's system.sqlite3), "month file"
  std::string path;  // DOS or host path, as the setting makes it
};

// What Synchronet's month file held when it was looked at.
enum class MonthFileState {
  kNotLooked,   // all time, or the file kept as the top list keeps it
  kThisMonth,   // it holds the start of the clock's month: the month counts from it
  kNone,        // not there, or empty: the next run of the top list writes it
  kOtherMonth,  // it holds another month's start: the next run starts this month
  kDamaged,     // not a whole month file: the next run rebuilds it
};

struct BaseReading {
  BaseRanking ranking;
  BaseTotals totals;
  BaseCounts counts;
  std::vector<BaseFile> files;
  std::vector<std::string> notes;  // for the sysop, after the report ("\xFE ...")

  // The month, as the reading counted it: "YYYY-MM" of the clock ("" all time).
  std::string month;
  // ENiGMA: the local moments that bound it ("2027-01-01 00:00:00", the first
  // moment after it) and the same moments in UTC, as the log's entries are compared.
  std::string month_from, month_to, month_from_utc, month_to_utc;
  // Synchronet, looked at only: the month file's state, the month it holds and
  // how many users it lists (kThisMonth, kOtherMonth), what is wrong (kDamaged).
  MonthFileState month_file = MonthFileState::kNotLooked;
  std::string month_file_month;
  size_t month_file_users = 0;
  std::string month_file_problem;
};

}  // namespace vellomar
