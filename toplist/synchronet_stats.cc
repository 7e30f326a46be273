/*
 * Picks five figures out of the [Total] section of an INI text. Each line is trimmed and taken as
 * a section heading or as key and value, and `in_total` carries the current section from line to
 * line. Keys that are absent stay zero, but a listed key without a readable number fails the whole
 * text.
 */
#include "toplist/synchronet_stats.h"

#include <string_view>

namespace vellomar {

namespace {

// A carriage return goes from the end too, so lines that end in CR LF read like those with LF
// alone.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

bool EqualNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// Digits, an optional fraction and an optional unit.
bool Figure(std::string_view v, int64_t* out) {
  size_t i = 0;
  uint64_t whole = 0;
  while (i < v.size() && v[i] >= '0' && v[i] <= '9') {
    // Checked before multiplying: from at most 10^18 the next step gives at most 10^19 + 9, which
    // fits in 64 bits.
    if (whole > 1000000000000000000ull) return false;
    whole = whole * 10 + static_cast<uint64_t>(v[i++] - '0');
  }
  if (i == 0) return false;
  double fraction = 0, scale = 0.1;
  if (i < v.size() && v[i] == '.') {
    for (++i; i < v.size() && v[i] >= '0' && v[i] <= '9'; ++i, scale /= 10) fraction += (v[i] - '0') * scale;
  }
  int shift = 0;
  if (i < v.size()) {
    const char u = v[i++];
    const std::string_view units = "KMGTkmgt";
    const size_t at = units.find(u);
    if (at == std::string_view::npos) return false;
    // The place in `units` gives the power of 1024 for either case: "M" at 1 and "m" at 5 both
    // give a shift of 20, so "1.5M" becomes 1572864.
    shift = 10 * static_cast<int>(at % 4 + 1);
  }
  if (i != v.size()) return false;
  const double value = (static_cast<double>(whole) + fraction) * static_cast<double>(1ull << shift);
  // The bound lies below 2^63, so the cast that follows stays within int64.
  if (value > 9.0e18) return false;
  *out = static_cast<int64_t>(value);
  return true;
}

}  // namespace

bool ParseSynchronetStats(const std::string& text, BaseTotals* totals, std::string* why) {
  *totals = BaseTotals{};
  const struct {
    const char* key;
    int64_t* to;
  } keys[] = {{"Logons", &totals->calls},          {"Uploads", &totals->up_files},
              {"UploadB", &totals->up_bytes},       {"Dnloads", &totals->down_files},
              {"DnloadB", &totals->down_bytes}};
  bool in_total = false, seen_total = false;
  std::string_view all(text);
  while (!all.empty()) {
    const size_t nl = all.find('\n');
    const std::string_view line = Trim(all.substr(0, nl));
    all.remove_prefix(nl == std::string_view::npos ? all.size() : nl + 1);
    if (line.empty() || line[0] == ';') continue;
    if (line.front() == '[') {
      // The test for "]" comes first, so a lone "[" never reaches the substr, where its size less
      // 2 would wrap around. Any other heading ends the [Total] section.
      in_total = line.back() == ']' && EqualNoCase(Trim(line.substr(1, line.size() - 2)), "Total");
      seen_total = seen_total || in_total;
      continue;
    }
    const size_t eq = line.find('=');
    if (!in_total || eq == std::string_view::npos) continue;
    const std::string_view key = Trim(line.substr(0, eq));
    // The loop has no break after a match, and a key that appears twice keeps its last value.
    for (const auto& k : keys) {
      if (!EqualNoCase(key, k.key)) continue;
      const std::string_view value = Trim(line.substr(eq + 1));
      if (!Figure(value, k.to)) {
        *why = "[Total] " + std::string(key) + " is not a number: \"" + std::string(value.substr(0, 20)) + "\"";
        return false;
      }
    }
  }
  if (!seen_total) *why = "it has no [Total] section";
  return seen_total;
}

}  // namespace vellomar
