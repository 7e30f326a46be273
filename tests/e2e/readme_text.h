// The sysop's documents (README.md and doc/*.md) as the tests that run their
// commands read them: the indented command lines of one section, and a plain text
// replacement for fitting a command to the test's temporary BBS.
#pragma once

#include <fstream>
#include <string>
#include <vector>

namespace vellomar {

namespace e2e {

// The indented lines (commands) of the section of `document` (a path from the top
// of the source tree: "doc/recipes.md") that starts with the heading line
// `heading`, up to the next heading. Fenced blocks (output, file contents) are not
// commands and are passed over.
inline std::vector<std::string> DocumentCommands(const std::string& document, const std::string& heading) {
  std::ifstream in(std::string(SOURCE_DIR) + "/" + document);
  std::vector<std::string> commands;
  bool inside = false;
  bool fenced = false;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("```", 0) == 0) fenced = !fenced;
    if (fenced) continue;
    if (line.rfind("#", 0) == 0) {
      inside = line == heading;
      continue;
    }
    if (inside && line.rfind("    ", 0) == 0) commands.push_back(line.substr(4));
  }
  return commands;
}

// `text` with every `from` replaced by `to`.
inline std::string Replace(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

}  // namespace e2e

}  // namespace vellomar
