// The BBS's string table STRS<language>.<node> as JSON: an object whose members
// are entry numbers (1 to 200) and whose values are the entries' texts (UTF-8 in
// JSON, code page 437 in the file). In the file, record k (from 0) holds entry
// k + 1 as a length byte and 255 character bytes; entries the JSON leaves out are
// written empty, up to the highest entry given (at least 200, so the door loads
// the whole table).
#pragma once

#include <string>
#include <vector>

#include "tools/record_kinds.h"

namespace bbsfile {

// The entries of a string table file that are not empty; a trailing part shorter
// than a record is ignored.
Json StringTableToJson(const std::string& file_bytes);
// The file for the JSON object; false with a message (prefixed by `where`) when a
// member is not an entry number from 1 to 200 or its value is not a text of at
// most 255 code page 437 characters.
bool JsonToStringTable(const Json& in, const std::string& where, std::string* file_bytes, std::string* error);

}  // namespace bbsfile
