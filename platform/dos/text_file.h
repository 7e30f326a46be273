// A text file as the language run-time offers it on DOS: lines end at CR, LF or
// CR LF; a Ctrl-Z (26) counts as the end of the file. Reads are buffered; writes go
// straight to the file, so a line written is on disk when the call returns. Every
// failure is returned as a DOS / run-time error number.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/dos.h"

namespace pc {

class TextFile {
 public:
  TextFile() = default;
  ~TextFile();  // closes the file if still open (errors ignored)
  TextFile(const TextFile&) = delete;
  TextFile& operator=(const TextFile&) = delete;

  int OpenRead(const std::string& dos_path);  // Reset
  int Create(const std::string& dos_path);    // Rewrite
  int Append(const std::string& dos_path);    // Append to an existing file
  int Close();
  bool IsOpen() const { return handle_ != kNoHandle; }
  const std::string& path() const { return path_; }

  // True at the physical end of the file or when the next character is Ctrl-Z.
  // (A read error while looking ahead is kept and returned by the next read.)
  bool Eof() {
    if (IsOpen() && pos_ < len_) return buffer_[pos_] == kEndOfText;
    return EofAfterFill();
  }
  // Reads the rest of the current line, keeping at most `max` characters (the rest
  // of a longer line is skipped), and moves past the line end.
  int ReadLine(std::string* line, size_t max = 255);
  // Reads one character; at the end of the file gives Ctrl-Z (26) as DOS does.
  int ReadChar(char* c) {
    if (pending_error_ == kDosOk && pos_ < len_) {
      *c = buffer_[pos_];
      if (*c != kEndOfText) ++pos_;
      return kDosOk;
    }
    return ReadCharAfterFill(c);
  }
  // Looks at the next character without taking it; Ctrl-Z at the end.
  int PeekChar(char* c) {
    if (pending_error_ == kDosOk && pos_ < len_) {
      *c = buffer_[pos_];
      return kDosOk;
    }
    return PeekCharAfterFill(c);
  }

  // For a reader that scans a block at a time: the buffered characters from the
  // read position on, up to a Ctrl-Z or the end of the buffer, which is filled
  // first when nothing is buffered. Empty at the end of the file. A read error is
  // returned as ReadChar returns it. Take(n) then moves past the first n of them.
  int Block(std::string_view* block) {
    if (pending_error_ == kDosOk && pos_ < len_) [[likely]] {
      *block = BlockAtPos();
      return kDosOk;
    }
    return BlockAfterFill(block);
  }
  void Take(size_t n) { pos_ += n; }

  int Write(const std::string& text);
  int WriteLine(const std::string& text);  // text, then CR LF

 private:
  int OpenWith(const std::string& dos_path, DosOpenMode mode);
  int Fill();  // ensures one buffered character unless at the physical end
  int TakePendingError();  // the read error kept for the next call, cleared
  // The character calls when nothing is buffered (or an error waits): the file
  // display reads a character at a time, so the buffered case stays inline.
  bool EofAfterFill();
  int ReadCharAfterFill(char* c);
  int PeekCharAfterFill(char* c);
  int BlockAfterFill(std::string_view* block);
  std::string_view BlockAtPos() const;
  static constexpr char kEndOfText = 26;  // Ctrl-Z

  DosHandle handle_ = kNoHandle;
  std::string path_;
  std::vector<char> buffer_;
  size_t pos_ = 0;
  size_t len_ = 0;
  // The first Ctrl-Z in the buffer at or after pos_ (len_: none), once looked for
  // since the last fill.
  mutable size_t ctrl_z_ = 0;
  mutable bool ctrl_z_known_ = false;
  bool at_end_ = false;
  int pending_error_ = kDosOk;
};

}  // namespace pc
