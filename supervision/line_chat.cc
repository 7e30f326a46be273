// The line chat: the sysop and the caller type to each other line by line on one
// shared screen, each in the colour of their string-table entry (10 the sysop, 11
// the caller). The door wraps long lines itself, carrying the last word to the new
// line, and replaces the texts of WORDWRAP.CFG as soon as they are typed. Only the
// sysop ends it (Esc or F1 on the local keyboard); what the caller types is text.
//
// The line is kept as typed, and the cursor column is always its length plus one:
// the wrap never lets it pass column 80 (a blank at column 80 breaks the line as
// any other character does), so the line holds at most 79 characters and every
// look at it stays inside it.
#include <cstdint>
#include <string>
#include <vector>

#include "comm/comm_port.h"
#include "console/key_readers.h"
#include "console/seat_report.h"
#include "console/status_line.h"
#include "door/bbs_files.h"
#include "door/door_session.h"
#include "door/shutdown.h"
#include "door/string_table.h"
#include "door/text_directory.h"
#include "output/file_display.h"
#include "output/output_pipeline.h"
#include "output/prompts.h"
#include "output/text_utils.h"
#include "platform/cpu/machine.h"
#include "supervision/call_supervision.h"
#include "supervision/chat.h"
#include "supervision/chat_text.h"
#include "supervision/chat_time.h"
#include "supervision/replacement_table.h"

namespace vellomar {

namespace {

constexpr uint8_t kEsc = 27, kEnter = 13, kBackspace = 8;
constexpr uint8_t kChatActivity = 17;
// Past this column a character other than a blank starts a new line...
constexpr size_t kWrapColumn = 78;
// ...and at this one, the last of the screen, a blank does too.
constexpr size_t kLastColumn = 80;

// Enter, Backspace and the printable characters are shown; other codes are dropped.
bool Shown(uint8_t c) { return c >= 32 || c == kEnter || c == kBackspace; }

// A chat that runs keeps GetKey (in a prompt the chat shows, a pause in a macro)
// from starting another one; the mark goes with the chat however it ends.
class ChatMark {
 public:
  ChatMark() {
    Door().InChat = true;
    ReportChat(true);  // the sysop's monitor shows the node in chat
  }
  ~ChatMark() {
    Door().InChat = false;
    ReportChat(false);
  }
  ChatMark(const ChatMark&) = delete;
  ChatMark& operator=(const ChatMark&) = delete;
};

// One chat's shared line: the text of the current line as typed, the replacement
// table read at the start, and the two sides' colour prefixes.
class LineChatScreen {
 public:
  LineChatScreen()
      : table_(LoadReplacementTable()),
        sysop_prefix_(SysopChatPrefix()),
        caller_prefix_(CallerChatPrefix()) {}

  // A character of the sysop's (by_caller false) or the caller's: Enter, Backspace
  // or a printable one.
  void Show(uint8_t c, bool by_caller) {
    const std::string& prefix = by_caller ? caller_prefix_ : sysop_prefix_;
    if (c != kEnter && c != kBackspace && Column() > kWrapColumn && (c != ' ' || Column() >= kLastColumn)) Wrap();
    if (c == kBackspace) {
      if (!line_.empty()) {
        EraseBack(1);
        line_.pop_back();
      }
    } else if (c == kEnter) {
      PrintLine("");
      line_.clear();
    } else {
      PrintTyped(prefix, std::string(1, static_cast<char>(c)));
      line_ += static_cast<char>(c);
      Replace(prefix);
    }
  }

 private:
  size_t Column() const { return line_.size() + 1; }

  // The last word goes to the new line when the line holds more than one word (or
  // begins with a blank) and the cursor stands right after it; else the new line
  // starts empty.
  void Wrap() {
    const bool carries = !line_.empty() && line_.back() != ' ' && (!WordAt(line_, 2).empty() || line_.front() == ' ');
    if (!carries) {
      PrintLine("");
      line_.clear();
      return;
    }
    const std::string word = line_.substr(line_.rfind(' ') + 1);
    EraseBack(static_cast<uint8_t>(word.size()));
    PrintLine("");
    line_ = word;
    PrintTyped("", word);
  }

  // Each entry in file order looks at the end of the line as the entries before
  // it left it, so replacements can follow one another.
  void Replace(const std::string& prefix) {
    for (const Replacement& entry : table_) {
      const size_t n = entry.find.size();
      if (line_.size() < n || UpperCase(line_.substr(line_.size() - n)) != entry.find) continue;
      EraseBack(static_cast<uint8_t>(n));
      line_.erase(line_.size() - n);
      if (entry.replace.size() + Column() > kWrapColumn) {
        PrintLine("");
        PrintTyped(prefix, entry.replace);
        line_ = entry.replace;
      } else {
        PrintTyped(prefix, entry.replace);
        line_ += entry.replace;
      }
    }
  }

  const std::vector<Replacement> table_;
  const std::string sysop_prefix_, caller_prefix_;
  std::string line_;
};

// Whatever ran in the pass (a sysop key, an event's display, the local file
// viewer) may have switched paging on; a chat line never stops at a more prompt.
void KeepPagingOff() { Door().PagingOn = false; }

}  // namespace

void LineChat(int variant) {
  const ChatMark mark;
  WriteLog("Sysop started linechat.");
  const std::string started = TimeText();
  WriteNodeStatus(kChatActivity, "");
  LineChatScreen screen;
  Drop().SetChatRequest(false);
  DrawStatusLine();
  if (Caller().Language() < 1 || Caller().Language() > 5) Caller().SetLanguage(1);
  DisplayFile(CallerTextDir() + (variant == 2 ? "\\CHATSTA1" : "\\CHATSTAR"));
  KeepPagingOff();

  for (bool ending = false; !ending;) {
    bool took = false;
    // The sysop's key and the caller's character of the same pass are both shown,
    // the sysop's first.
    if (IdleCheck()) {
      took = true;
      const uint8_t c = ChatGetKey();
      KeepPagingOff();
      if (c == kEsc) {
        ending = true;
      } else if (Shown(c)) {
        screen.Show(c, false);
      }
    }
    if (CommCharWaiting() && !Drop().LocalOnly()) {
      took = true;
      const uint8_t c = WaitKey();
      KeepPagingOff();
      if (Shown(c)) screen.Show(c, true);
    }
    if (!took) pc::IdleFor(SupervisionIdleMs());
  }

  DisplayFile(CallerTextDir() + "\\CHATEND");
  Door().PagingOn = true;
  AddChatTime(ElapsedSeconds(started, TimeText()));
  WriteLog("Sysop ended linechat.");
}

}  // namespace vellomar
