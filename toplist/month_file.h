// The door's month file for a BBS that keeps totals only (Synchronet): every
// user's totals as they stood at the top list's first run of a calendar month,
// so that the month's figures are the growth since then. A text file:
//
//   VELLOMAR MONTH 1
//   MONTH 2027-01
//   <user number> TAB <alias> TAB <bytes up> TAB <files up> TAB <bytes down> TAB <files down>
//   ...
//   END <number of user lines> <FNV-1a 64 of every byte before this line, hex>
//
// The last line lets a reader tell a whole file from a damaged or cut one.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vellomar {

struct MonthEntry {
  uint32_t number = 0;  // the user's record number, from 1
  std::string alias;
  uint64_t up_bytes = 0, up_files = 0, down_bytes = 0, down_files = 0;
};

struct MonthStart {
  std::string month;  // "YYYY-MM"
  std::vector<MonthEntry> users;  // in ascending number
};

std::string FormatMonthFile(const MonthStart& start);

// False, with `*why`, for a file that is not a whole month file.
bool ParseMonthFile(const std::string& bytes, MonthStart* start, std::string* why);

// "YYYY-MM" of a date.
std::string MonthText(int year, int month);

}  // namespace vellomar
