// The four output operations: expansion, local echo, capture copy and the caller's
// copy, in the order the sysop and the caller see them.
#include "output/output_pipeline.h"

#include <utility>

#include "comm/comm_port.h"
#include "console/local_console.h"
#include "door/door_session.h"
#include "door/fatal_error.h"
#include "output/prompts.h"
#include "platform/dos/dos.h"
#include "platform/dos/text_file.h"

namespace vellomar {

namespace {

constexpr size_t kMaxText = 255;
// The capture copy holds fewer than this many characters.
constexpr int kCaptureCount = 80;

std::string Cut(const std::string& text) { return text.substr(0, kMaxText); }

// A printed text and its mask, cut to 255 characters; copied only when longer.
struct CutText {
  CutText(const std::string& text, const LiteralMask& literal)
      : text(text.size() > kMaxText ? (text_copy = text.substr(0, kMaxText)) : text),
        mask(literal.size() > kMaxText ? (mask_copy = LiteralMask(literal.begin(), literal.begin() + kMaxText))
                                       : literal) {}
  std::string text_copy;
  LiteralMask mask_copy;
  const std::string& text;
  const LiteralMask& mask;
};

bool Marked(const LiteralMask& literal, size_t at) { return at < literal.size() && literal[at]; }

// A failed capture write ends the program; so does a capture switched on without
// its file (DOS: file not open).
void CaptureWrite(const std::string& text, bool line) {
  pc::TextFile* file = Door().CaptureFile.get();
  if (file == nullptr || !file->IsOpen()) FatalIoError(pc::kDosFileNotOpen, file ? file->path() : "", "writing");
  int error = line ? file->WriteLine(text) : file->Write(text);
  if (error != pc::kDosOk) FatalIoError(error, file->path(), "writing");
}

// The capture copy of a printed text: colour codes out, cut to 79 characters, then
// expanded in the capture pass.
OutputPieces CapturePieces(const std::string& text, const LiteralMask& literal) {
  LiteralMask stripped_mask;
  std::string stripped = StripColourCodes(text, literal, &stripped_mask);
  return ExpandCodes(stripped, ExpandPass::kCapture, stripped_mask);
}

void SendPieces(const OutputPieces& p) {
  CommSend(p.piece[0]);
  if (!p.piece[1].empty()) CommSend(p.piece[1]);
  if (!p.piece[2].empty()) CommSend(p.piece[2]);
}

void EchoPieces(const OutputPieces& p) {
  for (const std::string& piece : p.piece) LocalWrite(piece);
}

}  // namespace

void Print(const std::string& text, const LiteralMask& literal) {
  const CutText cut(text, literal);
  const std::string& t = cut.text;
  const LiteralMask& mask = cut.mask;
  OutputPieces p = ExpandCodes(t, ExpandPass::kLive, mask);
  EchoPieces(p);
  if (Drop().CaptureOn()) {
    OutputPieces q = CapturePieces(t, mask);
    for (const std::string& piece : q.piece) CaptureWrite(piece, false);
  }
  if (!Drop().LocalOnly()) SendPieces(p);
}

void PrintLine(const std::string& text, const LiteralMask& literal) {
  const CutText cut(text, literal);
  const std::string& t = cut.text;
  const LiteralMask& mask = cut.mask;
  OutputPieces p = ExpandCodes(t, ExpandPass::kLive, mask);
  EchoPieces(p);
  LocalWriteLine("\r");
  if (Drop().CaptureOn()) {
    OutputPieces q = CapturePieces(t, mask);
    CaptureWrite(q.piece[0], true);
    if (!q.piece[1].empty()) CaptureWrite(q.piece[1], true);
    if (!q.piece[2].empty()) CaptureWrite(q.piece[2], true);
  }
  if (!Drop().LocalOnly()) {
    SendPieces(p);
    CommSendLine("");
  }
  DoorSession& door = Door();
  ++door.LineCounter;
  // While a chat runs nothing it shows pauses for a page: the other side is
  // typing, and nobody would answer a more prompt (a display with @PAUSEON@, an
  // event's file, the sysop's file viewer).
  if (door.LineCounter >= Caller().PageLength() && door.PagingOn && !door.InChat) {
    door.LineCounter = 1;
    MorePrompt();
  }
}

void SendRaw(const std::string& text) {
  const std::string t = Cut(text);
  if (Drop().CaptureOn()) CaptureWrite(t, false);
  LocalRawWrite(t);
  if (!Drop().LocalOnly()) CommSend(t);
}

void SendRawLine(const std::string& text) {
  const std::string t = Cut(text);
  if (Drop().CaptureOn()) CaptureWrite(t, true);
  LocalRawWrite(t + "\r\n");
  ++Door().LineCounter;
  if (!Drop().LocalOnly()) CommSendLine(t);
}

std::string StripColourCodes(const std::string& text, const LiteralMask& literal, LiteralMask* literal_out) {
  std::string result;
  result.reserve(kCaptureCount);
  LiteralMask mask;
  const bool masked = !literal.empty();
  if (masked) mask.reserve(kCaptureCount);
  size_t at = 0;
  int count = 1;
  // A colour code is "@" and "X" (any case), four characters in all; in what another
  // user wrote the "X" must be theirs too, as the expander reads it.
  auto colour_code_at = [&](size_t i) {
    return i + 1 < text.size() && text[i] == '@' && (text[i + 1] == 'X' || text[i + 1] == 'x') &&
           (!Marked(literal, i) || Marked(literal, i + 1));
  };
  while (count < kCaptureCount && at < text.size()) {
    while (at < text.size() && colour_code_at(at)) at += 4;
    if (at < text.size()) {
      result += text[at];
      if (masked) mask.push_back(Marked(literal, at));
      ++at;
      ++count;
    }
  }
  if (literal_out != nullptr) *literal_out = std::move(mask);
  return result;
}

}  // namespace vellomar
