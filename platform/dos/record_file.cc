#include "platform/dos/record_file.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>

namespace pc {
namespace {
// About this much of the file is read at a time, always whole records, so that
// every record comes from one read: a record is never put together from two
// moments of a file the BBS rewrites meanwhile.
constexpr size_t kBufferSize = 256 * 1024;
}

RecordFile::~RecordFile() {
  if (IsOpen()) Close();
}

int RecordFile::Open(const std::string& dos_path, size_t record_size) {
  if (IsOpen()) Close();
  path_ = dos_path;
  record_size_ = record_size ? record_size : 1;
  position_ = 0;
  buffer_pos_ = buffer_len_ = 0;
  int r = DosOpen(dos_path, DosOpenMode::kRead, &handle_);
  if (r != kDosOk) return r;
  struct stat st;
  if (fstat(handle_, &st) != 0) {
    DosClose(handle_);
    handle_ = kNoHandle;
    return kDosAccessDenied;
  }
  count_ = static_cast<int64_t>(st.st_size) / static_cast<int64_t>(record_size_);
  return kDosOk;
}

int RecordFile::Create(const std::string& dos_path, size_t record_size) {
  if (IsOpen()) Close();
  path_ = dos_path;
  record_size_ = record_size ? record_size : 1;
  position_ = count_ = 0;
  buffer_pos_ = buffer_len_ = 0;
  return DosOpen(dos_path, DosOpenMode::kCreate, &handle_);
}

int RecordFile::Fill() {
  // No larger than the records the file had when opened (no more are read), so that
  // a small file (CONFIG, the drop record) costs no more memory than its size.
  const size_t fit = std::min<size_t>(kBufferSize / record_size_, static_cast<size_t>(count_));
  const size_t whole = std::max<size_t>(1, fit) * record_size_;
  if (buffer_.size() != whole) buffer_.resize(whole);  // set once per open: nothing is held yet
  if (buffer_pos_ > 0) {
    std::memmove(buffer_.data(), buffer_.data() + buffer_pos_, buffer_len_ - buffer_pos_);
    buffer_len_ -= buffer_pos_;
    buffer_pos_ = 0;
  }
  size_t got = 0;
  int r = DosRead(handle_, buffer_.data() + buffer_len_, buffer_.size() - buffer_len_, &got);
  buffer_len_ += got;
  return r;
}

int RecordFile::ReadInPlace(const uint8_t** record) {
  if (!IsOpen()) return kDosFileNotOpen;
  if (position_ >= count_) return kDosReadPastEnd;
  if (buffer_len_ - buffer_pos_ < record_size_) {
    int r = Fill();
    if (r != kDosOk) return r;
    if (buffer_len_ - buffer_pos_ < record_size_) return kDosReadPastEnd;  // file shrank
  }
  *record = reinterpret_cast<const uint8_t*>(buffer_.data() + buffer_pos_);
  buffer_pos_ += record_size_;
  ++position_;
  return kDosOk;
}

int RecordFile::Read(void* record) {
  const uint8_t* in_buffer = nullptr;
  int r = ReadInPlace(&in_buffer);
  if (r == kDosOk) std::memcpy(record, in_buffer, record_size_);
  return r;
}

int RecordFile::Write(const void* record) {
  if (!IsOpen()) return kDosFileNotOpen;
  int r = DosWrite(handle_, record, record_size_);
  if (r == kDosOk) ++position_;
  return r;
}

int RecordFile::Close() {
  if (!IsOpen()) return kDosFileNotOpen;
  int r = DosClose(handle_);
  handle_ = kNoHandle;
  return r;
}

}  // namespace pc
