// The pause prompts, erasing backwards, the cursor sequences and the caller's line
// input. The prompt texts are the BBS's string-table entries, so they carry its
// own wording and colours; every key comes through GetKey, which serves the sysop
// keys and watches the call while a prompt waits.
#include "output/prompts.h"

#include <string>

#include "console/key_readers.h"
#include "door/door_session.h"
#include "door/string_table.h"
#include "output/output_pipeline.h"
#include "output/text_utils.h"

namespace vellomar {

namespace {

constexpr int16_t kPauseEntry = 71;
constexpr int16_t kMoreEntry = 72;
// Erasing 78 columns blanks a prompt from the start of its line.
constexpr uint8_t kPromptColumns = 78;
constexpr int kMaxLine = 255;
constexpr uint8_t kEnter = 13;
constexpr uint8_t kBackspace = 8;

// Set while a prompt prints its own text. A pause code in that text (the PAUSE
// code, Ctrl-A) would start a prompt again before any key is read, and that one
// again, without end: a prompt asked for from inside a prompt's text is skipped,
// so the prompt shows once and waits once.
bool g_showing_prompt = false;

// Prints a prompt's text with the mark set, however the printing ends.
void ShowPromptText(const std::string& text) {
  struct Mark {
    Mark() { g_showing_prompt = true; }
    ~Mark() { g_showing_prompt = false; }
  } mark;
  Print(text);
}

}  // namespace

void ResetPromptMark() { g_showing_prompt = false; }

void PausePrompt() {
  if (g_showing_prompt) return;
  ShowPromptText(GetString(kPauseEntry) + " ");
  GetKey();
  EraseBack(kPromptColumns);
}

// "NS" lets the output run without further pauses; "N" stops a running display
// after its current line; anything else goes on.
void MorePrompt() {
  if (g_showing_prompt) return;
  ShowPromptText(GetString(kMoreEntry) + " ");
  const std::string answer = UpperCase(ReadLine(2).substr(0, 2));
  EraseBack(kPromptColumns);
  if (answer == "NS") {
    Door().PagingOn = false;
  } else if (answer == "N") {
    Door().OutputStopped = true;
  }
}

// A caller without ANSI would see the cursor sequence as text ("[78D"): the same
// erase is made of backspaces and blanks, which every terminal knows (backspaces
// stop at the line's start as the sequence does).
void EraseBack(uint8_t n) {
  if (!CallerHasAnsi()) {
    const std::string back(n, '\b');
    SendRaw(back + std::string(n, ' ') + back);
    return;
  }
  CursorBack(n);
  SendRaw(std::string(n, ' '));
  CursorBack(n);
}

void CursorBack(int n) { Print("\x1B[" + std::to_string(n) + "D"); }

void CursorTo(int column, int row) { Print("\x1B[" + std::to_string(row) + ";" + std::to_string(column) + "H"); }

// The position is always the buffer's length plus one; keys past the maximum are
// dropped without an echo. Only Backspace deletes; the echo is raw.
std::string ReadLine(int max_length) {
  const int max = max_length < 0 ? 0 : (max_length > kMaxLine ? kMaxLine : max_length);
  std::string buffer;
  for (;;) {
    const uint8_t key = GetKey();
    if (key == kEnter) break;
    if (key == 0) continue;
    if (key == kBackspace) {
      if (!buffer.empty()) {
        SendRaw("\b");
        SendRaw(" ");
        SendRaw("\b");
        buffer.pop_back();
      }
    } else if (static_cast<int>(buffer.size()) < max) {
      buffer += static_cast<char>(key);
      SendRaw(std::string(1, static_cast<char>(key)));
    }
  }
  return buffer;
}

}  // namespace vellomar
