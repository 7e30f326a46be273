#include "tests/support/include_map.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace vellomar {

namespace testing_support {
namespace {

namespace fs = std::filesystem;

const char kSection[] = "## What each room may include";

std::string Trim(const std::string& s) {
  const size_t b = s.find_first_not_of(" \t");
  if (b == std::string::npos) return "";
  return s.substr(b, s.find_last_not_of(" \t") - b + 1);
}

// The cells of a table row "| a | b | c |".
std::vector<std::string> Cells(const std::string& line) {
  std::vector<std::string> cells;
  std::string cell;
  for (size_t i = 1; i < line.size(); ++i) {
    if (line[i] == '|') {
      cells.push_back(Trim(cell));
      cell.clear();
    } else {
      cell += line[i];
    }
  }
  return cells;
}

// The names in backticks of a cell.
std::vector<std::string> Names(const std::string& cell) {
  std::vector<std::string> names;
  size_t at = 0;
  while ((at = cell.find('`', at)) != std::string::npos) {
    const size_t end = cell.find('`', at + 1);
    if (end == std::string::npos) break;
    names.push_back(cell.substr(at + 1, end - at - 1));
    at = end + 1;
  }
  return names;
}

bool IsSource(const fs::path& p) {
  const std::string ext = p.extension().string();
  return ext == ".cc" || ext == ".h" || ext == ".cpp" || ext == ".hpp";
}

// A build folder (CMake's cache in it) or a hidden one is no part of the tree.
bool LeftOut(const fs::path& dir) {
  const std::string name = dir.filename().string();
  return (!name.empty() && name[0] == '.') || fs::exists(dir / "CMakeCache.txt");
}

// The file an include names, relative to the top, or "" when it names none of
// the tree: quoted names are from the top of the tree or from include/ (the
// installed kit's headers), angle-bracket names from include/ only.
std::string Resolve(const fs::path& top, const std::string& name, bool quoted) {
  if (quoted && fs::is_regular_file(top / name)) return name;
  if (fs::is_regular_file(top / "include" / name)) return "include/" + name;
  return "";
}

// A row for one file (a name with a dot in its last part) rather than a room.
bool IsFileRow(const std::string& name) { return !fs::path(name).extension().empty(); }

bool StandardHeader(const std::string& name) {
  return name.find('.') == std::string::npos && name.find('/') == std::string::npos;
}

}  // namespace

IncludeMap ReadIncludeMap(const std::string& architecture_md) {
  IncludeMap map;
  std::istringstream in(architecture_md);
  std::string line;
  bool in_section = false;
  int row = 0;
  while (std::getline(in, line)) {
    if (line.rfind("## ", 0) == 0) {
      in_section = line == kSection;
      continue;
    }
    if (!in_section || line.rfind("|", 0) != 0) continue;
    if (++row <= 2) continue;  // the heading and the rule under it
    const std::vector<std::string> cells = Cells(line);
    if (cells.size() < 3) {
      map.errors.push_back("a row without three cells: " + line);
      continue;
    }
    const std::vector<std::string> from = Names(cells[0]);
    if (from.size() != 1) {
      map.errors.push_back("a row that names no one room or file: " + line);
      continue;
    }
    IncludeMap::Row r;
    for (const std::string& to : Names(cells[1])) r.may_include.insert(to);
    const std::string system = Trim(cells[2]);
    if (!IsFileRow(from[0]) && system != "any" && system != "standard") {
      map.errors.push_back("system headers neither any nor standard: " + line);
    }
    r.any_system_header = system == "any";
    if (!map.rows.emplace(from[0], r).second) map.errors.push_back("a room named twice: " + from[0]);
  }
  if (map.rows.empty()) map.errors.push_back(std::string("no table under \"") + kSection + "\"");
  // Every name a row allows is a room of the table or a file (a name with a dot
  // in its last part), so that a misspelt room does not quietly allow nothing.
  for (const auto& [from, r] : map.rows) {
    for (const std::string& to : r.may_include) {
      if (map.rows.count(to) == 0 && !IsFileRow(to)) {
        map.errors.push_back(from + " may include `" + to + "`, which is no room of the table");
      }
    }
  }
  return map;
}

std::string RoomOf(const IncludeMap& map, const std::string& path) {
  std::string best;
  for (const auto& [room, row] : map.rows) {
    if (!IsFileRow(room) && path.size() > room.size() && path.compare(0, room.size(), room) == 0 && path[room.size()] == '/' &&
        room.size() > best.size()) {
      best = room;
    }
  }
  return best;
}

std::vector<std::string> ForbiddenIncludes(const IncludeMap& map, const std::string& top_dir) {
  const fs::path top(top_dir);
  std::vector<std::string> found;
  std::vector<std::string> files;
  for (auto it = fs::recursive_directory_iterator(top); it != fs::recursive_directory_iterator(); ++it) {
    if (it->is_directory() && LeftOut(it->path())) {
      it.disable_recursion_pending();
      continue;
    }
    if (it->is_regular_file() && IsSource(it->path())) files.push_back(fs::relative(it->path(), top).string());
  }
  std::sort(files.begin(), files.end());
  for (const std::string& file : files) {
    const std::string room = RoomOf(map, file);
    if (room.empty()) {
      found.push_back(file + ": in no room of the map");
      continue;
    }
    // A file with a row of its own may also include what that row names.
    const auto own = map.rows.find(file);
    std::ifstream in(top / file);
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
      ++number;
      const std::string t = Trim(line);
      if (t.rfind("#", 0) != 0) continue;
      const std::string directive = Trim(t.substr(1));
      if (directive.rfind("include", 0) != 0) continue;
      const std::string rest = Trim(directive.substr(7));
      if (rest.empty() || (rest[0] != '"' && rest[0] != '<')) continue;
      const char close = rest[0] == '"' ? '"' : '>';
      const size_t end = rest.find(close, 1);
      if (end == std::string::npos) continue;
      const std::string name = rest.substr(1, end - 1);
      const std::string where = file + ":" + std::to_string(number) + ": includes " + name + ": ";
      const std::string target = Resolve(top, name, close == '"');
      if (target.empty()) {
        if (close == '"') {
          found.push_back(where + "names no file of the tree");
        } else if (!map.rows.at(room).any_system_header && !StandardHeader(name)) {
          found.push_back(where + "a system or library header in " + room +
                          ", which may use the standard C++ library only");
        }
        continue;
      }
      const std::string to = RoomOf(map, target);
      if (to.empty()) {
        found.push_back(where + "a file in no room of the map");
        continue;
      }
      auto names = [&](const IncludeMap::Row& r) { return r.may_include.count(to) || r.may_include.count(target); };
      if (to == room || names(map.rows.at(room)) || (own != map.rows.end() && names(own->second))) continue;
      found.push_back(where + room + " may not include " + to);
    }
  }
  return found;
}

}  // namespace testing_support

}  // namespace vellomar
