// `bbsfile check --users [KIND:DIR] [--download]`: what the top list would read
// from another BBS's user base (TOPLIST_USERS, TOPLIST_RANK, TOPLIST_MONTH_FILE,
// SBBSCTRL, as the top list reads them): the base and its files, the month it
// counts, how many users it read and why those not ranked were left out, the
// fifteen of the report with their figures and the totals under it. The reading
// is the top list's own (toplist/enigma_base.h, synchronet_base.h), with the one
// difference that Synchronet's month file is only looked at: the check never
// writes a file of the BBS's or of the door's.
#pragma once

#include <ostream>
#include <string>

namespace vellomar {

namespace bbsfile {

// Writes the report to `out`. `named` is the TOPLIST_USERS value the command line
// gives ("enigma:DIR", "synchronet:DIR"), or "" for the environment's; `download`
// checks the download ranking (the door's argument 2 `1`). Returns 0 when the top
// list would rank from this base, 1 when a setting is refused, none is given,
// or a file of the base is missing or damaged (its path and what is wrong in the
// report's last line).
int CheckUserBase(const std::string& named, bool download, std::ostream& out);

}  // namespace bbsfile

}  // namespace vellomar
