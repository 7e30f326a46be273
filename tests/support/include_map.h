// The map of the rooms as ARCHITECTURE.md draws it ("What each room may
// include"), and every #include of a source tree checked against it: an edge from
// one room to another that the map does not name, a Linux or library header in a
// room that may use the standard library only, a file outside every room, an
// include that names no file of the tree.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

namespace vellomar {

namespace testing_support {

struct IncludeMap {
  struct Row {
    std::set<std::string> may_include;  // rooms, or files of the tree
    bool any_system_header = false;     // else the standard C++ library alone
  };
  // By room (a folder of the tree, "platform/cpu") or by file (an edge allowed
  // to that one file, "door/foreign_start.cc").
  std::map<std::string, Row> rows;
  std::vector<std::string> errors;  // the table itself read wrong
};

// Reads the table from the text of ARCHITECTURE.md.
IncludeMap ReadIncludeMap(const std::string& architecture_md);

// The room of `path` (relative to the tree's top): the longest room of the map
// that holds it, or "" for none.
std::string RoomOf(const IncludeMap& map, const std::string& path);

// Every include of the C++ sources under `top` (build folders and hidden ones left
// out) that the map forbids, one line each: "FILE:LINE: includes X: why".
std::vector<std::string> ForbiddenIncludes(const IncludeMap& map, const std::string& top);

}  // namespace testing_support

}  // namespace vellomar
