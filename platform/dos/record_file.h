// A file of fixed-size records, as the language run-time offers it on DOS: opened
// whole, read and written one record at a time, buffered for speed. Every failure
// is returned as a DOS / run-time error number (reading past the last whole record
// gives kDosReadPastEnd); the caller decides whether it is fatal.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/dos/dos.h"

namespace pc {

class RecordFile {
 public:
  RecordFile() = default;
  ~RecordFile();  // closes the file if still open (errors ignored)
  RecordFile(const RecordFile&) = delete;
  RecordFile& operator=(const RecordFile&) = delete;

  // Opens an existing file for reading (Reset).
  int Open(const std::string& dos_path, size_t record_size);
  // Creates or truncates a file for writing (Rewrite).
  int Create(const std::string& dos_path, size_t record_size);
  // Reads the next record into `record` (record_size bytes).
  int Read(void* record);
  // Reads the next record where it lies in the file's buffer: *record points to
  // its record_size bytes until the next call on this file.
  int ReadInPlace(const uint8_t** record);
  // Writes one record at the current position.
  int Write(const void* record);
  int Close();

  bool IsOpen() const { return handle_ != kNoHandle; }
  // True when no whole record is left to read.
  bool Eof() const { return position_ >= count_; }
  // Whole records in the file when it was opened.
  int64_t RecordCount() const { return count_; }
  const std::string& path() const { return path_; }

 private:
  int Fill();

  DosHandle handle_ = kNoHandle;
  std::string path_;
  size_t record_size_ = 1;
  int64_t count_ = 0;
  int64_t position_ = 0;
  std::vector<char> buffer_;
  size_t buffer_pos_ = 0;
  size_t buffer_len_ = 0;
};

}  // namespace pc
