// Synchronet's user base data/user/user.tab (the tab-separated form of its
// version 3.20 and later): one record per user, numbered from 1 in file order,
// each exactly 1000 bytes: the fields separated by tab characters, tabs up to
// byte 999, a line feed as byte 1000. The fields the top list reads, by their
// place in the record (counted from 0):
//
//   1 alias   9 location   16 misc (hexadecimal flags)   32 logons
//   42 bytes uploaded   43 files uploaded   44 bytes downloaded   45 files downloaded
//
// Numbers are decimal (or hexadecimal after "0x"); an empty field is 0. Of the
// misc flags: bit 0 the slot is deleted, bit 6 the user is inactive, bit 10 the
// user logs on in quiet mode, unseen in the BBS's lists of callers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace vellomar {

constexpr size_t kUserTabRecord = 1000;

struct TabUser {
  std::string alias;
  std::string location;
  uint32_t misc = 0;
  uint64_t logons = 0;
  uint64_t up_bytes = 0;
  uint64_t up_files = 0;
  uint64_t down_bytes = 0;
  uint64_t down_files = 0;

  bool Deleted() const { return (misc & 0x0001) != 0; }
  bool Inactive() const { return (misc & 0x0040) != 0; }
  bool Quiet() const { return (misc & 0x0400) != 0; }
  // A user the top list may show: a live slot with a name, not hidden.
  bool Ranked() const { return !Deleted() && !Inactive() && !Quiet() && !alias.empty(); }
};

// Reads one record (kUserTabRecord bytes). False, with `*why` saying what is
// wrong, for a record that is not one: no line feed at its end, a line feed or
// NUL inside it, too few fields, a number field that is not a number.
bool ParseUserTabRecord(const uint8_t* record, TabUser* user, std::string* why);

}  // namespace vellomar
