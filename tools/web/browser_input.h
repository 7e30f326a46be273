// What a browser may send over the web seat's WebSocket, checked before anything
// of it reaches a door. Messages are small JSON texts:
//   {"t":"view","id":N}      watch node N full size (0: the overview of all nodes)
//   {"t":"sit"}              take the seat at the node watched (type there)
//   {"t":"stand"}            leave it
//   {"t":"key","key":K,"alt":B,"ctrl":B,"shift":B}
//                            a key, K named as the browser names it (a character,
//                            "F1".."F12", "Enter", "PageUp", "ArrowLeft", ...)
// A key becomes the PC keyboard BIOS codes the `tty` console makes of the same key
// (platform/terminal/tty_keys.h): a character without a code page 437 glyph, an
// unknown name types nothing; a message of another shape ends the connection.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace web {

constexpr size_t kMaxBrowserMessage = 256;  // bytes; longer messages end the connection

struct BrowserMessage {
  enum class Kind { kView, kSit, kStand, kKey } kind = Kind::kView;
  uint32_t id = 0;              // kView: the node's id, 0 for the overview
  std::vector<uint16_t> keys;   // kKey: the BIOS codes; empty when the PC keyboard
                                // has no such key (nothing is typed, the page is told)
};

// False with *why when `text` is no message above.
bool ParseBrowserMessage(const std::string& text, BrowserMessage* out, std::string* why);

// The BIOS codes of a key as the browser names it; empty when the PC has none.
std::vector<uint16_t> BiosCodesOfBrowserKey(const std::string& key, bool alt, bool ctrl, bool shift);

}  // namespace web
