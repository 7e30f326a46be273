// A bound on how deeply a JSON document nests, looked at before it is parsed: no
// BBS file needs more than a few levels, and a document nested many thousands
// deep would exhaust the stack of the JSON library's recursive parts (its
// serializer, as an error message quotes the document).
#pragma once

#include <cstddef>
#include <string>

namespace vellomar {

namespace bbsfile {

constexpr size_t kMaxJsonDepth = 100;

// The deepest nesting of arrays and objects in `text` (brackets inside strings
// do not count), stopping as soon as it passes `limit`.
size_t JsonDepth(const std::string& text, size_t limit = kMaxJsonDepth);

}  // namespace bbsfile

}  // namespace vellomar
