// Reading the drop files of other BBSes from their published line layouts (see
// foreign_drop.h). Each format is a table of the lines the door uses; the lines
// between them are passed over, and a text is cut to its field.
#include "door/foreign_drop.h"

#include <vector>

#include "platform/code_page.h"

namespace vellomar {

namespace {

constexpr int kHighestNode = 225;
constexpr int kHighestSecurity = 255;
constexpr int kLongestPage = 255;
constexpr int32_t kMostMinutes = 35791394;  // seconds still fit a 32-bit number
constexpr int32_t kTelnetSpeed = 38400;     // a line that gives no speed

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

std::string Upper(std::string s) {
  for (char& c : s) c = Upper(c);
  return s;
}

std::string Trim(const std::string& s) {
  size_t a = 0, b = s.size();
  while (a < b && IsBlank(s[a])) ++a;
  while (b > a && IsBlank(s[b - 1])) --b;
  return s.substr(a, b - a);
}

// The file's lines, trimmed, up to a Ctrl-Z; a last line without its end counts.
// A UTF-8 byte-order mark before the first line is not part of it.
std::vector<std::string> SplitLines(const std::string& bytes) {
  std::vector<std::string> lines;
  std::string cur;
  bool open = false;  // characters since the last line end
  const size_t first = bytes.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
  for (size_t i = first; i < bytes.size(); ++i) {
    const char c = bytes[i];
    if (c == '\x1A') break;
    if (c == '\r' || c == '\n') {
      lines.push_back(Trim(cur));
      cur.clear();
      open = false;
      if (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
      continue;
    }
    cur += c;
    open = true;
  }
  if (open) lines.push_back(Trim(cur));
  return lines;
}

// A whole number in decimal, optionally negative, of at most nine digits.
bool ParseNumber(const std::string& text, int32_t* value) {
  size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  if (i == text.size() || text.size() - i > 9) return false;
  int32_t v = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    v = v * 10 + (text[i] - '0');
  }
  *value = negative ? -v : v;
  return true;
}

// "COMn" or "COMn:" with n from 0 to 8; -1 when it is not a port.
int ParsePort(const std::string& text) {
  std::string t = Upper(text);
  if (!t.empty() && t.back() == ':') t.pop_back();
  if (t.size() != 4 || t.compare(0, 3, "COM") != 0 || t[3] < '0' || t[3] > '8') return -1;
  return t[3] - '0';
}

// One format's reader: its lines, and the refusal of the first bad one.
class Lines {
 public:
  Lines(DropKind kind, std::vector<std::string> lines, bool utf8)
      : kind_(kind), lines_(std::move(lines)), utf8_(utf8) {}

  bool ok() const { return error_.empty(); }
  const std::string& error() const { return error_; }
  size_t count() const { return lines_.size(); }
  bool Has(size_t n) const { return n <= lines_.size(); }

  // At least `needed` lines.
  void CheckCount(size_t needed, const char* what) {
    if (ok() && lines_.size() < needed) {
      error_ = std::string(DropKindName(kind_)) + ": " + std::to_string(lines_.size()) + " lines, " + what;
    }
  }

  // Line n as a text, in code page 437, cut to `width` characters.
  std::string Text(size_t n, size_t width) {
    if (!ok() || !Has(n)) return "";
    std::string t = utf8_ ? pc::HostTextToCp437(lines_[n - 1]) : lines_[n - 1];
    if (t.size() > width) t = Trim(t.substr(0, width));
    return t;
  }

  // Line n as a number from `low` to `high`.
  int32_t Number(size_t n, int32_t low, int32_t high, const char* field) {
    int32_t v = AnyNumber(n, field, low);
    if (ok() && (v < low || v > high)) {
      Fail(n, std::string(field) + " " + std::to_string(v) + " is out of range (" + std::to_string(low) + " to " +
                  std::to_string(high) + ")");
      return low;
    }
    return v;
  }

  // Line n as a number from `low` up; one above `high` is `high` (a field of the
  // door's that holds less than the BBS counts).
  int32_t NumberUpTo(size_t n, int32_t low, int32_t high, const char* field) {
    const int32_t v = Number(n, low, 999999999, field);
    return v > high ? high : v;
  }

  // Line n as any number of nine digits at most (`otherwise` when it is not one).
  int32_t AnyNumber(size_t n, const char* field, int32_t otherwise = 0) {
    if (!ok() || !Has(n)) return otherwise;
    int32_t v = 0;
    if (!ParseNumber(lines_[n - 1], &v)) {
      Fail(n, std::string(field) + " must be a number, not \"" + Shown(lines_[n - 1]) + "\"");
      return otherwise;
    }
    return v;
  }

