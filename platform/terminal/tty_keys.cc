#include "platform/terminal/tty_keys.h"

#include <curses.h>

#include "platform/host/cp437.h"

namespace pc {
namespace {

constexpr uint16_t kEsc = 0x011B;
constexpr uint16_t kBackspace = 0x0E08;
constexpr uint16_t kTab = 0x0F09;
constexpr uint16_t kEnter = 0x1C0D;
constexpr uint16_t kCtrlEnter = 0x1C0A;

uint16_t Extended(int scan) { return static_cast<uint16_t>(scan << 8); }

// Scan codes of the US keyboard for the printable characters 20h..7Eh (the key
// that types the character, shifted or not).
constexpr uint8_t kAsciiScan[95] = {
    57, 2,  40, 4,  5,  6,  8,  40, 10, 11, 9,  13, 51, 12, 52, 53,  //  !"#$%&'()*+,-./
    11, 2,  3,  4,  5,  6,  7,  8,  9,  10, 39, 39, 51, 13, 52, 53,  // 0123456789:;<=>?
    3,  30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50, 49, 24,  // @ABCDEFGHIJKLMNO
    25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44, 26, 43, 27, 7,  12,  // PQRSTUVWXYZ[\]^_
    41, 30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50, 49, 24,  // `abcdefghijklmno
    25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44, 26, 43, 27, 41,      // pqrstuvwxyz{|}~
};

uint16_t LetterScan(char c) { return kAsciiScan[c - 0x20]; }

// The BIOS code of an input byte below 80h.
uint16_t AsciiCode(uint8_t c) {
  switch (c) {
    case 8:
    case 127: return kBackspace;
    case 9: return kTab;
    case 10: return kCtrlEnter;
    case 13: return kEnter;
    case 27: return kEsc;
    case 0: return Extended(3);  // Ctrl-@ (Ctrl-2)
    case 28: return 0x2B1C;      // Ctrl-backslash
    case 29: return 0x1B1D;      // Ctrl-]
    case 30: return 0x071E;      // Ctrl-^
    case 31: return 0x0C1F;      // Ctrl-_
    default: break;
  }
  if (c < 32) return static_cast<uint16_t>(LetterScan(static_cast<char>('a' + c - 1)) << 8 | c);
  return static_cast<uint16_t>(kAsciiScan[c - 0x20] << 8 | c);
}

// Alt with a character key, as a meta key sends it (Esc, then the key); 0 when the
// PC has no Alt code for it.
uint16_t AltCode(int c) {
  if (c >= 'A' && c <= 'Z') c += 'a' - 'A';
  if (c >= 'a' && c <= 'z') return Extended(LetterScan(static_cast<char>(c)));
  if (c >= '1' && c <= '9') return Extended(120 + c - '1');
  if (c == '0') return Extended(129);
  if (c == '-') return Extended(130);
  if (c == '=') return Extended(131);
  return 0;
}

bool IsByte(int code) { return code >= 0 && code <= 255; }

}  // namespace

uint16_t BiosCodeOfNamedKey(int code) {
  switch (code) {
    case KEY_UP: return Extended(72);
    case KEY_DOWN: return Extended(80);
    case KEY_LEFT: return Extended(75);
    case KEY_RIGHT: return Extended(77);
    case KEY_HOME:
    case KEY_A1: return Extended(71);
    case KEY_END:
    case KEY_C1: return Extended(79);
    case KEY_PPAGE:
    case KEY_A3: return Extended(73);
    case KEY_NPAGE:
    case KEY_C3: return Extended(81);
    case KEY_B2: return Extended(76);
    case KEY_IC: return Extended(82);
    case KEY_DC: return Extended(83);
    case KEY_BACKSPACE: return kBackspace;
    case KEY_ENTER: return kEnter;
    case KEY_BTAB: return Extended(15);
    default: break;
  }
  for (int n = 1; n <= 10; ++n) {
    if (code == KEY_F(n)) return Extended(58 + n);       // F1-F10: 59-68
    if (code == KEY_F(n + 12)) return Extended(83 + n);  // Shift: 84-93
    if (code == KEY_F(n + 24)) return Extended(93 + n);  // Ctrl: 94-103
    if (code == KEY_F(n + 48)) return Extended(103 + n); // Alt: 104-113
  }
  // F11 and F12 of the enhanced keyboard, plain, Shift, Ctrl, Alt.
  const int f11[4][2] = {{KEY_F(11), 133}, {KEY_F(23), 135}, {KEY_F(35), 137}, {KEY_F(59), 139}};
  for (const auto& row : f11) {
    if (code == row[0]) return Extended(row[1]);
    if (code == row[0] + 1) return Extended(row[1] + 1);
  }
  return 0;
}

void TtyKeyDecoder::Feed(int code, std::deque<uint16_t>* keys) {
  switch (state_) {
    case State::kGround:
      Ground(code, keys);
      return;
    case State::kEscape:
      state_ = State::kGround;
      if (code == 27) {
        keys->push_back(kEsc);  // Esc pressed twice; the second may start a key
        state_ = State::kEscape;
      } else if (code == '[') {
        state_ = State::kCsi;
      } else if (code == 'O') {
        state_ = State::kEscapeO;
      } else if (IsByte(code) && AltCode(code) != 0) {
        keys->push_back(AltCode(code));
      } else if (!IsByte(code)) {
        // A named key right after Esc: Alt with it (Alt-F1..F10), else the key.
        uint16_t named = BiosCodeOfNamedKey(code);
        for (int n = 1; n <= 10; ++n)
          if (code == KEY_F(n)) named = Extended(103 + n);
        if (named != 0) keys->push_back(named);
      } else {
        keys->push_back(kEsc);
        Ground(code, keys);
      }
      return;
    case State::kEscapeO:
      state_ = State::kGround;
      // Esc O and a character: the rest of an unknown SS3 sequence, dropped.
      if (code >= 0x20 && code <= 0x7E) return;
      keys->push_back(AltCode('o'));
      Ground(code, keys);
      return;
    case State::kCsi:
      // An unknown CSI sequence: parameters and intermediates up to the final byte
      // are dropped. It cannot run on: Flush ends it with the burst it came in.
      if (code >= 0x20 && code <= 0x3F) return;
      state_ = State::kGround;
      if (code >= 0x40 && code <= 0x7E) return;
      Ground(code, keys);  // cut short by something else
      return;
  }
}

void TtyKeyDecoder::Flush(std::deque<uint16_t>* keys) {
  if (state_ == State::kEscape) keys->push_back(kEsc);
  if (state_ == State::kEscapeO) keys->push_back(AltCode('o'));
  state_ = State::kGround;
}

void TtyKeyDecoder::Ground(int code, std::deque<uint16_t>* keys) {
  if (!IsByte(code)) {
    utf8_.clear();
    uint16_t named = BiosCodeOfNamedKey(code);
    if (named != 0) keys->push_back(named);
    return;
  }
  uint8_t b = static_cast<uint8_t>(code);
  if (b >= 0x80) {
    Utf8Byte(b, keys);
    return;
  }
  utf8_.clear();  // an unfinished UTF-8 character is dropped
  if (b == 27) {
    state_ = State::kEscape;
    return;
  }
  keys->push_back(AsciiCode(b));
}

void TtyKeyDecoder::Utf8Byte(uint8_t b, std::deque<uint16_t>* keys) {
  if ((b & 0xC0) == 0x80) {
    if (utf8_.empty()) return;  // a stray continuation byte
    utf8_.push_back(static_cast<char>(b));
    if (utf8_.size() < utf8_need_) return;
    std::string cp437;
    if (Utf8ToCp437(utf8_, &cp437) && cp437.size() == 1) {
      uint8_t c = static_cast<uint8_t>(cp437[0]);
      // Characters above 7Fh have no key of their own (typed as Alt + digits).
      keys->push_back(c < 0x80 ? AsciiCode(c) : c);
    }
    utf8_.clear();
    return;
  }
  utf8_.clear();
  if (b >= 0xC2 && b <= 0xDF) utf8_need_ = 2;
  else if (b >= 0xE0 && b <= 0xEF) utf8_need_ = 3;
  else if (b >= 0xF0 && b <= 0xF4) utf8_need_ = 4;
  else return;  // not a UTF-8 lead byte (a Latin-1 terminal, line noise)
  utf8_.push_back(static_cast<char>(b));
}

const std::vector<KeySequence>& CommonKeySequences() {
  static const std::vector<KeySequence> table = [] {
    std::vector<KeySequence> t;
    const std::string csi = "\033[", ss3 = "\033O";
    const char* arrows = "ABCD";
    const int arrow_keys[4] = {KEY_UP, KEY_DOWN, KEY_RIGHT, KEY_LEFT};
    for (int i = 0; i < 4; ++i) {
      t.push_back({csi + arrows[i], arrow_keys[i]});
      t.push_back({ss3 + arrows[i], arrow_keys[i]});
    }
    t.push_back({csi + "H", KEY_HOME});
    t.push_back({ss3 + "H", KEY_HOME});
    t.push_back({csi + "1~", KEY_HOME});
    t.push_back({csi + "7~", KEY_HOME});
    t.push_back({csi + "F", KEY_END});
    t.push_back({ss3 + "F", KEY_END});
    t.push_back({csi + "4~", KEY_END});
    t.push_back({csi + "8~", KEY_END});
    t.push_back({csi + "2~", KEY_IC});
    t.push_back({csi + "3~", KEY_DC});
    t.push_back({csi + "5~", KEY_PPAGE});
    t.push_back({csi + "6~", KEY_NPAGE});
    t.push_back({csi + "Z", KEY_BTAB});
    // F1-F4: SS3 P..S (xterm), CSI 11~..14~ (rxvt, PuTTY), CSI [A..[E (Linux F1-F5).
    for (int n = 1; n <= 4; ++n) {
      t.push_back({ss3 + static_cast<char>('O' + n), KEY_F(n)});
      t.push_back({csi + std::to_string(10 + n) + "~", KEY_F(n)});
    }
    for (int n = 1; n <= 5; ++n) t.push_back({csi + "[" + static_cast<char>('@' + n), KEY_F(n)});
    // F5-F12 and the xterm modifier forms: Shift 2, Alt 3, Ctrl 5.
    const int numbers[12] = {11, 12, 13, 14, 15, 17, 18, 19, 20, 21, 23, 24};
    const int modifiers[3][2] = {{2, 12}, {3, 48}, {5, 24}};
    for (int n = 1; n <= 12; ++n) {
      if (n >= 5) t.push_back({csi + std::to_string(numbers[n - 1]) + "~", KEY_F(n)});
      for (const auto& m : modifiers) {
        std::string mod = ";" + std::to_string(m[0]);
        if (n <= 4) t.push_back({csi + "1" + mod + static_cast<char>('O' + n), KEY_F(n + m[1])});
        else t.push_back({csi + std::to_string(numbers[n - 1]) + mod + "~", KEY_F(n + m[1])});
      }
    }
    return t;
  }();
  return table;
}

}  // namespace pc
