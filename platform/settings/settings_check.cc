// The checks of the PC's settings, shared by the door's boot and `bbsfile check`.
// The names the PC knows are listed once here (kKnown and the patterns in
// IsKnownSetting); a setting added to the PC is added here, or it draws a warning.
#include "platform/settings/settings_check.h"

#include <cctype>
#include <cstdlib>

#include "platform/wires/wire_setting.h"

// The null-terminated array of NAME=value strings; POSIX leaves its declaration to the program.
// getenv can only look up a name already known, so finding unknown names needs a walk over this
// array.
extern char** environ;

namespace pc {
namespace {

constexpr unsigned kUartPorts = 8;  // registers at base+0..+7

// A hexadecimal number as a sysop writes it: "2E8", "2e8h", "0x2E8".
bool ParseHex(std::string text, unsigned max, unsigned* value) {
  // Prefix and suffix are stripped independently, so "0x2E8h" is read too. A bare "0x" is too
  // short to be stripped and fails on its x; a bare "h" becomes empty and is refused.
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) text.erase(0, 2);
  if (!text.empty() && (text.back() == 'h' || text.back() == 'H')) text.pop_back();
  // Eight hexadecimal digits just fill a 32-bit unsigned, so the sum below cannot wrap round and
  // slip under `max`.
  if (text.empty() || text.size() > 8) return false;
  unsigned v = 0;
  for (char c : text) {
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
    // "2E8" goes 2, then 2*16+14 = 46, then 46*16+8 = 744, which is 2E8h.
    v = v * 16 + static_cast<unsigned>(std::isdigit(static_cast<unsigned char>(c)) ? c - '0'
                                                                                   : std::toupper(c) - 'A' + 10);
  }
  // `*value` is written only on success; a refused text leaves the caller's variable as it was.
  if (v > max) return false;
  *value = v;
  return true;
}

// An unset variable and one set to nothing both give "", so the checks treat them alike.
std::string Env(const std::string& name) {
  const char* v = std::getenv(name.c_str());
  return v ? v : "";
}

// "DOOR_COMn" followed by `tail`, n from 1 to 8.
bool IsPortSetting(const std::string& name, const std::string& tail) {
  // 9 is the eight characters of "DOOR_COM" plus the digit. The length test comes first, so
  // name[8] exists when it is read, and DOOR_COM12 fails with an empty tail (10 characters, not
  // 9).
  return name.size() == 9 + tail.size() && name.rfind("DOOR_COM", 0) == 0 && name[8] >= '1' && name[8] <= '8' &&
         name.compare(9, std::string::npos, tail) == 0;
}

bool IsKnownSetting(const std::string& name) {
  static const char* const kKnown[] = {"DOOR_FOSSIL", "DOOR_CONSOLE", "DOOR_CLOCK_RATE", "DOOR_DROP",
                                       "DOOR_INI",    "DOOR_HANDED",  "DOOR_DROP_CHARSET"};
  for (const char* known : kKnown)
    if (name == known) return true;
  if (IsPortSetting(name, "") || IsPortSetting(name, "_BASE") || IsPortSetting(name, "_IRQ")) return true;
  // Eleven characters of prefix and one capital letter: DOOR_DRIVE_CC and DOOR_DRIVE_c are both
  // unknown.
  return name.size() == 12 && name.rfind("DOOR_DRIVE_", 0) == 0 && name[11] >= 'A' && name[11] <= 'Z';
}

}  // namespace

std::string CheckConsoleSetting(const std::string& value) {
  // For a socket only the prefix is compared; the path after it is not examined here.
  if (value.empty() || value == "tty" || value == "none" || value.rfind("socket:", 0) == 0) return "";
  return "DOOR_CONSOLE must be tty, none or socket:PATH, not \"" + value + "\"";
}

std::string CheckClockRateSetting(const std::string& value, int* rate) {
  *rate = 1;
  if (value.empty()) return "";
  int v = 0;
  // At most five characters keeps `v` at 99999 or below, so the int cannot overflow before the
  // range test. After a character that is no digit, `v` stops growing and the value is refused
  // whatever it holds.
  bool digits = value.size() <= 5;
  for (char c : value) {
    if (c < '0' || c > '9') digits = false;
    if (digits) v = v * 10 + (c - '0');
  }
  if (!digits || v < 1 || v > 10000) {
    return "DOOR_CLOCK_RATE must be a whole number from 1 to 10000, not \"" + value + "\"";
  }
  *rate = v;
  return "";
}

