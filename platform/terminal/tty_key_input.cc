#include "platform/terminal/tty_key_input.h"

namespace pc {
namespace {

uint16_t Extended(int scan) { return static_cast<uint16_t>(scan << 8); }

constexpr uint16_t kLeaderKey = 0x2B1C;  // Ctrl-\ as the PC keyboard gives it

// The position 1..10 of a key in a row of ten, or 0.
int RowIndex(int code, const char* row) {
  for (int i = 0; i < 10; ++i)
    if (code == static_cast<unsigned char>(row[i])) return i + 1;
  return 0;
}

constexpr char kDigits[] = "1234567890";
constexpr char kShiftedDigits[] = "!@#$%^&*()";
// Ctrl-Q, Ctrl-W, Ctrl-E, Ctrl-R, Ctrl-T, Ctrl-Y, Ctrl-U, Ctrl-I, Ctrl-O, Ctrl-P.
constexpr char kCtrlRow[] = "\x11\x17\x05\x12\x14\x19\x15\x09\x0F\x10";

}  // namespace

TtyKeyInput::TtyKeyInput(const std::vector<KeySequence>& sequences) {
  for (const KeySequence& k : sequences) {
    if (k.sequence.size() < 2) continue;  // single bytes are the decoder's
    sequences_.emplace(k.sequence, k.code);  // the first one named wins
  }
}

TtyKeyInput::Match TtyKeyInput::Look(const std::string& bytes, int* code) const {
  auto it = sequences_.lower_bound(bytes);
  bool complete = it != sequences_.end() && it->first == bytes;
  if (complete) {
    *code = it->second;
    ++it;
  }
  bool prefix = it != sequences_.end() && it->first.size() > bytes.size() &&
                it->first.compare(0, bytes.size(), bytes) == 0;
  if (complete) return prefix ? Match::kCompleteAndPrefix : Match::kComplete;
  return prefix ? Match::kPrefix : Match::kNone;
}

// Takes from the held bytes what is decided: whole sequences, and bytes that begin
// no sequence. With `silence`, nothing more will come for what is held.
void TtyKeyInput::Decide(std::deque<uint16_t>* keys, bool silence) {
  while (!held_.empty()) {
    int code = 0;
    Match m = Look(held_, &code);
    if (m == Match::kComplete) {
      held_.clear();
      Emit(code, keys);
      continue;
    }
    if (!silence && (m == Match::kPrefix || m == Match::kCompleteAndPrefix)) return;
    // Not a key as a whole: the longest sequence at its front, else its first byte.
    size_t taken = 1;
    code = static_cast<uint8_t>(held_[0]);
    for (size_t len = held_.size(); len >= 2; --len) {
      int c = 0;
      Match front = Look(held_.substr(0, len), &c);
      if (front == Match::kComplete || front == Match::kCompleteAndPrefix) {
        taken = len;
        code = c;
        break;
      }
    }
    held_.erase(0, taken);
    Emit(code, keys);
  }
}

void TtyKeyInput::Emit(int code, std::deque<uint16_t>* keys) {
  switch (leader_) {
    case Leader::kOff:
      if (code == kLeaderByte) {
        decoder_.Flush(&decoded_);  // an Esc before it is the Esc key
        leader_ = Leader::kOn;
      } else {
        decoder_.Feed(code, &decoded_);
      }
      break;
    case Leader::kOn: {
      leader_ = Leader::kOff;
      int n = 0;
      if (code == kLeaderByte) decoded_.push_back(kLeaderKey);
      else if ((n = RowIndex(code, kDigits)) != 0) decoded_.push_back(Extended(58 + n));
      else if ((n = RowIndex(code, kShiftedDigits)) != 0) decoded_.push_back(Extended(83 + n));
      else if ((n = RowIndex(code, kCtrlRow)) != 0) decoded_.push_back(Extended(93 + n));
      else if ((code >= 'a' && code <= 'z') || (code >= 'A' && code <= 'Z')) {
        decoder_.Feed(27, &decoded_);  // Alt-letter, as a meta key sends it
        decoder_.Feed(code, &decoded_);
      } else if (code == 27) {
        leader_ = Leader::kAlt;
      } else {
        decoder_.Feed(code, &decoded_);
      }
      break;
    }
    case Leader::kAlt:
      leader_ = Leader::kOff;
      decoder_.Feed(27, &decoded_);
      decoder_.Feed(code, &decoded_);
      break;
  }
  Push(keys);
}

void TtyKeyInput::Push(std::deque<uint16_t>* keys) {
  for (uint16_t key : decoded_)
    if (keys->size() < kMaxBufferedKeys) keys->push_back(key);
  decoded_.clear();
}

void TtyKeyInput::Bytes(const uint8_t* data, size_t size, uint64_t now_ms, std::deque<uint16_t>* keys) {
  if (size == 0) return;
  Tick(now_ms, keys);  // what was held before these bytes has been silent long enough
  for (size_t i = 0; i < size; ++i) {
    held_.push_back(static_cast<char>(data[i]));
    Decide(keys, false);
  }
  last_byte_ms_ = now_ms;
}

void TtyKeyInput::Tick(uint64_t now_ms, std::deque<uint16_t>* keys) {
  if (WakeAtMs() > now_ms) return;
  Decide(keys, true);
  decoder_.Flush(&decoded_);
  Push(keys);
}

uint64_t TtyKeyInput::WakeAtMs() const {
  if (held_.empty() && !decoder_.Waiting()) return UINT64_MAX;
  return last_byte_ms_ + kSilenceMs;
}

}  // namespace pc
