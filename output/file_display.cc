// The BBS's prepared screens shown to the caller. The name passed in has no
// extension; the variant that suits the caller is picked (a group's own file of an
// "ALL" screen, the colour-code .PCB file, else the caller's graphics mode). The
// file is cut by the rules of a character-by-character reading, a block of its
// buffer at a time, so any file (huge, binary, without line ends, with a Ctrl-Z in
// the middle) is shown in pieces of at most 255 characters and the display always
// ends at the file's end.
#include "output/file_display.h"

#include <algorithm>

#include <string>
#include <string_view>

#include "door/door_session.h"
#include "door/fatal_error.h"
#include "output/output_pipeline.h"
#include "output/text_utils.h"
#include "platform/dos/dos.h"
#include "platform/dos/text_file.h"

namespace vellomar {

namespace {

constexpr size_t kMaxPiece = 255;
constexpr char kCr = '\r';
constexpr char kLf = '\n';
constexpr char kEsc = 27;
const char* const kVariants[] = {".PCB", ".ANS", ".ASC"};

bool AnyVariantExists(const std::string& name) {
  for (const char* ext : kVariants) {
    if (pc::DosFileExists(name + ext)) return true;
  }
  return false;
}

// The file-name part begins after the last "\", or after the last "/" of a host
// path (the PC's file layer takes both as directory separators).
bool HasExtension(const std::string& name) {
  const size_t slash = name.find_last_of("\\/");
  const size_t start = slash == std::string::npos ? 0 : slash + 1;
  return name.find('.', start) != std::string::npos;
}

// A failed read of a file that opened ends the program.
char ReadChar(pc::TextFile& file) {
  char c = 0;
  const int r = file.ReadChar(&c);
  if (r != pc::kDosOk) FatalIoError(r, file.path(), "reading");
  return c;
}

char PeekChar(pc::TextFile& file) {
  char c = 0;
  const int r = file.PeekChar(&c);
  if (r != pc::kDosOk) FatalIoError(r, file.path(), "reading");
  return c;
}

// A line ends before a carriage return, a Ctrl-Z or the physical end.
bool AtLineEnd(pc::TextFile& file) { return file.Eof() || PeekChar(file) == kCr; }

// The display only goes on while the caller has not stopped it and the sysop has
// not switched file display off.
bool MayGoOn(pc::TextFile& file) {
  const DoorSession& d = Door();
  return !file.Eof() && !d.OutputStopped && !d.DisplayAbortOn;
}

// The next block of the file; a failed read of a file that opened ends the program.
std::string_view NextBlock(pc::TextFile& file) {
  std::string_view block;
  const int r = file.Block(&block);
  if (r != pc::kDosOk) FatalIoError(r, file.path(), "reading");
  return block;
}

void PrintPiece(const std::string& piece) { Print(piece); }

// One line of a raw display: at most 255 characters up to the carriage return, the
// rest skipped, and the carriage return with a line feed right after it.
std::string ReadRawLine(pc::TextFile& file) {
  std::string line;
  while (!AtLineEnd(file)) {
    const char c = ReadChar(file);
    if (line.size() < kMaxPiece) line += c;
  }
  if (!file.Eof() && PeekChar(file) == kCr) {
    ReadChar(file);
    if (!file.Eof() && PeekChar(file) == kLf) ReadChar(file);
  }
  return line;
}

void CloseFile(pc::TextFile& file) {
  const int r = file.Close();
  if (r != pc::kDosOk) FatalIoError(r, file.path(), "closing");
}

// A display leaves paging on; inside a chat the chat's own paging state is
// given back instead, whatever the file's codes switched.
class ChatPaging {
 public:
  ChatPaging() : in_chat_(Door().InChat), paging_(Door().PagingOn) {}
  ~ChatPaging() {
    if (in_chat_) Door().PagingOn = paging_;
  }
  ChatPaging(const ChatPaging&) = delete;
  ChatPaging& operator=(const ChatPaging&) = delete;

