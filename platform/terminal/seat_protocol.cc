#include "platform/terminal/seat_protocol.h"

#include <algorithm>
#include <cstring>

namespace pc {
namespace {

void Put16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
void Put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
uint16_t Get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t Get32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

void PutHeader(char kind, const SeatListing& listing, const VideoState* screen, size_t text_length, uint8_t* h) {
  std::memset(h, 0, kSeatHeaderSize);
  std::memcpy(h, "VMS1", 4);
  h[4] = static_cast<uint8_t>(kind);
  Put16(h + 5, static_cast<uint16_t>(std::clamp(listing.node, 0, 65535)));
  Put16(h + 7, static_cast<uint16_t>(static_cast<int16_t>(std::clamp(listing.minutes_left, -1, 32767))));
  const size_t n = std::min(listing.handle.size(), kSeatHandleMax);
  h[9] = static_cast<uint8_t>(n);
  std::memcpy(h + 10, listing.handle.data(), n);
  if (screen != nullptr) {
    h[40] = static_cast<uint8_t>(screen->rows);
    h[41] = static_cast<uint8_t>(screen->mode);
    h[42] = static_cast<uint8_t>(std::clamp(screen->cursor_x, 0, 255));
    h[43] = static_cast<uint8_t>(std::clamp(screen->cursor_y, 0, 255));
    Put16(h + 44, screen->cursor_shape);
    h[46] = static_cast<uint8_t>((screen->blink ? 1 : 0) | (screen->refresh_on ? 2 : 0));
    h[47] = screen->border;
    Put32(h + 48, screen->tones);
    Put32(h + 52, screen->bells);
  }
  Put16(h + 56, static_cast<uint16_t>(text_length));
}

}  // namespace

std::vector<uint8_t> EncodeSeatFrame(const VideoState& screen, const SeatListing& listing) {
  std::vector<uint8_t> out(kSeatFrameSize);
  PutHeader(kSeatFrame, listing, &screen, 0, out.data());
  uint8_t* p = out.data() + kSeatHeaderSize;
  for (const Cell& c : screen.cells) {
    *p++ = c.ch;
    *p++ = c.attr;
  }
  return out;
}

std::vector<uint8_t> EncodeSeatText(char kind, const SeatListing& listing, const std::string& text) {
  const std::string cut = text.substr(0, 255);
  std::vector<uint8_t> out(kSeatHeaderSize + cut.size());
  PutHeader(kind, listing, nullptr, cut.size(), out.data());
  for (size_t i = 0; i < cut.size(); ++i) out[kSeatHeaderSize + i] = static_cast<uint8_t>(cut[i]);
  return out;
}

bool DecodeSeatHeader(const uint8_t* h, SeatHeader* header) {
  if (std::memcmp(h, "VMS1", 4) != 0) return false;
  const char kind = static_cast<char>(h[4]);
  if (kind != kSeatFrame && kind != kSeatBusy && kind != kSeatRefused) return false;
  if (h[9] > kSeatHandleMax) return false;
  const size_t text = Get16(h + 56);
  if (kind == kSeatFrame ? text != 0 : text > 255) return false;
  if (kind == kSeatFrame && h[40] != 25 && h[40] != 50) return false;
  header->kind = kind;
  header->listing.node = Get16(h + 5);
  header->listing.minutes_left = static_cast<int16_t>(Get16(h + 7));
  header->listing.handle.assign(reinterpret_cast<const char*>(h + 10), h[9]);
  header->text_length = text;
  return true;
}

void DecodeSeatScreen(const uint8_t* f, VideoState* s) {
  s->rows = f[40];
  s->mode = f[41];
  s->cursor_x = f[42];
  s->cursor_y = f[43];
  s->cursor_shape = Get16(f + 44);
  s->blink = (f[46] & 1) != 0;
  s->refresh_on = (f[46] & 2) != 0;
  s->border = f[47];
  s->tones = Get32(f + 48);
  s->bells = Get32(f + 52);
  const uint8_t* p = f + kSeatHeaderSize;
  for (Cell& c : s->cells) {
    c.ch = *p++;
    c.attr = *p++;
  }
  ++s->version;
}

void AppendSeatKey(uint16_t bios_code, std::vector<uint8_t>* out) {
  out->push_back('K');
  out->push_back(static_cast<uint8_t>(bios_code));
  out->push_back(static_cast<uint8_t>(bios_code >> 8));
}

bool SeatKeyReader::Bytes(const uint8_t* data, size_t size, std::vector<uint16_t>* keys) {
  for (size_t i = 0; i < size; ++i) {
    if (held_ == 0 && data[i] != 'K') return false;
    part_[held_++] = data[i];
    if (held_ == kSeatKeySize) {
      keys->push_back(Get16(part_ + 1));
      held_ = 0;
    }
  }
  return true;
}

bool ReadStatusRow(const VideoState& s, SeatListing* listing) {
  auto text = [&](int x, int n) {
    std::string t;
    for (int i = 0; i < n; ++i) t += static_cast<char>(s.at(x + i, 0).ch);
    return t;
  };
  if (text(0, 6) != " User:" || text(36, 10) != "     Time:") return false;
  const std::string minutes = text(46, 10);
  size_t first = minutes.find_first_not_of(' ');
  if (first == std::string::npos) return false;
  int value = 0;
  for (size_t i = first; i < minutes.size(); ++i) {
    if (minutes[i] < '0' || minutes[i] > '9' || value > 100000) return false;
    value = value * 10 + (minutes[i] - '0');
  }
  std::string handle = text(6, 30);
  while (!handle.empty() && handle.back() == ' ') handle.pop_back();
  listing->handle = handle;
  listing->minutes_left = value;
  return true;
}

}  // namespace pc
