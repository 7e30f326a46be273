// The BBS's string table STRS<language>.<node> as JSON: an object whose members
// are entry numbers (1 to 200) and whose values are the entries' texts (UTF-8 in
// JSON, code page 437 in the file). In the file, record k (from 0) holds entry
// k + 1 as a length byte and 255 character bytes. Besides the entries the object
// may hold "Records" (the number of whole records, when it is not 200),
// "UnknownBytes" (bytes no entry gives: those after an entry's text, records past
// the 200th; offsets from the start of the file) and "TrailingBytes" (a last piece
// shorter than a record), so that a table read and written again is the same file.
#pragma once

#include <string>

#include "tools/byte_overlay.h"
#include "tools/record_kinds.h"

namespace vellomar {

namespace bbsfile {

// The size of the table the door loads: 200 records of 256 bytes.
constexpr size_t kStringTableBytes = 200 * 256;

// The file as JSON: every entry whose length byte is not 0, and what else it holds.
Json StringTableToJson(const std::string& file_bytes);
// The bytes the JSON object names, in `out`: `Records` records (200 unless given)
// and the trailing piece. False with a message (prefixed by `where`) when a member
// is not an entry number within the records or one of the members above, or an
// entry is not a text of at most 255 code page 437 characters.
bool JsonToStringTable(const Json& in, const std::string& where, ByteOverlay* out, std::string* error);

}  // namespace bbsfile

}  // namespace vellomar
