// The README as the tests that run its commands read it: the indented command
// lines of one section, and a plain text replacement for fitting a command to the
// test's temporary BBS.
#pragma once

#include <fstream>
#include <string>
#include <vector>

namespace vellomar {

namespace e2e {

// The indented lines (commands) of the README's section that starts with
// `heading`, up to the next heading.
inline std::vector<std::string> ReadmeCommands(const std::string& heading) {
  std::ifstream in(std::string(SOURCE_DIR) + "/README.md");
  std::vector<std::string> commands;
  bool inside = false;
  for (std::string line; std::getline(in, line);) {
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
