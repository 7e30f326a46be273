// The input wait and the two key readers. Every wait idles: between passes it sleeps
// until a byte from the caller, a key, or the next moment a supervision check can
// answer differently, so a waiting door costs next to nothing and a five-minute
// wait on the virtual clock is a handful of passes.
//
// The sysop's extended keys are served through two tables (one per reader): a range
// of scan codes, the action, and what the reader does afterwards.
#include "console/key_readers.h"

#include <cstdint>

#include "comm/comm_port.h"
#include "console/local_file_viewer.h"
#include "console/seat_report.h"
#include "console/screen_height.h"
#include "console/status_line.h"
#include "console/sysop_keys.h"
#include "door/door_session.h"
#include "door/shutdown.h"
#include "platform/bios/keyboard.h"
#include "platform/cpu/machine.h"
#include "supervision/call_supervision.h"
#include "supervision/chat.h"
#include "vellomar/door.h"

namespace vellomar {

namespace {

constexpr int kIdleMinutes = 5;
// How long the rest of a caller's cursor sequence may take, per byte, in the
// host's real time: the bytes come over the line, whatever the PC's clock does.
constexpr int kSequenceByteMs = 1000;
constexpr uint8_t kEsc = 27, kBel = 7, kEnter = 13;

// What GetKey does once a sysop key's action has run.
enum class After {
  kZero,     // returns 0
  kEnter,    // returns 13
  kWaitOn,   // waits for the next key
  kScanCode  // returns the scan code when it is 1 to 30, else 0
};

struct SysopKey {
  uint8_t first, last;  // scan codes
  void (*act)(uint8_t scan_code);
  After after;
};

// In the line chat every sysop key gives 0 afterwards, except F1 (27).
struct ChatKey {
  uint8_t first, last;  // scan codes
  void (*act)(uint8_t scan_code);
};

void Nothing(uint8_t) {}
void SetUp(uint8_t) { Door().ArrowUp = true; }
void SetDown(uint8_t) { Door().ArrowDown = true; }
void SetLeft(uint8_t) { Door().ArrowLeft = true; }
void SetRight(uint8_t) { Door().ArrowRight = true; }
void LineChatOne(uint8_t) { LineChat(1); }
void LineChatTwo(uint8_t) { LineChat(2); }
void SplitScreenChat(uint8_t) { SplitChat(); }
void StatusLineKey(uint8_t) { ToggleStatusLine(); }
void GraphicsKey(uint8_t) { ToggleGraphics(); }
void InformationPageKey(uint8_t) { NextInformationPage(); }
void ScreenHeightKey(uint8_t) { SwitchScreenHeight(); }
void FlagCKey(uint8_t) { Drop().SetFlagC(!Drop().FlagC()); }
void FlagSKey(uint8_t) { Drop().SetFlagS(!Drop().FlagS()); }
void SysopFlagFKey(uint8_t) { Drop().SetSysopFlagF(!Drop().SysopFlagF()); }
void DisplayAbortKey(uint8_t) { Door().DisplayAbortOn = !Door().DisplayAbortOn; }
void CaptureKey(uint8_t) { ToggleCapture(); }
void StatusPageKey(uint8_t scan_code) { ChooseStatusPage(scan_code); }
void ViewFileKey(uint8_t) { ViewLocalFile(); }
void MoreTimeKey(uint8_t) { AddFiveMinutes(); }
void LessTimeKey(uint8_t) { TakeFiveMinutes(); }
void MacroKey(uint8_t scan_code) { PrintSysopMacro(scan_code); }
void HangUpKey(uint8_t) { SysopHangUp(); }
void ExitKey(uint8_t) { SysopExit(); }

constexpr SysopKey kGetKeyTable[] = {
    {scan::kUp, scan::kUp, SetUp, After::kZero},
    {scan::kDown, scan::kDown, SetDown, After::kZero},
    {scan::kLeft, scan::kLeft, SetLeft, After::kZero},
    {scan::kRight, scan::kRight, SetRight, After::kZero},
    {scan::kF1, scan::kF1, LineChatOne, After::kEnter},
    {scan::kF2, scan::kF2, LineChatTwo, After::kEnter},
    {scan::kF3, scan::kF3, SplitScreenChat, After::kEnter},
    {scan::kF10, scan::kF10, StatusLineKey, After::kWaitOn},
    {scan::kAltA, scan::kAltA, GraphicsKey, After::kWaitOn},
    {scan::kAltI, scan::kAltI, InformationPageKey, After::kWaitOn},
    {scan::kAltM, scan::kAltM, ScreenHeightKey, After::kWaitOn},
    {scan::kAltC, scan::kAltC, FlagCKey, After::kWaitOn},
    {scan::kF7, scan::kF7, FlagCKey, After::kWaitOn},
    {scan::kAltF, scan::kAltF, SysopFlagFKey, After::kWaitOn},
    {scan::kAltG, scan::kAltG, DisplayAbortKey, After::kWaitOn},
    {scan::kAltQ, scan::kAltQ, CaptureKey, After::kWaitOn},
    {scan::kAlt1, scan::kAlt0, StatusPageKey, After::kWaitOn},
    {scan::kAltV, scan::kAltV, ViewFileKey, After::kZero},
    {scan::kPgUp, scan::kPgUp, MoreTimeKey, After::kZero},
    {scan::kPgDn, scan::kPgDn, LessTimeKey, After::kZero},
    {scan::kShiftF1, scan::kCtrlF10, MacroKey, After::kZero},
    {scan::kAltH, scan::kAltH, HangUpKey, After::kZero},
    {scan::kAltX, scan::kAltX, ExitKey, After::kZero},
};

// The line chat's keys; F1 ends the chat.
// The time key here has the same upper limit as in GetKey, so that adding to an
// unlimited allowance cannot turn it into none.
constexpr ChatKey kChatGetKeyTable[] = {
    {scan::kF1, scan::kF1, Nothing},
    {scan::kF10, scan::kF10, StatusLineKey},
    {scan::kAltA, scan::kAltA, GraphicsKey},
    {scan::kAltC, scan::kAltC, FlagCKey},
    {scan::kAltF, scan::kAltF, SysopFlagFKey},
    {scan::kAltQ, scan::kAltQ, CaptureKey},
    {scan::kAlt1, scan::kAlt0, StatusPageKey},
    {scan::kAltV, scan::kAltV, ViewFileKey},
    {scan::kAltH, scan::kAltH, HangUpKey},
    {scan::kAltX, scan::kAltX, ExitKey},
    {scan::kAltS, scan::kAltS, FlagSKey},
    {scan::kPgUp, scan::kPgUp, MoreTimeKey},
    {scan::kPgDn, scan::kPgDn, LessTimeKey},
    {scan::kShiftF1, scan::kCtrlF10, MacroKey},
};

template <typename Key, size_t N>
const Key* FindKey(const Key (&table)[N], uint8_t scan_code) {
  for (const Key& k : table)
    if (scan_code >= k.first && scan_code <= k.last) return &k;
  return nullptr;
}

uint64_t NowMs() { return pc::Pc().clock().Millis(); }

// The next byte of a caller's cursor sequence: from the comm port only (a key the
// sysop presses meanwhile stays for later), waited for at most `ms`. -1 when none
// comes in time or the carrier is gone (the next wait's check then ends the call).
int CallerByteWithin(int ms) {
  const uint64_t deadline = NowMs() + static_cast<uint64_t>(ms);
  for (;;) {
    if (!CommCarrier()) return -1;
    if (CommCharWaiting()) return static_cast<uint8_t>(CommReadChar());
    const uint64_t now = NowMs();
    if (now >= deadline) return -1;
    pc::IdleFor(static_cast<int>(deadline - now));
  }
}

// After the caller's ESC: "[" and a letter A, B, D, C set the up, down, left,
// right indicator. Whatever was read is used up.
void ReadCursorSequence() {
  DoorSession& d = Door();
  if (CallerByteWithin(pc::LineSpanMs(kSequenceByteMs)) != '[') return;
  switch (CallerByteWithin(pc::LineSpanMs(kSequenceByteMs))) {
    case 'A': d.ArrowUp = true; break;
    case 'B': d.ArrowDown = true; break;
    case 'D': d.ArrowLeft = true; break;
    case 'C': d.ArrowRight = true; break;
    default: break;
  }
}

void ClearArrows() {
  DoorSession& d = Door();
  d.ArrowUp = d.ArrowDown = d.ArrowLeft = d.ArrowRight = false;
}

// The chat keys F1 to F3 start nothing while a chat runs (a prompt inside a chat
// reads its keys with GetKey): they are then keys without a function.
bool ChatStartKey(uint8_t scan_code) { return scan_code >= scan::kF1 && scan_code <= scan::kF3; }

// The passes of a wait: the idle count with its time-out, the time check, then
// the caller's byte (when `caller` is set) or the sysop's key. Without `caller` the
// wait reads the local keyboard only and gives -1, taking nothing, as soon as a
// remote caller's byte waits: that byte is the caller's, and the caller keeps
// being served while the sysop's key is awaited. With a `deadline` (the clock's
// milliseconds; 0: none) it gives kWaitTimedOut when that passes first; `idle`
// is the idle count, kept by the caller of the wait.
constexpr int kWaitTimedOut = -2;

struct IdleCount {
  int count = 0;
  int minute = 0;
};

int WaitForKey(bool caller, uint64_t deadline, IdleCount* idle) {
  DoorSession& d = Door();
  for (;;) {
    const pc::DateTime now = pc::GetDateTime();
    if (now.minute != idle->minute) {
      ++idle->count;
      idle->minute = now.minute;
      if (idle->count > kIdleMinutes) ShutDown(0, "User timeout", true);
    }
    CheckTimeLeft();
    if (caller && CommCharWaiting() && CommCarrier()) {
      d.KeySource = 2;
      return static_cast<uint8_t>(CommReadChar());
    }
    // The key IdleCheck saw may have been taken meanwhile (by an event's display
    // that paused): it is looked for again, so the read below never blocks.
    if (IdleCheck() && pc::KeyPressed()) {
      d.KeySource = 1;
      return pc::ReadKey();
    }
    if (!caller && CommCharWaiting() && CommCarrier() && !Drop().LocalOnly()) return -1;
    int sleep = SupervisionIdleMs();
    if (deadline != 0) {
      const uint64_t at = NowMs();
      if (at >= deadline) return kWaitTimedOut;
      if (deadline - at < static_cast<uint64_t>(sleep)) sleep = static_cast<int>(deadline - at);
    }
    pc::IdleFor(sleep);
  }
}

// The wait as the sysop's monitor sees it: at a prompt while it lasts; a key
// that came starts the idle time again.
int WaitFor(bool caller, uint64_t deadline, IdleCount* idle) {
  ReportWaiting();
  const int got = WaitForKey(caller, deadline, idle);
  ReportWaitOver(/*key_came=*/got != kWaitTimedOut);  // -1: the caller's byte waits for the chat
  return got;
}

// A sysop key's action that ran in a key reader, for TakeSysopInterruption.
void NoteSysopKey(const SysopKey& key) {
  DoorSession& d = Door();
  if (key.act == LineChatOne || key.act == LineChatTwo || key.act == SplitScreenChat) {
    d.ChatHappened = true;
  } else if (key.act != SetUp && key.act != SetDown && key.act != SetLeft && key.act != SetRight) {
    d.SysopKeyHappened = true;
  }
}

// GetKey with a deadline (0: none): the key, or kWaitTimedOut.
int GetKeyUntil(uint64_t deadline, IdleCount* idle) {
  DoorSession& d = Door();
  d.LineCounter = 1;
  for (;;) {
    ClearArrows();
    const int waited = WaitFor(true, deadline, idle);
    if (waited == kWaitTimedOut) return kWaitTimedOut;
    *idle = IdleCount{};  // every key starts a new idle count
    uint8_t c = static_cast<uint8_t>(waited);
    if (d.KeySource == 2 && c == kEsc) {
      ReadCursorSequence();
      c = 0;
    } else if (d.KeySource == 1 && c == 0) {
      const uint8_t scan_code = pc::ReadKey();
      const SysopKey* key = d.InChat && ChatStartKey(scan_code) ? nullptr : FindKey(kGetKeyTable, scan_code);
      if (key) {
        key->act(scan_code);
        NoteSysopKey(*key);
      }
      DrawStatusLine();
      const After after = key ? key->after : After::kScanCode;
      if (after == After::kWaitOn) continue;
      if (after == After::kEnter) c = kEnter;
      else if (after == After::kScanCode && scan_code >= 1 && scan_code <= 30) c = scan_code;
      else c = 0;
    }
    if (c == kEsc || c == kBel) c = 0;
    return c;
  }
}

}  // namespace

uint8_t WaitKey() {
  IdleCount idle;
  return static_cast<uint8_t>(WaitFor(true, 0, &idle));
}

uint8_t GetKey() {
  IdleCount idle;
  const int c = GetKeyUntil(0, &idle);
  Door().TimedIdleCount = Door().TimedIdleMinute = 0;
  return static_cast<uint8_t>(c);
}

int GetKeyWithin(int seconds) {
  if (seconds <= 0) return GetKey();
  return GetKeyBefore(NowMs() + static_cast<uint64_t>(seconds) * 1000);
}

uint64_t KeyClockMs() { return NowMs(); }

int GetKeyBefore(uint64_t deadline_ms) {
  DoorSession& d = Door();
  IdleCount idle{d.TimedIdleCount, d.TimedIdleMinute};
  const int c = GetKeyUntil(deadline_ms == 0 ? 1 : deadline_ms, &idle);
  if (c == kWaitTimedOut) {
    d.TimedIdleCount = idle.count;
    d.TimedIdleMinute = idle.minute;
    return kTimedOut;
  }
  d.TimedIdleCount = d.TimedIdleMinute = 0;
  return c;
}

Arrow TakeArrow() {
  DoorSession& d = Door();
  Arrow a = d.ArrowUp ? Arrow::kUp : d.ArrowDown ? Arrow::kDown : d.ArrowLeft ? Arrow::kLeft
                                                 : d.ArrowRight ? Arrow::kRight : Arrow::kNone;
  ClearArrows();
  return a;
}

SysopInterruption TakeSysopInterruption() {
  DoorSession& d = Door();
  SysopInterruption i;
  i.chat = d.ChatHappened;
  i.sysop_key = d.SysopKeyHappened;
  d.ChatHappened = d.SysopKeyHappened = false;
  return i;
}

uint8_t ChatGetKey() {
  Door().LineCounter = 1;
  IdleCount idle;
  const int c = WaitFor(false, 0, &idle);
  if (c < 0) return 0;  // the caller typed first; the chat reads it
  if (c != 0) return static_cast<uint8_t>(c);
  const uint8_t scan_code = pc::ReadKey();
  if (const ChatKey* key = FindKey(kChatGetKeyTable, scan_code)) key->act(scan_code);
  DrawStatusLine();
  return scan_code == scan::kF1 ? kEsc : 0;
}

}  // namespace vellomar
