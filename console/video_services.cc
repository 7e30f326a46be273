// Video BIOS services for the status line and the event and page signals: direct
// attribute writes, cursor shape, blink or intensity, border colour.
#include "console/local_console.h"
#include "platform/cpu/cpu.h"
#include "platform/bios/video.h"

namespace vellomar {

namespace {

constexpr uint8_t kVideoBios = 0x10;
constexpr uint8_t kSetCursorShape = 0x01;
constexpr uint8_t kWriteCharAndAttr = 0x09;
constexpr uint8_t kPaletteServices = 0x10;
constexpr uint8_t kSetBorder = 0x01;
constexpr uint8_t kSetBlink = 0x03;

constexpr uint16_t kVisibleCursor = 0x0506;  // scan lines 5 to 6
constexpr uint16_t kHiddenCursor = 0x2607;   // bit 5 of the start line hides it

void SetCursorShape(uint16_t shape) {
  pc::Registers r;
  r.set_ah(kSetCursorShape);
  r.cx = shape;
  pc::Intr(kVideoBios, &r);
}

}  // namespace

// The cursor stops at column 80, so a text running past it keeps overwriting that
// last cell.
void WriteAttrText(uint8_t attr, const std::string& text) {
  for (char ch : text) {
    pc::Registers r;
    r.set_ah(kWriteCharAndAttr);
    r.set_al(static_cast<uint8_t>(ch));
    r.set_bh(0);
    r.set_bl(attr);
    r.cx = 1;
    pc::Intr(kVideoBios, &r);
    pc::GotoXY(pc::WhereX() + 1, pc::WhereY());
  }
}

void ShowCursor() { SetCursorShape(kVisibleCursor); }
void HideCursor() { SetCursorShape(kHiddenCursor); }

void SetBlinkMode(bool bright_backgrounds) {
  pc::Registers r;
  r.set_ah(kPaletteServices);
  r.set_al(kSetBlink);
  r.set_bl(bright_backgrounds ? 0 : 1);
  pc::Intr(kVideoBios, &r);
}

void SetBorderColour(uint8_t colour) {
  pc::Registers r;
  r.set_ah(kPaletteServices);
  r.set_al(kSetBorder);
  r.set_bh(colour);
  pc::Intr(kVideoBios, &r);
}

}  // namespace vellomar
