// What passes on the socket of a door served with DOOR_CONSOLE=socket:PATH, between
// the door and the attach program (vellomar-console), in both directions. Small on
// purpose: the door never waits for the viewer, so every message is whole in itself.
//
// Door to viewer: messages of a 64-byte header, little-endian:
//   0  "VMS1"                the protocol
//   4  kind                  'F' a screen frame, 'B' busy (another sysop types
//                            here), 'R' refused (not the door's user)
//   5  node                  u16, the door's node number (0: not known)
//   7  minutes left          i16, the caller's time as the status line last showed
//                            it (-1: not shown yet)
//   9  handle length, handle u8 + 30 bytes CP437, as the status line last showed it
//  40  rows                  u8, 25 or 50
//  41  mode                  u8, 2 or 3
//  42  cursor column, row    u8, u8 (0-based)
//  44  cursor shape          u16 (bit 13: hidden)
//  46  flags                 u8: bit 0 attribute bit 7 blinks, bit 1 refresh on
//  47  border                u8
//  48  tones, bells          u32, u32 (counts, for the terminal's bell)
//  56  text length           u16: bytes of text after the header ('B', 'R')
//  58  activity              u8: 0 not known, 1 showing text, 2 at a prompt, 3 in a chat
//  59  line                  u8: bit 0 a local logon, bit 1 carrier up
//  60  speed                 u16, the line's bits per second / 100 (0: none or not known)
//  62  idle seconds          u16, since the last key (65535: that long or longer,
//                            when the activity is not 0)
// (bytes 58 to 63 were reserved, zero: a door that sends zeros says nothing of its
// call, and a viewer that ignores them loses nothing but these.)
// then, for 'F', 80 x 50 cells of character and attribute (8000 bytes), row by row;
// for 'B' and 'R', the text (CP437), after which the door closes the connection.
// The door sends a frame when a viewer connects and then whenever the screen
// changed and the socket takes more, frames at least 10 ms apart: a frame it cannot
// send now waits as the latest screen (a newer one replaces it), so nothing piles up
// behind a slow viewer. A frame the socket took only part of is finished first.
//
// Viewer to door: keys, 3 bytes each: 'K', then the keyboard BIOS code as u16 (scan
// code high, character low). Anything else closes that viewer's connection; so does
// a key cut off by the end of the connection, which then is not typed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/bios/video.h"
#include "platform/cpu/seat_status.h"

namespace pc {

constexpr size_t kSeatHeaderSize = 64;
constexpr size_t kSeatCellBytes = kScreenColumns * kMaxScreenRows * 2;
constexpr size_t kSeatFrameSize = kSeatHeaderSize + kSeatCellBytes;
constexpr size_t kSeatHandleMax = 30;
constexpr size_t kSeatKeySize = 3;
constexpr char kSeatFrame = 'F', kSeatBusy = 'B', kSeatRefused = 'R';

// Who is on the node, for the listing.
struct SeatListing {
  int node = 0;
  int minutes_left = -1;
  std::string handle;  // CP437
  SeatStatus status;       // what the door said of its call (seat_status.h)
  int idle_seconds = -1;   // since the last key when the frame was made; -1 not known
};

struct SeatHeader {
  char kind = kSeatFrame;
  SeatListing listing;
  size_t text_length = 0;
};

// A frame of `screen`, or a busy or refused message with `text`.
std::vector<uint8_t> EncodeSeatFrame(const VideoState& screen, const SeatListing& listing);
// The same into `out` (resized to kSeatFrameSize), which keeps its memory.
void EncodeSeatFrame(const VideoState& screen, const SeatListing& listing, std::vector<uint8_t>* out);
std::vector<uint8_t> EncodeSeatText(char kind, const SeatListing& listing, const std::string& text);
// The header of a message; false when `bytes` is no header of this protocol.
bool DecodeSeatHeader(const uint8_t* bytes, SeatHeader* header);
// The screen of a whole frame (kSeatFrameSize bytes). REQUIRES: its header decoded
// as kind 'F'.
void DecodeSeatScreen(const uint8_t* frame, VideoState* screen);

void AppendSeatKey(uint16_t bios_code, std::vector<uint8_t>* out);

// The door's side of the keys: bytes as they come, keys as they complete.
class SeatKeyReader {
 public:
  // False when the bytes are no keys of this protocol (the viewer is then dropped).
  bool Bytes(const uint8_t* data, size_t size, std::vector<uint16_t>* keys);
  // True while part of a key is held.
  bool holding() const { return held_ != 0; }

 private:
  uint8_t part_[kSeatKeySize] = {};
  size_t held_ = 0;
};

// The handle and minutes left shown on row 1 of the sysop's status line, when row 1
// is one: " User:" + handle in 30 + "     Time:" + minutes in 10. False otherwise.
bool ReadStatusRow(const VideoState& screen, SeatListing* listing);

}  // namespace pc
