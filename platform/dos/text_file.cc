/*
 * Passes text through one buffer shared by the reading calls, with pos_ at the next unread
 * character and len_ at the end of what was read. The class's inline calls serve what is buffered;
 * when nothing is left, or an error waits, they come to the AfterFill methods here, which use Fill
 * to get the next block. ReadChar and ReadLine stop before a Ctrl-Z without taking it, so later
 * calls meet the same end again.
 */
#include "platform/dos/text_file.h"

#include <cstring>

namespace pc {
namespace {
// A display file is read in large blocks: a 1 MB screen costs 16 reads.
constexpr size_t kBufferSize = 64 * 1024;
constexpr char kCtrlZ = 26;
}  // namespace

TextFile::~TextFile() {
  if (IsOpen()) Close();
}

int TextFile::OpenWith(const std::string& dos_path, DosOpenMode mode) {
  if (IsOpen()) Close();
  path_ = dos_path;
  pos_ = len_ = 0;
  ctrl_z_known_ = false;
  at_end_ = false;
  pending_error_ = kDosOk;
  return DosOpen(dos_path, mode, &handle_);
}

int TextFile::OpenRead(const std::string& dos_path) { return OpenWith(dos_path, DosOpenMode::kRead); }
int TextFile::Create(const std::string& dos_path) { return OpenWith(dos_path, DosOpenMode::kCreate); }
int TextFile::Append(const std::string& dos_path) { return OpenWith(dos_path, DosOpenMode::kAppend); }

int TextFile::Close() {
  if (!IsOpen()) return kDosFileNotOpen;
  int r = DosClose(handle_);
  handle_ = kNoHandle;
  return r;
}

int TextFile::Fill() {
  if (pos_ < len_ || at_end_) return kDosOk;
  if (!IsOpen()) return kDosFileNotOpen;
  if (buffer_.size() < kBufferSize) buffer_.resize(kBufferSize);
  size_t got = 0;
  int r = DosRead(handle_, buffer_.data(), buffer_.size(), &got);
  pos_ = 0;
  len_ = got;
  // The remembered index belonged to the old contents and would cut the new block at a wrong
  // place.
  ctrl_z_known_ = false;
  if (r != kDosOk) return r;
  // A successful read of no bytes is the physical end; from then on Fill returns without reading
  // the file again.
  if (got == 0) at_end_ = true;
  return kDosOk;
}

bool TextFile::EofAfterFill() {
  if (!IsOpen()) return true;
  int r = Fill();
  if (r != kDosOk) {
    pending_error_ = r;
    // False sends the caller on to a read, which returns the kept error; true would make the
    // failure look like a normal end.
    return false;
  }
  return pos_ >= len_ || buffer_[pos_] == kCtrlZ;
}

int TextFile::TakePendingError() {
  const int r = pending_error_;
  pending_error_ = kDosOk;
  return r;
}

int TextFile::PeekCharAfterFill(char* c) {
  if (pending_error_ != kDosOk) return TakePendingError();
  int r = Fill();
  if (r != kDosOk) return r;
  *c = pos_ < len_ ? buffer_[pos_] : kCtrlZ;
  return kDosOk;
}

int TextFile::ReadCharAfterFill(char* c) {
  int r = PeekCharAfterFill(c);
  if (r != kDosOk) return r;
  if (pos_ < len_ && *c != kCtrlZ) ++pos_;
  return kDosOk;
}

// The buffer is searched for its Ctrl-Z once per fill, not once per block: a
// reader that takes a line at a time would otherwise search the rest of the
// buffer again for every line.
std::string_view TextFile::BlockAtPos() const {
  if (!ctrl_z_known_ || ctrl_z_ < pos_) {
    const char* from = buffer_.data() + pos_;
    const void* z = std::memchr(from, kCtrlZ, len_ - pos_);
    // With pos_ 2 and a Ctrl-Z at index 7, the block is the 5 characters 2..6; after Take(5) the
    // next block is empty.
    ctrl_z_ = z ? pos_ + static_cast<size_t>(static_cast<const char*>(z) - from) : len_;
    ctrl_z_known_ = true;
  }
  return std::string_view(buffer_.data() + pos_, ctrl_z_ - pos_);
}

int TextFile::BlockAfterFill(std::string_view* block) {
  *block = {};
  if (pending_error_ != kDosOk) return TakePendingError();
  int r = Fill();
  if (r != kDosOk) return r;
  if (pos_ < len_) *block = BlockAtPos();
  return kDosOk;
}

// At the end of the file this gives an empty line and kDosOk, just as for a blank line, so a
// reading loop has to test Eof.
int TextFile::ReadLine(std::string* line, size_t max) {
  line->clear();
  if (!IsOpen()) return kDosFileNotOpen;
  for (;;) {
    char c;
    int r = PeekChar(&c);
    if (r != kDosOk) return r;
    if (c == kCtrlZ) return kDosOk;  // end of file ends the line; stay at the end
    ++pos_;
    if (c == '\n') return kDosOk;
    if (c == '\r') {
      char next;
      // The CR may be the last buffered character; this peek then reads the next block, so a CR LF
      // split between two reads still ends one line.
      r = PeekChar(&next);
      if (r != kDosOk) return r;
      if (next == '\n') ++pos_;
      return kDosOk;
    }
    if (line->size() < max) line->push_back(c);
  }
}

int TextFile::Write(const std::string& text) {
  if (!IsOpen()) return kDosFileNotOpen;
  return DosWrite(handle_, text.data(), text.size());
}

int TextFile::WriteLine(const std::string& text) {
  std::string s = text;
  s += "\r\n";
  return Write(s);
}

}  // namespace pc