std::string CheckFossilSetting(const std::string& value) {
  if (value.empty() || value == "on" || value == "off") return "";
  return "DOOR_FOSSIL must be on or off, not \"" + value + "\"";
}

std::string CheckHandedSetting(const std::string& value) {
  if (value.empty() || value == "telnet" || value == "raw") return "";
  return "DOOR_HANDED must be telnet or raw, not \"" + value + "\"";
}

std::string CheckDropCharsetSetting(const std::string& value) {
  if (value.empty() || value == "cp437" || value == "utf8") return "";
  return "DOOR_DROP_CHARSET must be cp437 or utf8, not \"" + value + "\"";
}

std::string CheckPortBaseSetting(int com, const std::string& value, uint16_t* base) {
  unsigned v = 0;
  // The highest base is FFF8h, whose eight registers end at FFFFh; FFF9h would run past the 16-bit
  // port space. An empty value is refused as well, so callers skip unset settings first.
  if (!ParseHex(value, 0xFFFF - (kUartPorts - 1), &v) || v == 0) {
    const std::string n = std::to_string(com);
    return "COM" + n + ": DOOR_COM" + n + "_BASE must be a hexadecimal port address, not \"" + value + "\"";
  }
  *base = static_cast<uint16_t>(v);
  return "";
}

std::string CheckPortIrqSetting(int com, const std::string& value, int* irq) {
  unsigned v = 0;
  // Unlike a port base, 0 is a good value here.
  if (!ParseHex(value, 7, &v)) {
    const std::string n = std::to_string(com);
    return "COM" + n + ": DOOR_COM" + n + "_IRQ must be an IRQ line from 0 to 7, not \"" + value + "\"";
  }
  *irq = static_cast<int>(v);
  return "";
}

std::string CheckPortWireSetting(int com, const std::string& value) {
  WireSetting wire;
  std::string error;
  // The parsed wire is thrown away: only whether it parses matters, and the parser words the
  // error.
  if (ParseWireSetting(value, &wire, &error)) return "";
  return "COM" + std::to_string(com) + ": " + error;
}

std::vector<std::string> UnknownSettingWarnings() {
  std::vector<std::string> warnings;
  for (char** e = environ; e && *e; ++e) {
    const std::string entry = *e;
    // Without a '=' find gives npos, and substr then takes the whole entry as the name.
    const std::string name = entry.substr(0, entry.find('='));
    if (name.rfind("DOOR_", 0) != 0 || IsKnownSetting(name)) continue;
    warnings.push_back(name +
                       " is not a setting of this PC and is ignored: the settings are DOOR_COM1..8 (with _BASE, "
                       "_IRQ), DOOR_FOSSIL, DOOR_DRIVE_A..Z, DOOR_CONSOLE, DOOR_CLOCK_RATE, DOOR_DROP, DOOR_INI, "
                       "DOOR_HANDED, DOOR_DROP_CHARSET");
  }
  return warnings;
}

// Every check runs even after one has failed, so a single report holds all the errors.
SettingsReport CheckSettings() {
  SettingsReport report;
  report.warnings = UnknownSettingWarnings();
  auto add = [&](const std::string& message) {
    if (!message.empty()) report.errors.push_back(message);
  };
  // `rate`, like `base` and `irq` below, only satisfies the signature; the values read are
  // dropped.
  int rate = 0;
  add(CheckConsoleSetting(Env("DOOR_CONSOLE")));
  add(CheckClockRateSetting(Env("DOOR_CLOCK_RATE"), &rate));
  add(CheckFossilSetting(Env("DOOR_FOSSIL")));
  add(CheckHandedSetting(Env("DOOR_HANDED")));
  add(CheckDropCharsetSetting(Env("DOOR_DROP_CHARSET")));
  for (int n = 1; n <= 8; ++n) {
    const std::string name = "DOOR_COM" + std::to_string(n);
    uint16_t base = 0;
    int irq = 0;
    if (const std::string v = Env(name + "_BASE"); !v.empty()) add(CheckPortBaseSetting(n, v, &base));
    if (const std::string v = Env(name + "_IRQ"); !v.empty()) add(CheckPortIrqSetting(n, v, &irq));
    if (const std::string v = Env(name); !v.empty()) add(CheckPortWireSetting(n, v));
  }
  return report;
}

}  // namespace pc
