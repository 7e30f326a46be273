// Build step of vellomar-web: the page's code page 437 fonts (256 glyphs of 8x16
// pixels, 16 bytes each, or of 8x8 for the 50-line mode, 8 bytes each; top row
// first, bit 7 the leftmost pixel) from PSF
// console fonts (version 1 or 2) with a Unicode table: each byte's glyph is the
// glyph for the byte's Unicode character (platform/host/cp437.h) in the first
// font that has one (no one VGA console font of Debian has all 256).
//
//   web_font_from_psf OUT.bin FONT.psf...
//
// The glyphs' height is the first font's (8 or 16). For an 8x8 font, 8x16 fonts may
// follow: a glyph found only there is halved, each row the two rows it stands
// for joined (no Debian 8x8 console font has all of code page 437: none has
// U+20A7, U+2310, U+221E, U+2229, U+2261). Fails (exit 1) when a font is no PSF
// of 8-pixel wide glyphs of that height (or 16 after an 8x8 one) with a Unicode table or the fonts lack
// a glyph of code page 437, so a build never serves a font with holes.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "platform/host/cp437.h"

namespace {

uint32_t Get32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }

int Fail(const std::string& text) {
  std::fprintf(stderr, "web_font_from_psf: %s\n", text.c_str());
  return 1;
}

// Decodes one UTF-8 character at `*i`; -1 at bad bytes.
long Utf8At(const std::vector<uint8_t>& b, size_t* i) {
  const uint8_t c = b[(*i)++];
  int more = c < 0x80 ? 0 : (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : -1;
  if (more < 0) return -1;
  long cp = more == 0 ? c : c & (0x3F >> more);
  for (int k = 0; k < more; ++k) {
    if (*i >= b.size()) return -1;
    cp = cp << 6 | (b[(*i)++] & 0x3F);
  }
  return cp;
}

struct Font {
  size_t height = 0;
  std::vector<uint8_t> bytes;
  size_t data = 0;
  std::map<long, size_t> glyph_of;
};

// Reads a PSF font and its Unicode table; "" or what is wrong with it.
std::string LoadFont(const char* path, Font* font) {
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t>& f = font->bytes;
  f.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  size_t glyphs = 0, height = 0, width = 8, bytes_per_glyph = 0, data = 0;
  bool has_table = false, v2 = false;
  if (f.size() >= 4 && f[0] == 0x36 && f[1] == 0x04) {
    glyphs = (f[2] & 1) ? 512 : 256;
    has_table = (f[2] & 6) != 0;
    height = bytes_per_glyph = f[3];
    data = 4;
  } else if (f.size() >= 32 && Get32(f.data()) == 0x864ab572u) {
    v2 = true;
    data = Get32(f.data() + 8);
    has_table = (Get32(f.data() + 12) & 1) != 0;
    glyphs = Get32(f.data() + 16);
    bytes_per_glyph = Get32(f.data() + 20);
    height = Get32(f.data() + 24);
    width = Get32(f.data() + 28);
  } else {
    return std::string(path) + " is no PSF font";
  }
  const std::string name = path;
  if (width != 8 || (height != 8 && height != 16) || bytes_per_glyph != height)
    return name + ": the glyphs are not 8x8 or 8x16";
  font->height = height;
  if (!has_table) return name + " has no Unicode table";
  const size_t table = data + glyphs * bytes_per_glyph;
  if (f.size() < table) return name + " is cut short";
  font->data = data;
  // The Unicode table: for each glyph its characters (sequences are skipped).
  size_t at = table;
  for (size_t g = 0; g < glyphs && at < f.size(); ++g) {
    bool in_sequence = false;
    while (at < f.size()) {
      long cp;
      if (v2) {
        if (f[at] == 0xFF) { ++at; break; }
        if (f[at] == 0xFE) { ++at; in_sequence = true; continue; }
        cp = Utf8At(f, &at);
        if (cp < 0) return name + ": the Unicode table is broken";
      } else {
        if (at + 1 >= f.size()) return name + ": the Unicode table is cut short";
        cp = f[at] | f[at + 1] << 8;
        at += 2;
        if (cp == 0xFFFF) break;
        if (cp == 0xFFFE) { in_sequence = true; continue; }
      }
      if (!in_sequence && !font->glyph_of.count(cp)) font->glyph_of[cp] = g;
    }
  }
  return "";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return Fail("usage: web_font_from_psf OUT.bin FONT.psf...");
  std::vector<Font> fonts(static_cast<size_t>(argc - 2));
  for (int i = 2; i < argc; ++i)
    if (const std::string problem = LoadFont(argv[i], &fonts[static_cast<size_t>(i - 2)]); !problem.empty())
      return Fail(problem);
  const size_t height = fonts[0].height;
  for (const Font& font : fonts)
    if (font.height != height && !(height == 8 && font.height == 16))
      return Fail("the fonts' glyphs differ in height");
  std::vector<uint8_t> out(256 * height, 0);
  std::string missing;
  for (int c = 0; c < 256; ++c) {
    char32_t u = pc::Cp437Glyph(static_cast<uint8_t>(c));
    if (c == 0 || u == 0x00A0) u = U' ';  // byte 0 and the no-break space show as blanks
    // The pointers' glyphs where a font names them as the triangles they look like.
    const char32_t alias = u == 0x25BA ? 0x25B6 : u == 0x25C4 ? 0x25C0 : u;
    bool found = false;
    for (const Font& font : fonts) {
      auto it = font.glyph_of.find(static_cast<long>(u));
      if (it == font.glyph_of.end()) it = font.glyph_of.find(static_cast<long>(alias));
      if (it == font.glyph_of.end()) continue;
      const uint8_t* glyph = font.bytes.data() + font.data + it->second * font.height;
      const size_t step = font.height / height;  // 2: a 16-row glyph halved
      for (size_t y = 0; y < height; ++y) {
        uint8_t row = 0;
        for (size_t k = 0; k < step; ++k) row |= glyph[y * step + k];
        out[static_cast<size_t>(c) * height + y] = row;
      }
      found = true;
      break;
    }
    if (!found) {
      char buf[32];
      std::snprintf(buf, sizeof buf, " %02X(U+%04X)", c, static_cast<unsigned>(u));
      missing += buf;
    }
  }
  if (!missing.empty()) return Fail("the fonts lack glyphs of code page 437:" + missing);
  std::ofstream o(argv[1], std::ios::binary | std::ios::trunc);
  o.write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
  return o.good() ? 0 : Fail(std::string("cannot write ") + argv[1]);
}
