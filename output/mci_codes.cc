#include "output/mci_codes.h"

#include <string_view>

#include "comm/comm_port.h"
#include "door/conferences.h"
#include "door/door_session.h"
#include "output/prompts.h"
#include "output/text_utils.h"
#include "platform/cpu/machine.h"

namespace vellomar {

namespace {

struct MciName {
  const char* name;
  MciCode code;
};

// The order matters: a longer name sharing its start with a shorter one
// (TIMELEFT / TIME, PAUSEON / PAUSE, UPBYTES / UP) comes first.
constexpr MciName kNames[] = {
    {"BAUDSTR", MciCode::kBaudStr},       {"BOARDNAME", MciCode::kBoardName},
    {"BYTESAVAIL", MciCode::kBytesAvail}, {"CALLS", MciCode::kCalls},
    {"COMPUTER", MciCode::kComputer},     {"CONFNUM", MciCode::kConfNum},
    {"CONFNAME", MciCode::kConfName},     {"CPSDOWN", MciCode::kCpsDown},
    {"CPSUP", MciCode::kCpsUp},           {"LEFT", MciCode::kLeft},
    {"RIGHT", MciCode::kRight},           {"REALNAME", MciCode::kRealName},
    {"LOCATION", MciCode::kLocation},     {"PHONE", MciCode::kPhone},
    {"WHO1", MciCode::kWho1},             {"LASTDIR", MciCode::kLastDir},
    {"SYSOP", MciCode::kSysop},           {"HANGUP", MciCode::kHangUp},
    {"LOCATED", MciCode::kLocated},       {"USERNAME", MciCode::kUserName},
    {"SENTBY", MciCode::kSentBy},         {"NAME", MciCode::kName},
    {"ONLINEBAUD", MciCode::kOnlineBaud}, {"NODE", MciCode::kNode},
    {"NETNAME", MciCode::kNetName},       {"ENTER", MciCode::kEnter},
    {"TIMELEFT", MciCode::kTimeLeft},     {"TIME", MciCode::kTime},
    {"DATE", MciCode::kDate},             {"DELAY", MciCode::kDelay},
    {"PROTOCOL", MciCode::kProtocol},     {"PAUSEOFF", MciCode::kPauseOff},
    {"PAUSEON", MciCode::kPauseOn},       {"PAUSE", MciCode::kPause},
    {"DLBYTES", MciCode::kDlBytes},       {"RATIOTYPE", MciCode::kRatioType},
    {"RATIO", MciCode::kRatio},           {"MSGLEFT", MciCode::kMsgLeft},
    {"MSGREAD", MciCode::kMsgRead},       {"LASTDATEON", MciCode::kLastDateOn},
    {"SECURITY", MciCode::kSecurity},     {"UPBYTES", MciCode::kUpBytes},
    {"DLFILES", MciCode::kDlFiles},       {"UPFILES", MciCode::kUpFiles},
    {"UP", MciCode::kUp},                 {"DOWN", MciCode::kDown},
    {"GOTOXY:", MciCode::kGotoXy},        {"MCI", MciCode::kMci},
};

// The characters of `text` from `at` spell `name` (upper case) once a-z are
// read as A-Z; the caller has checked that they are there.
bool SameLetters(const std::string& text, size_t at, std::string_view name) {
  // Only a-z are folded, by hand and without the locale, so bytes above 127 must match exactly.
  // The entry's name is compared as it stands, so a table name written in lower case would never
  // match.
  for (size_t i = 0; i < name.size(); ++i) {
    char c = text[at + i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c != name[i]) return false;
  }
  return true;
}

// Width 0 asks for no leading blanks, so 7 becomes "7".
std::string Number(int32_t value) { return LongToText(value, 0); }

// The low 8 bits of the caller's current conference, as the conference files count.
uint8_t CurrentConference() { return static_cast<uint8_t>(Caller().Conference() & 0xFF); }

// The bytes the caller may still download, as text. Ratio type 4 counts down from the byte limit
// alone; the other types earn bytes by uploading, with the limit as a ceiling.
std::string BytesAvailable() {
  const UserRecord& u = Caller();
  if (u.RatioType() == 4) {
    // Subtracting as unsigned lets damaged counts wrap round instead of overflowing a signed
    // value; converted back, an overdrawn limit prints as a negative number.
    uint32_t left = static_cast<uint32_t>(u.ByteLimit()) - static_cast<uint32_t>(u.ByteLimitUsed());
    return Number(static_cast<int32_t>(left));
  }
  // Ratio 3 with 1000 bytes up and 500 down gives 2500; a byte limit of 2000 would cut that to
  // 2000. A caller who has taken more than was earned gets "0", not a negative number.
  double v = u.Ratio() * u.UpBytes() - u.DownBytes();
  if (v > u.ByteLimit()) return Number(u.ByteLimit());
  if (v <= 0) return "0";
  if (v >= 2147483647.0) return "2147483647";
  return RealToText(v, 0);
}

// Depending on the configuration, either the ordinal found with the low 8 bits of the conference,
// or its low 16 bits read as a signed number, so that 40000 prints as -25536.
std::string ConferenceNumber() {
  if (Config().ConfNumByPosition()) return Number(ConferenceOrdinal(CurrentConference()));
  return Number(static_cast<int16_t>(static_cast<uint16_t>(Caller().Conference() & 0xFFFF)));
}

// Types above 4 give an empty text here, whereas the RATIO code shows DISABLED for them as well.
std::string RatioTypeText(uint8_t type) {
  switch (type) {
    case 0: return "NONE";
    case 1: return "FILES&BYTES";
    case 2: return "FILES";
    case 3: return "BYTES";
    case 4: return "DISABLED";
    default: return "";
  }
}

// "@GOTOXY:" col "," row "@": up to two characters before the "," are the column,
// the character after them is passed over, up to two before the "@" are the row.
size_t GotoXy(const std::string& text, size_t at, size_t end) {
  // "10,5@" gives column 10 and row 5, and the returned position is that of the closing "@", which
  // is left unread. With "123,5@" the column is 12 and the "3" is the character passed over, so
  // the row text is ",5", which ToInt reads as 0.
  std::string column, row;
  while (at < end && text[at] != ',' && column.size() < 2) column += text[at++];
  if (at < end) ++at;
  while (at < end && text[at] != '@' && row.size() < 2) row += text[at++];
  // The sequence goes out at once through Print, while the surrounding text is still being
  // expanded; it is not part of the returned expansion.
  CursorTo(ToInt(column), ToInt(row));
  return at;
}

}  // namespace

// One list for the whole program, made on first use and handed out by reference, so a caller can
// fill or change it. The text for digit 1 is element 0.
std::vector<std::string>& CustomTexts() {
  static std::vector<std::string> texts;
  return texts;
}

// Compares by prefix and takes the first hit, which is why the table's order decides between
// names. Without a match, *code and *name_length keep their old values.
bool MatchMciName(const std::string& text, size_t at, size_t end, ExpandPass pass, MciCode* code,
                  size_t* name_length) {
  for (const MciName& entry : kNames) {
    if (entry.code == MciCode::kHangUp && pass == ExpandPass::kCapture) continue;
    const std::string_view name = entry.name;
    // The name must fit before both `end` and the text's real end, because SameLetters indexes
    // without checking.
    if (at + name.size() > end || at + name.size() > text.size()) continue;
    if (!SameLetters(text, at, name)) continue;
    *code = entry.code;
    *name_length = name.size();
    return true;
  }
  return false;
}

// Starts from "reads nothing more, width unchanged"; each case then changes only what it needs.
// GOTOXY and MCI are the two codes that move `next` past characters of their own.
MciExpansion ExpandMci(MciCode code, const std::string& text, size_t code_start, size_t at, size_t end,
                       ExpandPass pass) {
  const UserRecord& u = Caller();
  const bool live = pass == ExpandPass::kLive;
  MciExpansion e;
  e.next = at;
  // Inserts a text and remembers its length in bytes as the width. Cursor sequences count too:
  // LEFT leaves a width of 4.
  auto value = [&e](std::string v) {
    e.width = static_cast<int>(v.size());
    e.text = std::move(v);
  };
  switch (code) {
    case MciCode::kBaudStr: value(u.BaudStr()); break;
    case MciCode::kBoardName: value(Config().BoardName()); break;
    case MciCode::kBytesAvail: value(BytesAvailable()); break;
    case MciCode::kCalls: value(Number(u.Calls())); break;
    case MciCode::kComputer: value(u.Computer()); break;
    case MciCode::kConfNum: value(ConferenceNumber()); break;
    case MciCode::kConfName: value(ConferenceName(CurrentConference())); break;
    case MciCode::kCpsDown: value(Number(u.CpsDown())); break;
    case MciCode::kCpsUp: value(Number(u.CpsUp())); break;
    case MciCode::kLeft: value("\x1B[1D"); break;
    case MciCode::kRight: value("\x1B[1C"); break;
    case MciCode::kRealName: value(u.RealName()); break;
    case MciCode::kLocation: value(u.Location()); break;
    case MciCode::kPhone: value(u.Phone()); break;
    // The blank after NO keeps both answers three characters wide.
    case MciCode::kWho1: value(u.WhoFlag() ? "YES" : "NO "); break;
    case MciCode::kLastDir: value(Number(LastDirNumber(CurrentConference()))); break;
    case MciCode::kSysop: value(Config().SysopName()); break;
    case MciCode::kHangUp:
      // Only the live pass gets here; a local logon has no line to drop.
      if (live && Config().ConnectSpeed() != 0) CommHangUp();
      e.width = 0;
      break;
    case MciCode::kLocated: value(Config().BoardLocation()); break;
    case MciCode::kUserName: value(u.Handle()); break;
    case MciCode::kSentBy: value(u.SentBy()); break;
    case MciCode::kName: value(u.Handle()); break;
    case MciCode::kOnlineBaud: value(u.OnlineBaud()); break;
    case MciCode::kNode: value(Number(Drop().DropNode())); break;
    case MciCode::kNetName: value(u.NetName()); break;
    case MciCode::kEnter:
      // The width is set apart from the text here: 5 is remembered although two characters are
      // inserted.
      e.text = "\r\n";
      e.width = 5;
      break;
    // The remainder is dropped: 150 shows as 2.
    case MciCode::kTimeLeft: value(Number(u.TimeLeft() / 60)); break;
    case MciCode::kTime:
      e.text = TimeText();
      e.width = 8;
      break;
    case MciCode::kDate:
      e.text = DateText();
      e.width = 8;
      break;
    case MciCode::kDelay:
      // The capture pass does not wait, but leaves the same width as the live one.
      if (live) pc::Delay(100);
      e.width = 5;
      break;
    // Protocol 0 is answered here and never looked up in the configuration.
    case MciCode::kProtocol: value(u.Protocol() == 0 ? "None" : Config().ProtocolName(u.Protocol())); break;
    case MciCode::kPauseOff:
      // This takes effect in either pass; doing it twice for one text changes nothing, since both
      // fields are set to fixed values. The width stays as it was.
      Door().PagingOn = false;
      Door().LineCounter = 0;
      break;
    case MciCode::kPauseOn:
      Door().PagingOn = true;
      Door().LineCounter = 0;
      break;
    case MciCode::kPause:
      // The capture copy keeps the code's text in place of the prompt.
      if (live) {
        // Prints, waits for a key and erases before the rest of this text is expanded. PausePrompt
        // returns at once when the code stands in a prompt's own text.
        PausePrompt();
      } else {
        // Seven characters are exactly "@PAUSE@"; fewer are copied when `end` comes sooner.
        size_t n = end - code_start < 7 ? end - code_start : 7;
        e.text = text.substr(code_start, n);
      }
      e.width = 5;
      break;
    case MciCode::kDlBytes: value(RealToText(u.DownBytes(), 0)); break;
    case MciCode::kRatioType: value(RatioTypeText(u.RatioType())); break;
    case MciCode::kRatio: value(u.RatioType() >= 4 ? "DISABLED" : Number(u.Ratio())); break;
    case MciCode::kMsgLeft: value(Number(u.MsgLeft())); break;
    case MciCode::kMsgRead: value(Number(u.MsgRead())); break;
    case MciCode::kLastDateOn: value(u.LastDateOn()); break;
    case MciCode::kSecurity: value(Number(u.Security())); break;
    case MciCode::kUpBytes: value(RealToText(u.UpBytes(), 0)); break;
    case MciCode::kDlFiles: value(Number(u.DownFiles())); break;
    case MciCode::kUpFiles: value(Number(u.UpFiles())); break;
    case MciCode::kUp: value("\x1B[1A"); break;
    case MciCode::kDown: value("\x1B[1B"); break;
    case MciCode::kGotoXy:
      e.next = GotoXy(text, at, end);
      e.width = 0;
      break;
    case MciCode::kMci: {
      int digit = 0;
      // The character after the name is used up whether or not it is a digit. With two texts in
      // the list, "2" inserts the second, while "3", "0" or a letter inserts nothing, leaves the
      // width alone and sets keep_colon.
      if (at < end) {
        if (text[at] >= '0' && text[at] <= '9') digit = text[at] - '0';
        e.next = at + 1;
      }
      const std::vector<std::string>& list = CustomTexts();
      if (digit >= 1 && static_cast<size_t>(digit) <= list.size()) {
        value(list[static_cast<size_t>(digit) - 1].substr(0, 255));
      } else {
        e.keep_colon = true;
      }
      break;
    }
  }
  return e;
}

}  // namespace vellomar
