#include "tools/web/browser_input.h"

#include <deque>
#include <nlohmann/json.hpp>

#define NCURSES_NOMACROS
#include <curses.h>

#include "platform/host/cp437.h"
#include "platform/terminal/tty_keys.h"

namespace web {
namespace {

// The terminal's code (an ncurses KEY_* code) of a browser's named key.
int NamedKeyCode(const std::string& key, bool shift) {
  struct Named {
    const char* name;
    int code;
  };
  static const Named kNamed[] = {
      {"ArrowUp", KEY_UP},   {"ArrowDown", KEY_DOWN}, {"ArrowLeft", KEY_LEFT}, {"ArrowRight", KEY_RIGHT},
      {"Home", KEY_HOME},    {"End", KEY_END},        {"PageUp", KEY_PPAGE},   {"PageDown", KEY_NPAGE},
      {"Insert", KEY_IC},    {"Delete", KEY_DC},      {"Clear", KEY_B2},
  };
  for (const Named& n : kNamed)
    if (key == n.name) return n.code;
  if (key == "Tab" && shift) return KEY_BTAB;
  return 0;
}

// The number n of "F<n>" (1..12), else 0.
int FunctionKeyNumber(const std::string& key) {
  // Two digits at most, so n cannot overflow: "F10" gives 1, then 1 * 10 + 0 = 10, while "F13"
  // reaches 13 and is turned down below.
  if (key.size() < 2 || key.size() > 3 || key[0] != 'F') return 0;
  int n = 0;
  for (size_t i = 1; i < key.size(); ++i) {
    if (key[i] < '0' || key[i] > '9') return 0;
    n = n * 10 + (key[i] - '0');
  }
  return n >= 1 && n <= 12 ? n : 0;
}

// Exactly one UTF-8 character.
bool OneCharacter(const std::string& key) {
  if (key.empty() || key.size() > 4) return false;
  const unsigned char c = static_cast<unsigned char>(key[0]);
  // The lead byte tells the length: C3 in C3 A9 asks for 2 bytes and 2 are there, while "ab" asks
  // for 1 and has 2, so a word is no character. A stray continuation byte asks for 0, which never
  // fits a key that is not empty.
  const size_t want = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
  return want == key.size();
}

}  // namespace

std::vector<uint16_t> BiosCodesOfBrowserKey(const std::string& key, bool alt, bool ctrl, bool shift) {
  std::deque<uint16_t> keys;
  pc::TtyKeyDecoder decoder;  // fresh for every key: nothing carries over
  auto feed_bytes = [&](const std::string& bytes) {
    for (unsigned char b : bytes) decoder.Feed(b, &keys);
  };
  if (const int n = FunctionKeyNumber(key)) {
    // As xterm numbers them: Shift +12, Ctrl +24, Alt +48.
    const int offset = alt ? 48 : ctrl ? 24 : shift ? 12 : 0;
    // With several modifiers Alt wins over Ctrl and Ctrl over Shift: Ctrl+Shift+F5 is KEY_F(29).
    decoder.Feed(KEY_F(n + offset), &keys);
  } else if (const int code = NamedKeyCode(key, shift)) {
    decoder.Feed(code, &keys);
  } else if (key == "Enter") {
    decoder.Feed(ctrl ? 10 : 13, &keys);
  } else if (key == "Backspace") {
    decoder.Feed(8, &keys);
  } else if (key == "Tab") {
    decoder.Feed(9, &keys);
  } else if (key == "Escape") {
    decoder.Feed(27, &keys);
  } else if (OneCharacter(key)) {
    const unsigned char c = static_cast<unsigned char>(key[0]);
    if (alt && key.size() == 1) {
      decoder.Feed(27, &keys);  // a meta key: Esc, then the key
      decoder.Feed(c, &keys);
    } else if (ctrl && key.size() == 1 && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) {
      // The low five bits are the same for both cases: 'c' (0x63) and 'C' (0x43) both give 3.
      decoder.Feed(c & 0x1F, &keys);
    } else if (!alt && !ctrl) {
      if (key.size() == 1 && (c < 0x20 || c == 0x7F)) return {};
      std::string cp437;
      // The conversion only asks whether the character has a glyph; the decoder gets the UTF-8
      // bytes themselves.
      if (!pc::Utf8ToCp437(key, &cp437)) return {};
      feed_bytes(key);
    }
  }
  decoder.Flush(&keys);
  std::vector<uint16_t> out(keys.begin(), keys.end());
  // An Alt with a key that has no Alt code comes out as Esc and the key: not a key
  // the sysop pressed.
  if (alt && out.size() > 1) return {};
  return out;
}

bool ParseBrowserMessage(const std::string& text, BrowserMessage* out, std::string* why) {
  if (text.size() > kMaxBrowserMessage) {
    *why = "message too long";
    return false;
  }
  // A text that is not JSON comes back as a discarded value instead of an exception, and
  // is_object() is false for that.
  nlohmann::json j = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (!j.is_object() || !j.contains("t") || !j["t"].is_string()) {
    *why = "no message";
    return false;
  }
  const std::string t = j["t"].get<std::string>();
  auto flag = [&](const char* name, bool* value) {
    // A missing modifier counts as not held; one that is present but no boolean spoils the
    // message.
    if (!j.contains(name)) return true;
    if (!j[name].is_boolean()) return false;
    *value = j[name].get<bool>();
    return true;
  };
  *out = BrowserMessage{};
  if (t == "view") {
    // Unsigned and within 32 bits, so -1, 1.5 and 4294967296 are refused and the cast below loses
    // nothing.
    if (!j.contains("id") || !j["id"].is_number_unsigned() || j["id"].get<uint64_t>() > 0xFFFFFFFFu) {
      *why = "no node id";
      return false;
    }
    out->kind = BrowserMessage::Kind::kView;
    out->id = static_cast<uint32_t>(j["id"].get<uint64_t>());
    return true;
  }
  if (t == "sit" || t == "stand") {
    out->kind = t == "sit" ? BrowserMessage::Kind::kSit : BrowserMessage::Kind::kStand;
    return true;
  }
  if (t == "key") {
    bool alt = false, ctrl = false, shift = false;
    if (!j.contains("key") || !j["key"].is_string() || !flag("alt", &alt) || !flag("ctrl", &ctrl) ||
        !flag("shift", &shift)) {
      *why = "no key";
      return false;
    }
    out->kind = BrowserMessage::Kind::kKey;
    // A key that types nothing still makes a good message, with empty keys.
    out->keys = BiosCodesOfBrowserKey(j["key"].get<std::string>(), alt, ctrl, shift);
    return true;
  }
  *why = "unknown message";
  return false;
}

}  // namespace web
