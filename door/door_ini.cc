// The door's settings file for a start from another BBS's drop file (see
// door_ini.h): one pass over the lines, each key a row of the table below.
#include "door/door_ini.h"

#include <cstddef>

namespace vellomar {

namespace {

// Strips blanks and tabs only, so a carriage return has to be gone before the call. A text of
// nothing but blanks gives an empty one.
std::string Trim(const std::string& s) {
  size_t a = 0, b = s.size();
  while (a < b && (s[a] == ' ' || s[a] == '\t')) ++a;
  while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\t')) --b;
  return s.substr(a, b - a);
}

// Changes only the letters a to z, whatever the locale, so accented characters in either character
// set pass through untouched.
std::string Upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

// Digits only, at most five of them, so n stays within 99999 and cannot overflow. Leading zeros
// are accepted: "007" is 7. On a refusal the target keeps its value.
bool Number(const std::string& v, int low, int high, int* out) {
  if (v.empty() || v.size() > 5) return false;
  int n = 0;
  for (char c : v) {
    if (c < '0' || c > '9') return false;
    n = n * 10 + (c - '0');
  }
  if (n < low || n > high) return false;
  *out = n;
  return true;
}

bool OnOff(const std::string& v, bool* out) {
  const std::string u = Upper(v);
  if (u == "ON" || u == "YES" || u == "1") *out = true;
  else if (u == "OFF" || u == "NO" || u == "0") *out = false;
  else return false;
  return true;
}

// Sets one key; empty when done, else why the value is refused.
std::string Set(const std::string& key, const std::string& v, DoorIni* ini) {
  // A text that is too long is refused, not cut, and the field keeps what it had. The widths 30,
  // 143 and 65 used below are those BbsConfig reads for the names, the hang-up text and the sysop
  // macros.
  auto text = [&](std::string* field, size_t width) -> std::string {
    if (v.size() > width) return "longer than " + std::to_string(width) + " characters";
    *field = v;
    return "";
  };
  auto number = [&](int* field, int low, int high) -> std::string {
    if (!Number(v, low, high, field)) return "expected a number from " + std::to_string(low) + " to " + std::to_string(high);
    return "";
  };
  auto flag = [&](bool* field) -> std::string { return OnOff(v, field) ? "" : "expected on or off"; };

  if (key == "TEXTDIR") return text(&ini->text_dir, 60);
  if (key == "STRINGDIR") return text(&ini->string_dir, 60);
  if (key == "DATADIR") return text(&ini->data_dir, 250);
  if (key == "LOGDIR") return text(&ini->log_dir, 120);
  if (key == "NFODIR") return text(&ini->nfo_dir, 120);
  // The flag goes up before the text is checked, and the comma passes on text's answer. It tells a
  // name given in the file, even an empty one, from the default that DefaultDoorIni puts in.
  if (key == "SYSOPNAME") return ini->sysop_name_set = true, text(&ini->sysop_name, 30);
  if (key == "BOARDNAME") return ini->board_name_set = true, text(&ini->board_name, 30);
  if (key == "LANGUAGE") return number(&ini->language, 1, 5);
  if (key == "STATUSLINE") return flag(&ini->status_line);
  if (key == "STATUSFOREGROUND") return number(&ini->status_foreground, 0, 15);
  if (key == "STATUSBACKGROUND") return number(&ini->status_background, 0, 15);
  if (key == "STATUSHIGHLIGHT") return number(&ini->status_highlight, 0, 15);
  if (key == "SCREENLINES") {
    // Compared as text, so "025" is refused here although the numeric keys would take it.
    if (v != "25" && v != "50") return "expected 25 or 50";
    ini->screen_lines = v == "25" ? 25 : 50;
    return "";
  }
  if (key == "COMMDRIVER") {
    const std::string u = Upper(v);
    if (u != "UART" && u != "FOSSIL") return "expected UART or FOSSIL";
    ini->comm_driver = u == "FOSSIL" ? 1 : 2;
    return "";
  }
  if (key == "HANGUPTEXT") return text(&ini->hangup_text, 143);
  if (key == "PAGELENGTH") return number(&ini->page_length, 1, 255);
  if (key == "CAPTURE") return flag(&ini->capture);
  if (key == "DOOR32TIMELEFT") {
    const std::string u = Upper(v);
    if (u != "MINUTES" && u != "SECONDS") return "expected minutes or seconds";
    ini->door32_time = u == "MINUTES" ? 1 : 2;
    return "";
  }
  if (key.compare(0, 5, "MACRO") == 0) {
    int n = 0;
    // The length limit allows two digits at most: MACRO1 and MACRO01 both fill macros[0] and
    // MACRO20 fills macros[19], while MACRO001 and MACRO21 fall through to "unknown key".
    if (Number(key.substr(5), 1, 20, &n) && key.size() <= 7) return text(&ini->macros[n - 1], 65);
  }
  // ParseDoorIni compares this exact text to decide whether a key may be the door's own, so the
  // wording must change in both places together.
  return "unknown key";
}

}  // namespace

// The sysop's name is filled in without raising sysop_name_set, so it still counts as a default.
DoorIni DefaultDoorIni(const std::string& door_dir) {
  DoorIni ini;
  ini.text_dir = ini.string_dir = ini.data_dir = ini.log_dir = ini.nfo_dir = door_dir;
  ini.sysop_name = "Sysop";
  return ini;
}

// Stops at the first bad line and names it in the error, but what earlier lines set stays in ini.
// A repeated kit key replaces the earlier value. A null is_door_key means the door has no
// settings, and then each key in its section is refused.
bool ParseDoorIni(const std::string& text, DoorIni* ini, std::string* error, const std::string& door_name,
                  bool (*is_door_key)(const std::string& key)) {
  const bool has_keys = is_door_key != nullptr;
  bool in_door_section = false;
  size_t number = 0;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    // A last line without a line feed runs to the end of the text, and the at = end + 1 below then
    // ends the loop.
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    at = end + 1;
    ++number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    line = Trim(line);
    if (line.empty() || line[0] == ';' || line[0] == '#') continue;
    // A lone "[" fails the test for "]", so the line has at least two characters here and size() -
    // 2 cannot wrap round.
    if (line[0] == '[' && line.back() == ']') {
      const std::string section = Upper(Trim(line.substr(1, line.size() - 2)));
      // Another section's heading ends the door's section, and the keys under it are read like
      // those at the top level. An empty door name matches no heading, not even "[]".
      in_door_section = !door_name.empty() && section == Upper(door_name);
      continue;
    }
    // The first "=" divides the line, so a value may hold further ones.
    const size_t eq = line.find('=');
    const std::string where = "line " + std::to_string(number) + ": ";
    if (eq == std::string::npos) {
      *error = where + "expected KEY = VALUE";
      return false;
    }
    const std::string key = Trim(line.substr(0, eq));
    const std::string value = Trim(line.substr(eq + 1));
    // The door's test gets the key as written in the file, while Set gets it in capitals.
    const bool door_key = has_keys && is_door_key(key);
    if (in_door_section && !door_key) {
      *error = where + key + ": not a setting of " + door_name;
      return false;
    }
    // At the top level the kit's keys come first; the door's own where the kit
    // has no such key, and always in the door's section.
    std::string why = in_door_section ? "unknown key" : Set(Upper(key), value, ini);
    // In the door's section the key is known to be the door's by now, so it always enters here. At
    // the top level a kit key with a bad value carries another reason and is reported below, even
    // if the door has a key of that name.
    if (why == "unknown key" && door_key) {
      if (value.size() > 255) {
        *error = where + key + ": longer than 255 characters";
        return false;
      }
      // Appended, not replaced: a key given twice is kept twice, in the order of the file.
      ini->door_values.emplace_back(key, value);
      continue;
    }
    if (!why.empty()) {
      *error = where + key + ": " + why;
      return false;
    }
  }
  return true;
}

}  // namespace vellomar
