// The BBS's string table: the framework's prompt texts in the caller's language.
#pragma once

#include <cstdint>
#include <string>

// Loads STRS<language>.<node>; 0 when all went well, else a failure code.
int LoadStringTable();
// Entry 1 to 200; the out-of-range text for any other index.
std::string GetString(int16_t index);
