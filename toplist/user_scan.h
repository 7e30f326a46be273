// The pass over the BBS user file that fills the top table.
#pragma once

#include <string>

#include "toplist/top_table.h"

namespace vellomar {

// Reads the user file `dos_path` (1000-byte records) from the first to the last
// whole record, one record in memory at a time, and offers every user whose
// Hidden flag is clear to the table. A trailing piece shorter than a record is
// not read. A failure to open, read or close the file is fatal.
void ScanUsers(const std::string& dos_path, bool download, TopTable* table);

}  // namespace vellomar
