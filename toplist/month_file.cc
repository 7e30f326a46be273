/*
 * Turns the totals of a month's start into text and back. Writing puts down a heading, the month
 * and one line per user, then closes with a line that holds the user count and a hash of the bytes
 * before it. Reading checks the heading and that closing line first and takes the user lines apart
 * only when both match, so a reader gets a reason instead of figures from a cut file. Both sides
 * share the heading and the hash, so a change of layout has to be made in both.
 */
#include "toplist/month_file.h"

#include <algorithm>
#include <cstdio>
#include <string_view>

namespace vellomar {

namespace {

constexpr char kMagic[] = "VELLOMAR MONTH 1\n";

uint64_t Fnv1a(std::string_view bytes) {
  uint64_t h = 1469598103934665603ull;
  for (unsigned char c : bytes) {
    h ^= c;
    h *= 1099511628211ull;
  }
  return h;
}

std::string Hex(uint64_t v) {
  char buf[17];
  // Leading zeros keep the hash at 16 digits, because the reader compares the END line as text;
  // the 17th byte is for the closing null.
  std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(v));
  return buf;
}

// A tab or line end in an alias would break its line; they become blanks.
std::string Clean(std::string s) {
  for (char& c : s)
    if (c == '\t' || c == '\n' || c == '\r') c = ' ';
  return s;
}

bool Decimal(std::string_view f, uint64_t* v) {
  *v = 0;
  // Nineteen digits reach 9999999999999999999 at most, which is below 2^64, so the loop cannot
  // overflow.
  if (f.empty() || f.size() > 19) return false;
  for (char c : f) {
    if (c < '0' || c > '9') return false;
    *v = *v * 10 + static_cast<uint64_t>(c - '0');
  }
  return true;
}

}  // namespace

std::string MonthText(int year, int month) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d-%02d", year, month);
  return buf;
}

std::string FormatMonthFile(const MonthStart& start) {
  std::string out = kMagic;
  out += "MONTH " + start.month + "\n";
  for (const MonthEntry& e : start.users) {
    out += std::to_string(e.number) + '\t' + Clean(e.alias) + '\t' + std::to_string(e.up_bytes) + '\t' +
           std::to_string(e.up_files) + '\t' + std::to_string(e.down_bytes) + '\t' + std::to_string(e.down_files) +
           '\n';
  }
  // The right side is worked out before the append, so the hash covers the text up to here without
  // the END line.
  out += "END " + std::to_string(start.users.size()) + " " + Hex(Fnv1a(out)) + "\n";
  return out;
}

bool ParseMonthFile(const std::string& bytes, MonthStart* start, std::string* why) {
  *start = MonthStart{};
  const std::string_view all(bytes);
  if (all.substr(0, sizeof kMagic - 1) != kMagic) {
    *why = "it does not begin with \"VELLOMAR MONTH 1\"";
    return false;
  }
  if (all.empty() || all.back() != '\n') {
    *why = "it is cut off (no line end at its end)";
    return false;
  }
  const size_t end_at = all.rfind("\nEND ", all.size() - 1);
  if (end_at == std::string_view::npos) {
    *why = "it has no END line";
    return false;
  }
  const std::string_view body = all.substr(0, end_at + 1);
  // Two line ends belong to the heading and the month: a body with 5 of them must close with "END
  // 3".
  const std::string expected_end = "END " + std::to_string(std::count(body.begin(), body.end(), '\n') - 2) + " " +
                                   Hex(Fnv1a(body)) + "\n";
  if (all.substr(end_at + 1) != expected_end) {
    *why = "its END line does not match its contents";
    return false;
  }
  size_t pos = sizeof kMagic - 1;
  const auto next_line = [&](std::string_view* line) {
    const size_t nl = body.find('\n', pos);
    if (nl == std::string_view::npos) return false;
    *line = body.substr(pos, nl - pos);
    pos = nl + 1;
    return true;
  };
  std::string_view line;
  if (!next_line(&line) || line.substr(0, 6) != "MONTH " || line.size() != 13) {
    *why = "its second line is not MONTH YYYY-MM";
    return false;
  }
  start->month.assign(line.substr(6));
  uint32_t last = 0;
  while (next_line(&line)) {
    std::string_view f[6];
    size_t n = 0, from = 0;
    for (size_t i = 0; i <= line.size() && n < 6; ++i) {
      if (i == line.size() || line[i] == '\t') {
        f[n++] = line.substr(from, i - from);
        from = i + 1;
      }
    }
    MonthEntry e;
    uint64_t number = 0;
    // A sixth field that stops at the line's end leaves `from` at size + 1; a seventh field would
    // leave it lower, and the line is refused. Numbers must rise from line to line, which rules
    // out duplicates and lets MonthFiguresOf search by halves.
    if (n != 6 || from != line.size() + 1 || !Decimal(f[0], &number) || number == 0 || number > 0xFFFFFFFFu ||
        number <= last || !Decimal(f[2], &e.up_bytes) || !Decimal(f[3], &e.up_files) ||
        !Decimal(f[4], &e.down_bytes) || !Decimal(f[5], &e.down_files)) {
      *why = "a bad user line: \"" + std::string(line.substr(0, 40)) + "\"";
      return false;
    }
    e.number = static_cast<uint32_t>(number);
    last = e.number;
    e.alias.assign(f[1]);
    start->users.push_back(std::move(e));
  }
  return true;
}

}  // namespace vellomar
