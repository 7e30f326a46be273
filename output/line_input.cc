// The door's prompts on top of GetKey (vellomar/door.h): a line input with a time-out,
// a filter and an initial value, the yes/no question and the hot-key menu. Unlike
// ReadLine they treat the Enter that GetKey gives after a sysop chat as no answer:
// the prompt is shown again and the caller goes on where he was.
#include <string>

#include "console/key_readers.h"
#include "door/door_session.h"
#include "output/output_pipeline.h"
#include "vellomar/door.h"

namespace vellomar {

namespace {

constexpr int kMaxLine = 255;
constexpr uint8_t kEnter = 13, kBackspace = 8, kDel = 127, kCtrlU = 21, kCtrlX = 24;

char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// One key, with or without a deadline; `*chat` tells whether a sysop chat ran
// while it was awaited (the door still learns of it from TakeSysopInterruption).
int KeyNoting(uint64_t deadline, bool* chat) {
  DoorSession& d = Door();
  const bool before = d.ChatHappened;
  d.ChatHappened = false;
  const int k = deadline != 0 ? GetKeyBefore(deadline) : GetKey();
  *chat = d.ChatHappened;
  d.ChatHappened = before || *chat;
  return k;
}

uint64_t DeadlineAfter(int seconds) {
  return seconds > 0 ? KeyClockMs() + static_cast<uint64_t>(seconds) * 1000 : 0;
}

bool Printable(uint8_t c) { return (c >= 32 && c <= 126) || (c >= 128 && c <= 254); }

}  // namespace

bool InputLine(const LineInput& input, std::string* line) {
  const size_t max = static_cast<size_t>(input.max_length < 1 ? 1 : input.max_length > kMaxLine ? kMaxLine
                                                                                            : input.max_length);
  std::string allowed;
  for (char c : input.allowed) allowed += input.upper_case ? Upper(c) : c;
  auto take = [&](uint8_t key, char* out) {
    char c = static_cast<char>(key);
    if (input.upper_case) c = Upper(c);
    if (!Printable(static_cast<uint8_t>(c))) return false;
    if (!allowed.empty() && allowed.find(c) == std::string::npos) return false;
    *out = c;
    return true;
  };
  std::string buffer;
  for (uint8_t key : input.initial) {
    char c = 0;
    if (buffer.size() < max && take(key, &c)) buffer += c;
  }
  auto echo = [&](const std::string& text) {
    SendRaw(input.hidden ? std::string(text.size(), '*') : text);
  };
  auto erase = [&](size_t n) {
    for (size_t i = 0; i < n; ++i) SendRaw("\b \b");
  };
  Print(input.prompt);
  echo(buffer);
  const uint64_t deadline = DeadlineAfter(input.timeout_seconds);
  for (;;) {
    bool chat = false;
    const int k = KeyNoting(deadline, &chat);
    if (k == kTimedOut) {
      *line = buffer;
      return false;
    }
    if (chat) {
      // The chat's screen stands where the line was: the line again below it.
      PrintLine("");
      Print(input.prompt);
      echo(buffer);
      continue;
    }
    const uint8_t key = static_cast<uint8_t>(k);
    if (key == kEnter) {
      *line = buffer;
      return true;
    }
    if (key == kBackspace || key == kDel) {
      if (!buffer.empty()) {
        erase(1);
        buffer.pop_back();
      }
    } else if (key == kCtrlU || key == kCtrlX) {
      erase(buffer.size());
      buffer.clear();
    } else if (char c = 0; buffer.size() < max && take(key, &c)) {
      buffer += c;
      echo(std::string(1, c));
    }
  }
}

bool AskYesNo(const std::string& question, bool default_yes) {
  const std::string text = question + (default_yes ? " (Y/n)? " : " (y/N)? ") + "@X07";
  Print(text);
  for (;;) {
    bool chat = false;
    const uint8_t key = static_cast<uint8_t>(KeyNoting(0, &chat));
    if (chat) {
      PrintLine("");
      Print(text);
      continue;
    }
    const char c = Upper(static_cast<char>(key));
    if (c == 'Y' || c == 'N' || key == kEnter) {
      const bool yes = key == kEnter ? default_yes : c == 'Y';
      PrintLine(yes ? "Yes" : "No");
      return yes;
    }
  }
}

char MenuPrompt(const std::string& prompt, const std::string& keys, char enter_key, int timeout_seconds) {
  std::string upper;
  for (char c : keys) upper += Upper(c);
  const char on_enter = enter_key != 0 && upper.find(Upper(enter_key)) != std::string::npos ? Upper(enter_key) : 0;
  Print(prompt);
  const uint64_t deadline = DeadlineAfter(timeout_seconds);
  for (;;) {
    bool chat = false;
    const int k = KeyNoting(deadline, &chat);
    if (k == kTimedOut) {
      PrintLine("");
      return 0;
    }
    if (chat) {
      PrintLine("");
      Print(prompt);
      continue;
    }
    char c = Upper(static_cast<char>(k));
    if (k == kEnter) c = on_enter;
    if (c != 0 && upper.find(c) != std::string::npos) {
      PrintLine(std::string(1, c));
      return c;
    }
  }
}

}  // namespace vellomar
