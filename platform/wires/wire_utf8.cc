// The caller's stream in UTF-8 (`,utf8`) over another wire, for a caller on a
// plain UTF-8 terminal (a desktop terminal, a telnet client without a PC font):
// the door speaks code page 437, the caller sees and types Unicode.
//
// Output: bytes 80h-FFh become the UTF-8 encoding of the glyph the PC shows for
// them (box drawing, blocks, accented letters; FFh, the PC's blank, is U+00A0).
// Bytes 00h-7Fh pass unchanged: ASCII, and the control codes (ESC, CR, LF, BS,
// BEL, FF) that carry the ANSI sequences, act on the caller's terminal as ever.
//
// Input: a typed UTF-8 character whose glyph the PC has above 7Fh arrives as that
// byte; ASCII arrives as itself; any other character (one the PC can't show,
// malformed UTF-8) is dropped. A character cut between two reads is put together
// when its last byte arrives.
//
// Send counts door bytes: a door byte is taken whole, with every byte of its
// encoding, or not at all, so nothing is dropped and no character is split. The
// encoding waits in a small buffer inside the wire while the lower wire is full;
// Send takes bytes only while that buffer is nearly empty, and CTS is off while it
// holds anything the lower wire has not taken.
//
// Over telnet the order is this wire above the telnet wire: telnet's doubling of
// byte FFh and its Enter handling see the UTF-8 bytes (UTF-8 has no FFh byte).

#include <algorithm>
#include <array>
#include <string>

#include "platform/host/cp437.h"
#include "platform/wires/wire_layer.h"
#include "platform/wires/wires.h"

namespace pc {
namespace {

// Encoded bytes the wire holds for the lower wire before Send takes no more.
constexpr size_t kSmallBuffer = 64;
// Longest encoding of one door byte (the glyphs are all below U+10000).
constexpr size_t kLongestEncoding = 3;

// The encoding of each byte, worked out once: its length and bytes.
struct Encoding {
  uint8_t length;
  char bytes[kLongestEncoding];
};

const std::array<Encoding, 256>& Encodings() {
  static const std::array<Encoding, 256> table = [] {
    std::array<Encoding, 256> t{};
    for (int c = 0; c < 256; ++c) {
      std::string utf8;
      if (c < 0x80) utf8.push_back(static_cast<char>(c));
      else AppendUtf8(Cp437Glyph(static_cast<uint8_t>(c)), &utf8);
      t[c].length = static_cast<uint8_t>(utf8.size());
      std::copy(utf8.begin(), utf8.end(), t[c].bytes);
    }
    return t;
  }();
  return table;
}

// The PC byte (80h-FFh) whose glyph is code point `cp`, or -1.
int ByteOfGlyph(char32_t cp) {
  struct Entry {
    char32_t cp;
    uint8_t byte;
  };
  static const std::array<Entry, 128> sorted = [] {
    std::array<Entry, 128> t{};
    for (int c = 0x80; c < 0x100; ++c) t[c - 0x80] = {Cp437Glyph(static_cast<uint8_t>(c)), static_cast<uint8_t>(c)};
    std::sort(t.begin(), t.end(), [](const Entry& a, const Entry& b) { return a.cp < b.cp; });
    return t;
  }();
  auto it = std::lower_bound(sorted.begin(), sorted.end(), cp,
                             [](const Entry& e, char32_t v) { return e.cp < v; });
  return it != sorted.end() && it->cp == cp ? it->byte : -1;
}

class Utf8Wire : public LayerWire {
 public:
  explicit Utf8Wire(std::unique_ptr<Wire> lower) : LayerWire(std::move(lower)) {}
  ~Utf8Wire() override { Close(); }

  size_t Receive(uint8_t* buffer, size_t size) override {
    TakeStored();
    if (closed_) return 0;
    size_t produced = 0;
    // Reads on while the lower wire gives bytes: what arrived may all be dropped
    // or half a character, and a Receive that gives nothing must mean that
    // nothing is there, so that the machine may wait on the descriptor.
    while (produced < size) {
      // Each byte read gives at most one byte for the door, so reading no more
      // than the room left never overfills the buffer.
      uint8_t chunk[512];
      size_t n = lower_->Receive(chunk, std::min(sizeof chunk, size - produced));
      if (n == 0) break;
      for (size_t k = 0; k < n; ++k) Decode(chunk[k], buffer, &produced);
    }
    return produced;
  }

  size_t Send(const uint8_t* buffer, size_t size) override {
    TakeStored();
    if (closed_) return 0;
    PassOn();
    size_t taken = 0;
    while (taken < size && Pending() < kSmallBuffer) {
      // Encode what fits below the small buffer's limit, then hand it on.
      while (taken < size && Pending() < kSmallBuffer) Encode(buffer + taken++, 1);
      PassOn();
    }
    OfferRoom();
    return taken;
  }

  bool ClearToSend() override {
    TakeStored();
    if (closed_) return false;
    PassOn();
    return Pending() == 0 && lower_->ClearToSend();
  }

 private:
  void Encode(const uint8_t* bytes, size_t size) override {
    const std::array<Encoding, 256>& enc = Encodings();
    for (size_t i = 0; i < size; ++i) {
      const Encoding& e = enc[bytes[i]];
      out_.append(e.bytes, e.length);
    }
  }

  // One byte of the caller's UTF-8; a finished character that the PC can show
  // goes to the door.
  void Decode(uint8_t b, uint8_t* buffer, size_t* produced) {
    if (need_ > 0) {
      if ((b & 0xC0) == 0x80) {
        cp_ = (cp_ << 6) | (b & 0x3F);
        if (--need_ == 0) Finish(buffer, produced);
        return;
      }
      need_ = 0;  // a character broken off: dropped, and this byte starts afresh
    }
    if (b < 0x80) {
      buffer[(*produced)++] = b;
    } else if ((b & 0xE0) == 0xC0) {
      Start(b & 0x1F, 1);
    } else if ((b & 0xF0) == 0xE0) {
      Start(b & 0x0F, 2);
    } else if ((b & 0xF8) == 0xF0) {
      Start(b & 0x07, 3);
    }
    // a stray continuation byte or an impossible lead byte is dropped
  }
  void Start(char32_t bits, int more) {
    cp_ = bits;
    need_ = more;
    length_ = more + 1;
  }
  void Finish(uint8_t* buffer, size_t* produced) {
    // An over-long encoding of ASCII would smuggle a control code in: dropped, as
    // is every character without a PC glyph above 7Fh.
    static constexpr char32_t kShortest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp_ < kShortest[length_]) return;
    int byte = ByteOfGlyph(cp_);
    if (byte >= 0) buffer[(*produced)++] = static_cast<uint8_t>(byte);
  }

  char32_t cp_ = 0;  // the character being put together from the caller's bytes
  int need_ = 0;     // its continuation bytes still to come
  int length_ = 0;   // its length in bytes
};

}  // namespace

std::unique_ptr<Wire> OpenUtf8Wire(std::unique_ptr<Wire> lower) {
  return std::make_unique<Utf8Wire>(std::move(lower));
}

}  // namespace pc
