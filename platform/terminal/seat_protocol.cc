/*
 * Packs a screen and its listing into bytes for the console socket, and unpacks them for a viewer.
 * PutHeader writes one layout for frames and text answers alike, and DecodeSeatHeader must read
 * the same offsets; 16- and 32-bit values go low byte first. Keys travel the other way as
 * three-byte records, which SeatKeyReader puts together again. ReadStatusRow fills the listing
 * from the screen's top row.
 */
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
  // -1 travels as 0xFFFF and becomes -1 again through the int16_t cast in DecodeSeatHeader.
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
  // For an unknown activity bytes 58 to 63 stay zero from the memset, and the decoder then reports
  // idle_seconds as -1.
  if (listing.status.activity != SeatActivity::kUnknown) {
    h[58] = static_cast<uint8_t>(listing.status.activity);
    h[59] = static_cast<uint8_t>((listing.status.local ? 1 : 0) | (listing.status.carrier ? 2 : 0));
    // Sent in hundreds to fit 16 bits: 57600 goes out as 576 and the decoder multiplies it back; a
    // remainder below 100 is lost.
    Put16(h + 60, static_cast<uint16_t>(std::min<uint32_t>(listing.status.speed / 100, 65535)));
    Put16(h + 62, static_cast<uint16_t>(std::clamp(listing.idle_seconds, 0, 65535)));
  }
}

}  // namespace

void EncodeSeatFrame(const VideoState& screen, const SeatListing& listing, std::vector<uint8_t>* out) {
  out->resize(kSeatFrameSize);
  PutHeader(kSeatFrame, listing, &screen, 0, out->data());
  static_assert(sizeof(Cell) == 2, "cells are character and attribute, as on the wire");
  std::memcpy(out->data() + kSeatHeaderSize, screen.cells.data(), kSeatCellBytes);
}

std::vector<uint8_t> EncodeSeatFrame(const VideoState& screen, const SeatListing& listing) {
  std::vector<uint8_t> out;
  EncodeSeatFrame(screen, listing, &out);
  return out;
}

std::vector<uint8_t> EncodeSeatText(char kind, const SeatListing& listing, const std::string& text) {
  // 255 is the longest text DecodeSeatHeader accepts.
  const std::string cut = text.substr(0, 255);
  std::vector<uint8_t> out(kSeatHeaderSize + cut.size());
  PutHeader(kind, listing, nullptr, cut.size(), out.data());
  for (size_t i = 0; i < cut.size(); ++i) out[kSeatHeaderSize + i] = static_cast<uint8_t>(cut[i]);
  return out;
}

// h must hold a whole header. The checks all come before the first write, so a refused header
// leaves *header as it was.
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
  header->listing.status = SeatStatus{};
  header->listing.idle_seconds = -1;
  if (h[58] >= 1 && h[58] <= 3) {  // an activity this viewer does not know: the rest is not read either
    header->listing.status.activity = static_cast<SeatActivity>(h[58]);
    header->listing.status.local = (h[59] & 1) != 0;
    header->listing.status.carrier = (h[59] & 2) != 0;
    header->listing.status.speed = static_cast<uint32_t>(Get16(h + 60)) * 100;
    header->listing.idle_seconds = Get16(h + 62);
  }
  return true;
}

// f is a whole frame, header and cells; the row count is taken as it stands, since
// DecodeSeatHeader is what limits it to 25 or 50.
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

// A key may be split between two reads, so held_ and part_ carry it over: 'K' 0x00 in one call and
// 0x48 in the next give 0x4800. On false, keys completed before the bad byte are already in *keys,
// and PollKeys still types them.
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
  // Called at every screen the door shows: it looks before it builds anything.
  auto is = [&](int x, const char* text) {
    for (int i = 0; text[i] != 0; ++i)
      if (s.at(x + i, 0).ch != static_cast<uint8_t>(text[i])) return false;
    return true;
  };
  // The two labels fix the columns: the handle in 6 to 35, the minutes in 46 to 55. A row without
  // them leaves the listing as it was.
  if (!is(0, " User:") || !is(36, "     Time:")) return false;
  int x = 46;
  while (x < 56 && s.at(x, 0).ch == ' ') ++x;
  if (x == 56) return false;
  int value = 0;
  // The digits must run up to column 55: eight spaces and "42" give 4, then 42, while a space
  // after the number fails the row.
  for (; x < 56; ++x) {
    const uint8_t c = s.at(x, 0).ch;
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  // Cuts the padding after the handle: "Ann" in columns 6 to 8 gives end 9, and a blank field
  // stops at 6, an empty handle.
  int end = 36;
  while (end > 6 && s.at(end - 1, 0).ch == ' ') --end;
  // An unchanged row returns without rebuilding the string. Comparing the lengths first keeps the
  // index below inside the handle.
  if (listing->minutes_left == value && static_cast<int>(listing->handle.size()) == end - 6) {
    bool same = true;
    for (int i = 6; i < end && same; ++i) same = static_cast<uint8_t>(listing->handle[static_cast<size_t>(i - 6)]) == s.at(i, 0).ch;
    if (same) return true;
  }
  listing->handle.clear();
  for (int i = 6; i < end; ++i) listing->handle += static_cast<char>(s.at(i, 0).ch);
  listing->minutes_left = value;
  return true;
}

}  // namespace pc
