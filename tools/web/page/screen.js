// Draws a door's text screen on a canvas, cell by cell, as the PC's VGA shows it:
// the code page 437 glyphs of the server's 8x16 font (/font.bin) for 25 rows and
// of its 8x8 font (/font8.bin) for 50, so the canvas is 400 pixels high either
// way, as the VGA's; the 16 colours, blinking (attribute bit 7) or bright
// backgrounds, the cursor. Only the cells that changed since the last screen are
// drawn again. A miniature may take the 8x8 glyphs for 25 rows too (half the
// height); the page scales a canvas by whole pixels only (Vga.fit).
'use strict';

const Vga = (() => {
  const palette = ['#000000', '#0000aa', '#00aa00', '#00aaaa', '#aa0000', '#aa00aa', '#aa5500', '#aaaaaa',
                   '#555555', '#5555ff', '#55ff55', '#55ffff', '#ff5555', '#ff55ff', '#ffff55', '#ffffff'];
  // Mode 2 (black and white): the colours as greys of the same brightness.
  const greys = palette.map((hex) => {
    const v = parseInt(hex.slice(1), 16);
    const y = Math.round(0.3 * (v >> 16) + 0.59 * ((v >> 8) & 255) + 0.11 * (v & 255));
    const h = y.toString(16).padStart(2, '0');
    return '#' + h + h + h;
  });
  let atlases = null;  // {glyph height: [mode 2, mode 3][colour]}: 256 glyphs side by side
  let ready = null;

  function makeAtlas(font, height, colour) {
    const c = document.createElement('canvas');
    c.width = 256 * 8;
    c.height = height;
    const ctx = c.getContext('2d');
    const img = ctx.createImageData(c.width, height);
    const v = parseInt(colour.slice(1), 16);
    for (let ch = 0; ch < 256; ch++) {
      for (let y = 0; y < height; y++) {
        const bits = font[ch * height + y];
        for (let x = 0; x < 8; x++) {
          if (!(bits & (0x80 >> x))) continue;
          const p = (y * c.width + ch * 8 + x) * 4;
          img.data[p] = v >> 16;
          img.data[p + 1] = (v >> 8) & 255;
          img.data[p + 2] = v & 255;
          img.data[p + 3] = 255;
        }
      }
    }
    ctx.putImageData(img, 0, 0);
    return c;
  }

  function load() {
    if (!ready) {
      const font = (url) => fetch(url).then((r) => r.arrayBuffer()).then((buf) => new Uint8Array(buf));
      ready = Promise.all([font('/font.bin'), font('/font8.bin')]).then(([f16, f8]) => {
        atlases = {};
        for (const [h, f] of [[16, f16], [8, f8]])
          atlases[h] = [greys.map((c) => makeAtlas(f, h, c)), palette.map((c) => makeAtlas(f, h, c))];
      });
    }
    return ready;
  }

  // Shows `canvas` `scale` times its size in the screen's own pixels (a whole
  // number, at least 1), whatever the display's pixel ratio: no glyph is smeared.
  function fit(canvas, scale) {
    const ratio = window.devicePixelRatio || 1;
    const s = Math.max(1, Math.round(scale));
    canvas.style.width = (canvas.width * s / ratio) + 'px';
    canvas.style.height = (canvas.height * s / ratio) + 'px';
    canvas.dataset.scale = s;
  }

  // A frame of the door as the server sends it: the node's id, the seat header,
  // the cells of its rows.
  function decode(buf) {
    const d = new DataView(buf);
    const h = 4;
    const rows = d.getUint8(h + 40);
    return {
      id: d.getUint32(0, true),
      node: d.getUint16(h + 5, true),
      rows: rows,
      mode: d.getUint8(h + 41),
      cursorX: d.getUint8(h + 42),
      cursorY: d.getUint8(h + 43),
      cursorShape: d.getUint16(h + 44, true),
      blink: (d.getUint8(h + 46) & 1) !== 0,
      refresh: (d.getUint8(h + 46) & 2) !== 0,
      border: d.getUint8(h + 47),
      cells: new Uint8Array(buf, h + 64, rows * 160),
    };
  }

  class Screen {
    // `glyphs`: 'vga' (8x16 for 25 rows, 8x8 for 50: always 400 pixels high) or
    // 'small' (8x8 glyphs whatever the rows).
    constructor(canvas, withCursor, glyphs) {
      this.canvas = canvas;
      this.ctx = canvas.getContext('2d', { alpha: false });
      this.withCursor = withCursor;
      this.glyphs = glyphs || 'vga';
      this.frame = null;
      this.shown = null;   // the cells as drawn (ch, attr, visible phase)
      this.phase = true;   // blinking text shown
      this.cursorAt = -1;  // the cell the cursor was drawn in
      this.onResize = null;
    }

    glyphHeight(rows) { return this.glyphs === 'small' || rows > 25 ? 8 : 16; }

    draw(frame) {
      if (!atlases) return;
      const rows = frame.rows;
      const gh = this.glyphHeight(rows);
      if (this.canvas.height !== rows * gh || this.canvas.width !== 640) {
        this.canvas.width = 640;
        this.canvas.height = rows * gh;
        this.shown = null;
        if (this.onResize) this.onResize(this.canvas);
      }
      if (!this.shown || this.shown.length !== rows * 80 * 3 || (this.frame && this.frame.mode !== frame.mode) ||
          (this.frame && this.frame.blink !== frame.blink)) {
        this.shown = new Int16Array(rows * 80 * 3).fill(-1);
      }
      this.frame = frame;
      this.canvas.style.borderColor = (frame.mode === 2 ? greys : palette)[frame.border & 15];
      const atlas = atlases[gh][frame.mode === 2 ? 0 : 1];
      const colours = frame.mode === 2 ? greys : palette;
      const cells = frame.cells;
      const ctx = this.ctx;
      for (let i = 0, n = rows * 80; i < n; i++) {
        let ch = cells[i * 2], attr = cells[i * 2 + 1];
        if (!frame.refresh) { ch = 32; attr = 0; }
        let fg = attr & 15, bg = attr >> 4;
        let visible = 1;
        if (frame.blink) {
          bg &= 7;
          if ((attr & 0x80) && !this.phase) visible = 0;
        }
        const s = i * 3;
        if (this.shown[s] === ch && this.shown[s + 1] === attr && this.shown[s + 2] === visible && i !== this.cursorAt) continue;
        this.shown[s] = ch;
        this.shown[s + 1] = attr;
        this.shown[s + 2] = visible;
        const x = (i % 80) * 8, y = Math.floor(i / 80) * gh;
        ctx.fillStyle = colours[bg];
        ctx.fillRect(x, y, 8, gh);
        if (visible && ch !== 32 && ch !== 0) ctx.drawImage(atlas[fg], ch * 8, 0, 8, gh, x, y, 8, gh);
      }
      this.cursorAt = -1;
      if (this.withCursor && frame.refresh && !(frame.cursorShape & 0x2000) && this.phase &&
          frame.cursorX < 80 && frame.cursorY < rows) {
        // The shape's scan lines are for an 8-line cell when they end before line 8.
        let top = (frame.cursorShape >> 8) & 31, bottom = frame.cursorShape & 31;
        if (bottom < 8 && gh === 16) { top *= 2; bottom = bottom * 2 + 1; }
        if (bottom >= 8 && gh === 8) { top >>= 1; bottom >>= 1; }
        if (top <= bottom && top < gh) {
          const i = frame.cursorY * 80 + frame.cursorX;
          ctx.fillStyle = colours[cells[i * 2 + 1] & 15];
          ctx.fillRect(frame.cursorX * 8, frame.cursorY * gh + top, 8, Math.min(bottom, gh - 1) - top + 1);
          this.cursorAt = i;
        }
      }
    }

    // Blinking text and the cursor change phase.
    tick(phase) {
      this.phase = phase;
      if (this.frame) this.draw(this.frame);
    }

    // The screen's text, row by row, as the glyphs read in Unicode.
    text() {
      if (!this.frame) return '';
      const lines = [];
      for (let y = 0; y < this.frame.rows; y++) {
        let line = '';
        for (let x = 0; x < 80; x++) line += Cp437[this.frame.cells[(y * 80 + x) * 2]];
        lines.push(line.replace(/\s+$/, ''));
      }
      return lines.join('\n');
    }
  }

  return { load, decode, fit, Screen };
})();

// The Unicode character of each code page 437 glyph (as the text of a screen).
const Cp437 = (() => {
  const low = ' ☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼';
  const high = 'ÇüéâäàåçêëèïîìÄÅÉæÆôöòûùÿÖÜ¢£¥₧ƒáíóúñÑªº¿⌐¬½¼¡«»░▒▓│┤╡╢╖╕╣║╗╝╜╛┐└┴┬├─┼╞╟╚╔╩╦╠═╬╧╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀' +
               'αßΓπΣσµτΦΘΩδ∞φε∩≡±≥≤⌠⌡÷≈°∙·√ⁿ²■\u00a0';
  const t = [];
  for (let c = 0; c < 256; c++) {
    if (c < 32) t.push(Array.from(low)[c]);
    else if (c < 127) t.push(String.fromCharCode(c));
    else if (c === 127) t.push('⌂');
    else t.push(Array.from(high)[c - 128]);
  }
  return t;
})();
