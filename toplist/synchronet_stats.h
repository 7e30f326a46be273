// Synchronet's statistics file ctrl/dsts.ini: the board's totals under [Total]
// (Logons, Uploads, UploadB, Dnloads, DnloadB, beside the day's under [Today]),
// one "Key = value" per line, keys indented or not; a byte count may carry a
// unit (K, M, G, T: powers of 1024) as the BBS writes large ones.
#pragma once

#include <string>

#include "toplist/base_user.h"

namespace vellomar {

// The [Total] section's figures; a key that is missing counts 0. False, with
// `*why`, when the text has no [Total] section or a value there is not a number.
bool ParseSynchronetStats(const std::string& text, BaseTotals* totals, std::string* why);

}  // namespace vellomar