  // Line n as a COM port, 0 to 8.
  int Port(size_t n) {
    if (!ok() || !Has(n)) return 0;
    const int port = ParsePort(lines_[n - 1]);
    if (port < 0) Fail(n, "expected the port COM0 to COM8, not \"" + Shown(lines_[n - 1]) + "\"");
    return port < 0 ? 0 : port;
  }

  const std::string& Raw(size_t n) const { return lines_[n - 1]; }

  void Fail(size_t n, const std::string& why) {
    if (ok()) error_ = std::string(DropKindName(kind_)) + " line " + std::to_string(n) + ": " + why;
  }

  // A bad line as the sysop is shown it: cut, so that the message stays one line.
  static std::string Shown(const std::string& t) { return t.size() > 40 ? t.substr(0, 40) + "..." : t; }

 private:
  DropKind kind_;
  std::vector<std::string> lines_;
  bool utf8_;
  std::string error_;
};

// A BBS that writes seconds into DOOR32.SYS's minutes line: WWIV names itself
// in line 4.
bool WritesSecondsInDoor32(const std::string& bbs) { return Upper(bbs).compare(0, 4, "WWIV") == 0; }

// A BBS whose socket door gets a socket of plain bytes: Synchronet names itself
// in line 4.
bool HandsPlainBytes(const std::string& bbs) { return Upper(bbs).compare(0, 10, "SYNCHRONET") == 0; }

// DOOR32.SYS: 1 comm type, 2 handle, 3 speed, 4 the BBS, 5 user record, 6 real
// name, 7 alias, 8 security, 9 minutes left, 10 emulation, 11 node.
void ReadDoor32(Lines& l, const DropReading& reading, ForeignDrop* d) {
  l.CheckCount(11, "expected 11");
  d->comm_type = l.Number(1, 0, 2, "comm type");
  d->handle = l.Number(2, -1, 999999999, "comm handle");
  d->speed = l.Number(3, 0, 999999999, "speed");
  d->board_name = l.Text(4, kDropNameWidth);
  d->plain_socket = l.Has(4) && HandsPlainBytes(l.Raw(4));
  d->real_name = l.Text(6, kDropNameWidth);
  d->alias = l.Text(7, kDropNameWidth);
  d->security = l.NumberUpTo(8, 0, kHighestSecurity, "security");
  d->time_in_seconds = reading.door32_time == DropReading::TimeUnit::kSeconds ||
                       (reading.door32_time == DropReading::TimeUnit::kAuto && l.Has(4) &&
                        WritesSecondsInDoor32(l.Raw(4)));
  if (d->time_in_seconds) {
    d->seconds_left = l.Number(9, 0, 999999999, "seconds left");
  } else {
    d->seconds_left = l.Number(9, 0, kMostMinutes, "minutes left") * 60;
  }
  // 0 ASCII, 1 ANSI, 2 Avatar, 3 RIP, 4 MaxGfx, and what BBSes added since:
  // every terminal but a plain one speaks ANSI.
  d->ansi = l.Number(10, 0, 999999999, "emulation") != 0;
  d->node = l.Number(11, 1, kHighestNode, "node");
  if (d->comm_type == 0) {
    d->speed = 0;
  } else {
    d->com_port = 1;
    if (d->speed == 0) d->speed = kTelnetSpeed;
  }
  if (d->alias.empty()) d->alias = d->real_name;
}

// DOOR.SYS: 1 port, 2 speed, 3 data bits, 4 node, 5 the port's speed, 10 name,
// 11 location, 12 phone, 14 password, 15 security, 16 calls, 17 last date on,
// 18 seconds left, 19 minutes left, 20 graphics, 21 page length, 35 the sysop,
// 36 alias.
void ReadDoorSys(Lines& l, ForeignDrop* d) {
  l.CheckCount(20, "expected 52, or at least the first 20");
  d->com_port = l.Port(1);
  d->speed = l.Number(2, 0, 999999999, "speed");
  d->data_bits = l.Number(3, 5, 8, "data bits");
  // 0: the BBS gives no node (a local node of some BBSes).
  d->node = l.Number(4, 0, kHighestNode, "node");
  const int32_t locked = l.AnyNumber(5, "port speed");
  d->real_name = l.Text(10, kDropNameWidth);
  d->location = l.Text(11, kDropNameWidth);
  d->phone = l.Text(12, kDropNameWidth);
  d->password = l.Text(14, kDropPasswordWidth);
  d->security = l.NumberUpTo(15, 0, kHighestSecurity, "security");
  d->calls = l.Number(16, 0, 999999999, "calls");
  d->last_date_on = l.Text(17, kDropDateWidth);
  d->seconds_left = l.Number(18, 0, 999999999, "seconds left");
  if (l.ok()) {
    const std::string g = Upper(l.Raw(20));
    if (g == "GR") {
      d->ansi = true;
    } else if (g != "NG" && g != "7E") {
      l.Fail(20, "expected the graphics GR, NG or 7E, not \"" + Lines::Shown(l.Raw(20)) + "\"");
    }
  }
  // Empty or 0: the door's own page length.
  if (l.Has(21) && !l.Raw(21).empty()) d->page_length = l.NumberUpTo(21, 0, kLongestPage, "page length");
  if (l.Has(35)) d->sysop_name = l.Text(35, kDropNameWidth);
  if (l.Has(36)) d->alias = l.Text(36, kDropNameWidth);
  if (d->alias.empty()) d->alias = d->real_name;
  d->comm_type = d->com_port == 0 ? 0 : 1;
  if (d->com_port == 0) {
    d->speed = 0;
  } else if (d->speed == 0) {
    d->speed = locked > 0 ? locked : kTelnetSpeed;
  }
}

// The speed line of DORINFOx.DEF: "38400 BAUD,N,8,1" (or the number alone).
void ReadSpeedLine(Lines& l, size_t n, ForeignDrop* d) {
  if (!l.ok() || l.Raw(n).empty()) return;  // none given: no speed
  const std::string t = Upper(l.Raw(n));
  size_t i = 0;
  while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i;
  int32_t speed = 0;
  if (i == 0 || i > 9 || !ParseNumber(t.substr(0, i), &speed)) {
    l.Fail(n, "expected the speed as in \"38400 BAUD,N,8,1\", not \"" + Lines::Shown(l.Raw(n)) + "\"");
    return;
  }
  d->speed = speed;
  std::string rest = Trim(t.substr(i));
  if (rest.compare(0, 4, "BAUD") == 0) rest = Trim(rest.substr(4));
  if (rest.empty()) return;
  // ",P,D,S": parity letter, data bits, stop bits.
  if (rest.size() != 6 || rest[0] != ',' || rest[2] != ',' || rest[4] != ',' ||
      std::string("NEOMS").find(rest[1]) == std::string::npos || rest[3] < '5' || rest[3] > '8' ||
      (rest[5] != '1' && rest[5] != '2')) {
    l.Fail(n, "expected the framing as in \",N,8,1\" after the speed, not \"" + Lines::Shown(l.Raw(n)) + "\"");
    return;
  }
  d->parity = rest[1];
  d->data_bits = rest[3] - '0';
  d->stop_bits = rest[5] - '0';
}

// Two lines that make one name, "First Last", cut to its field. A BBS that
// writes one word on both lines (its users have a single name) gives it once.
std::string Name(Lines& l, size_t first) {
  const std::string a = l.Text(first, kDropNameWidth);
  const std::string b = l.Text(first + 1, kDropNameWidth);
  if (a == b) return a;
  const std::string name = b.empty() ? a : a.empty() ? b : a + " " + b;
  return name.size() > kDropNameWidth ? Trim(name.substr(0, kDropNameWidth)) : name;
}

// DORINFOx.DEF: 1 the BBS, 2 and 3 the sysop's first and last name, 4 port, 5
// speed line, 6 network, 7 and 8 the caller's first and last name, 9 location,
// 10 graphics, 11 security, 12 minutes left, 13 FOSSIL (-1) or not (0).
void ReadDorInfo(Lines& l, const std::string& file_name, ForeignDrop* d) {
  l.CheckCount(12, "expected 13 (or 12 without the last)");
  d->board_name = l.Text(1, kDropNameWidth);
  d->sysop_name = Name(l, 2);
  d->com_port = l.Port(4);
  ReadSpeedLine(l, 5, d);
  d->real_name = Name(l, 7);
  d->alias = d->real_name;
  d->location = l.Text(9, kDropNameWidth);
  // 0 plain, 1 ANSI, 2 Avatar (whose terminals speak ANSI as well).
  d->ansi = l.Number(10, 0, 2, "graphics") != 0;
  d->security = l.NumberUpTo(11, 0, kHighestSecurity, "security");
  d->seconds_left = l.Number(12, 0, kMostMinutes, "minutes left") * 60;
  if (l.Has(13) && !l.Raw(13).empty()) d->fossil = l.AnyNumber(13, "FOSSIL flag") == -1;
  d->comm_type = d->com_port == 0 ? 0 : 1;
  if (d->com_port == 0) {
    d->speed = 0;
  } else if (d->speed == 0) {
    d->speed = kTelnetSpeed;
  }
  d->node = DorInfoNameNode(file_name);
}

// The last part of a host or DOS path, as written.
std::string LastPart(const std::string& path) {
  const size_t cut = path.find_last_of("/\\:");
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

// The same in capitals.
std::string BaseName(const std::string& path) { return Upper(LastPart(path)); }

bool IsDorInfoName(const std::string& base) {
  if (base == "DORINFO.DEF") return true;
  return base.size() == 12 && base.compare(0, 7, "DORINFO") == 0 && base.compare(8, 4, ".DEF") == 0 &&
         ((base[7] >= '0' && base[7] <= '9') || (base[7] >= 'A' && base[7] <= 'Z'));
}

// The kind from the name, else from the content; false when neither tells.
bool KindOf(const std::string& base, const std::vector<std::string>& lines, DropKind* kind) {
  if (base == "DOOR32.SYS") *kind = DropKind::kDoor32Sys;
  else if (base == "DOOR.SYS") *kind = DropKind::kDoorSys;
  else if (IsDorInfoName(base)) *kind = DropKind::kDorInfo;
  else if (!lines.empty() && lines[0].size() == 1 && lines[0][0] >= '0' && lines[0][0] <= '2') *kind = DropKind::kDoor32Sys;
  else if (!lines.empty() && ParsePort(lines[0]) >= 0) *kind = DropKind::kDoorSys;
  else if (lines.size() >= 4 && ParsePort(lines[3]) >= 0) *kind = DropKind::kDorInfo;
  else return false;
  return true;
}

}  // namespace

const char* DropKindName(DropKind kind) {
  switch (kind) {
    case DropKind::kDoor32Sys: return "DOOR32.SYS";
    case DropKind::kDoorSys: return "DOOR.SYS";
    case DropKind::kDorInfo: return "DORINFOx.DEF";
  }
  return "";
}

int DorInfoNameNode(const std::string& file_name) {
  const std::string part = LastPart(file_name);
  const std::string base = Upper(part);
  if (base.size() != 12 || base.compare(0, 7, "DORINFO") != 0 || base.compare(8, 4, ".DEF") != 0) return 0;
  const char x = part[7];
  if (x >= '1' && x <= '9') return x - '0';
  if (x == '0') return 10;
  if (x >= 'a' && x <= 'z') {
    // A small letter in a capital name counts on from 0 (node 10); in a name
    // all in small letters it is the letter of the common count.
    const std::string rest = part.substr(0, 7) + part.substr(8);
    return rest == Upper(rest) ? x - 'a' + 11 : x - 'a' + 10;
  }
  if (x >= 'A' && x <= 'Z') return x - 'A' + 10;
  return 0;
}

bool ParseForeignDrop(const std::string& file_name, const std::string& bytes, const DropReading& reading,
                      ForeignDrop* drop, std::string* error) {
  if (bytes.size() > kLargestDropFile) {
    *error = "the drop file is longer than " + std::to_string(kLargestDropFile) + " bytes: not a drop file";
    return false;
  }
  std::vector<std::string> lines = SplitLines(bytes);
  const std::string base = BaseName(file_name);
  ForeignDrop d;
  if (!KindOf(base, lines, &d.kind)) {
    *error = "not a drop file of a known kind (DOOR32.SYS, DOOR.SYS, DORINFOx.DEF)";
    return false;
  }
  Lines l(d.kind, std::move(lines), reading.utf8);
  switch (d.kind) {
    case DropKind::kDoor32Sys: ReadDoor32(l, reading, &d); break;
    case DropKind::kDoorSys: ReadDoorSys(l, &d); break;
    case DropKind::kDorInfo: ReadDorInfo(l, file_name, &d); break;
  }
  if (!l.ok()) {
    *error = l.error();
    return false;
  }
  *drop = d;
  return true;
}

}  // namespace vellomar
