// The BBS's string table: the framework's prompt texts in the caller's language,
// from STRS<language>.<node> in SystemDir, one 256-byte record (string[255]) per
// entry. Held as entries 1 to 200 in the door state; entries not loaded are empty.
#pragma once

#include <cstdint>
#include <string>

namespace vellomar {

// Loads STRS<language>.<node>. Returns 0 when all 200 entries were read; 1 when the
// file ends (or a read fails) among records 151 to 200, the rest staying empty; the
// open's error number when the file cannot be opened (nothing loaded). Fewer than
// 150 records, a failed read among them or a failed close end the program with a
// fatal I/O error.
int LoadStringTable();
// Entry 1 to 200; "STRINGBASE ERROR! INDEX OUT OF RANGE!" for any other index.
// Started from another BBS's drop file (or locally) with no string table found,
// the kit's own texts for the entries its prompts use (BuiltInString).
std::string GetString(int16_t index);
// The kit's own text of an entry its prompts use (the pause and more prompts, the
// file viewer's lines, the time warning, the chat colours); empty for the others.
std::string BuiltInString(int16_t index);

}  // namespace vellomar