 private:
  bool in_chat_;
  bool paging_;
};

}  // namespace

// The rules of the character reading, a block at a time: the line's first
// character is taken as it stands (a CR there is the previous line's end); each
// next character up to the line's end is the "latest": the one before it joins
// the piece (unless CR or LF), then the piece goes out when it holds 255
// characters or the latest is an ESC. The last character of the line joins the
// final piece unless it is CR or LF.
void CutDisplayLine(pc::TextFile& file, std::string& piece, void (*show)(const std::string& piece)) {
  piece.clear();
  char latest = 0;
  bool first = true;
  for (;;) {
    const std::string_view block = NextBlock(file);
    if (block.empty()) break;  // the file's end ends the line
    size_t at = 0;
    if (first) {
      latest = block[0];
      first = false;
      at = 1;
    }
    const size_t cr = block.find(kCr, at);
    const size_t end = cr == std::string_view::npos ? block.size() : cr;
    while (at < end) {
      // A run of characters that are neither ESC nor LF, as long as no step in it
      // fills the piece, takes its steps at once: the latest joins the piece,
      // then all of the run but its last character, which is the new latest.
      if (latest != kCr && latest != kLf && piece.size() < kMaxPiece - 1) {
        const size_t most = std::min(end - at, kMaxPiece - 1 - piece.size());
        size_t run = 0;
        while (run < most && block[at + run] != kEsc && block[at + run] != kLf) ++run;
        if (run > 0) {
          piece.push_back(latest);
          piece.append(block.data() + at, run - 1);
          latest = block[at + run - 1];
          at += run;
          continue;
        }
      }
      if (latest != kCr && latest != kLf) piece.push_back(latest);
      latest = block[at];
      if (piece.size() >= kMaxPiece || latest == kEsc) {
        show(piece);
        piece.clear();
      }
      ++at;
    }
    file.Take(end);
    if (end < block.size()) break;  // before the CR: the line's end
  }
  if (latest != kLf && latest != kCr) piece.push_back(latest);
  show(piece);
}

std::string ResolveDisplayName(const std::string& name, bool raw) {
  std::string n = name;
  if (n.size() >= 3 && UpperCase(n.substr(n.size() - 3)) == "ALL") {
    const std::string group = n.substr(0, n.size() - 3) + Caller().ConfAccess();
    if (raw) {
      if (!AnyVariantExists(n)) n = group;
    } else {
      if (AnyVariantExists(group)) n = group;
    }
  }
  if (!HasExtension(n)) {
    if (pc::DosFileExists(n + ".PCB")) {
      n += ".PCB";
    } else {
      n += "." + Drop().Graphics();
    }
  }
  return n;
}

// A stop asked for at an earlier more prompt belongs to that display, not this one.
bool DisplayFile(const std::string& name) {
  DoorSession& d = Door();
  const ChatPaging chat_paging;
  d.OutputStopped = false;
  pc::TextFile file;
  const bool opened = file.OpenRead(ResolveDisplayName(name, false)) == pc::kDosOk;
  if (opened) {
    std::string piece;
    piece.reserve(kMaxPiece + 1);
    while (MayGoOn(file)) {
      CutDisplayLine(file, piece, PrintPiece);
      if (!file.Eof()) PrintLine("");
      if (d.OutputStopped) {
        d.OutputStopped = false;
        break;
      }
    }
    CloseFile(file);
  }
  if (!d.PagingOn) d.LineCounter = 1;
  d.PagingOn = true;
  return opened;
}

bool DisplayFileRaw(const std::string& name) {
  DoorSession& d = Door();
  const ChatPaging chat_paging;
  d.OutputStopped = false;
  pc::TextFile file;
  const bool opened = file.OpenRead(ResolveDisplayName(name, true)) == pc::kDosOk;
  if (opened) {
    while (MayGoOn(file)) {
      SendRawLine(ReadRawLine(file));
      if (d.OutputStopped) {
        d.OutputStopped = false;
        break;
      }
    }
    CloseFile(file);
  }
  d.PagingOn = true;
  return opened;
}

}  // namespace vellomar
