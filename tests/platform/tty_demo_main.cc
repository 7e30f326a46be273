// A small program on the terminal console, for the terminal tests: it draws a
// framed sign, a row of the 16 foreground colours, a row of the 8 backgrounds and
// a blinking cell, then shows "READY" and optionally reads keys.
//
//   tty_demo [KEYS_FILE COUNT] [--rows50] [--blank] [--tones N] [--deaf MS] [--linger MS]
//
// With KEYS_FILE it writes its process id to KEYS_FILE.pid, waits (at most 20
// seconds) for COUNT keys and writes their BIOS codes to KEYS_FILE, one per line in
// hexadecimal (each line as soon as its key is read), then shows "DONE".
// --rows50 selects the 50-row screen and also writes a mark at its far corner (row
// 50, column 80). --blank switches the screen's refresh off after the first key
// (as the door's screen blanker does, through the video BIOS) and on again after
// the second. --tones N sounds N short tones on the speaker after the first key,
// one every 50 ms, as the ring alert does. --deaf MS sleeps that long after "READY" without reading the
// keyboard; --linger MS does the same after "DONE": keys typed then are left in
// the terminal. Exit code 0, or 1 when the console cannot be opened (the message
// on standard error).
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/cpu/console.h"
#include "platform/bios/keyboard.h"
#include "platform/cpu/cpu.h"
#include "platform/cpu/machine.h"
#include "platform/host/terminal_guard.h"
#include "platform/bios/video.h"
#include "platform/terminal/console_tty.h"


namespace {

void WriteAt(int x, int y, uint8_t attr, const std::string& text) {
  pc::SetTextAttr(attr);
  pc::GotoXY(x, y);
  pc::CrtWrite(text.data(), text.size());
}

void DrawSign() {
  const std::string bar(10, '\xC4');
  WriteAt(1, 1, 0x1E, "\xDA" + bar + "\xBF");
  WriteAt(1, 2, 0x1E, "\xB3");
  WriteAt(2, 2, 0x4F, " VELLOMAR ");
  WriteAt(12, 2, 0x1E, "\xB3");
  WriteAt(1, 3, 0x1E, "\xC0" + bar + "\xD9");
  for (int fg = 0; fg < 16; ++fg) WriteAt(1 + fg, 4, static_cast<uint8_t>(fg), "\xDB");
  for (int bg = 0; bg < 8; ++bg) WriteAt(1 + bg, 5, static_cast<uint8_t>(bg << 4 | 15), "x");
  WriteAt(1, 6, 0x8E, "*");
  WriteAt(1, 8, 0x07, "READY");
}

// Waits for one key; its BIOS code, or -1 after the deadline. The wait sleeps as
// the door's does, up to the deadline at a stretch: a lone Esc, a resize, a key
// must each wake it.
int NextKey(uint64_t deadline) {
  pc::Machine& m = pc::Pc();
  while (!pc::KeyPressed()) {
    uint64_t now = m.clock().Millis();
    if (now > deadline) return -1;
    pc::IdleFor(static_cast<int>(deadline - now) + 1);
  }
  int code = pc::Keyboard().buffer.front();
  // Taken the way the door takes it: an extended key reads as 0, then its scan code.
  if (pc::ReadKey() == 0) pc::ReadKey();
  return code;
}

// Screen refresh off (the screen blanked) or on: int 10h AH=12h BL=36h.
void ScreenRefresh(bool on) {
  pc::Registers r;
  r.set_ah(0x12);
  r.set_bl(0x36);
  r.set_al(on ? 0x00 : 0x01);
  pc::Intr(0x10, &r);
}

void PlayTones(int count) {
  for (int n = 0; n < count; ++n) {
    pc::Sound(100);
    pc::Delay(25);
    pc::NoSound();
    pc::Delay(25);
  }
}

void AppendLine(const char* path, const std::string& line) {
  if (FILE* f = std::fopen(path, "a")) {
    std::fwrite(line.data(), 1, line.size(), f);
    std::fclose(f);
  }
}

}  // namespace

int main(int argc, char** argv) {
  const char* keys_file = nullptr;
  int key_count = 0;
  bool rows50 = false, blank = false;
  int deaf_ms = 0, linger_ms = 0, tones = 0;
  for (int i = 1; i < argc; ++i) {
    if (strcmp(argv[i], "--rows50") == 0) rows50 = true;
    else if (strcmp(argv[i], "--blank") == 0) blank = true;
    else if (strcmp(argv[i], "--tones") == 0 && i + 1 < argc) tones = atoi(argv[++i]);
    else if (strcmp(argv[i], "--deaf") == 0 && i + 1 < argc) deaf_ms = atoi(argv[++i]);
    else if (strcmp(argv[i], "--linger") == 0 && i + 1 < argc) linger_ms = atoi(argv[++i]);
    else if (!keys_file && i + 1 < argc) {
      keys_file = argv[i];
      key_count = atoi(argv[++i]);
    }
  }
  pc::InstallTerminalGuard();
  std::string error;
  std::unique_ptr<pc::Console> console = pc::NewTtyConsole(&error);
  if (!console) {
    std::fprintf(stderr, "tty_demo: %s\n", error.c_str());
    return 1;
  }
  pc::Machine machine(pc::NewRealClock(), std::move(console));
  pc::InstallMachine(&machine);
  pc::ResetVideo();
  if (rows50) {
    pc::SetTextMode(3, true);
    // Straight into video memory: a write at the last cell would scroll the screen.
    pc::Video().at(79, 49) = pc::Cell{'#', 0x0A};
    ++pc::Video().version;
  }
  DrawSign();
  machine.Present();

  if (keys_file) {
    if (FILE* f = std::fopen((std::string(keys_file) + ".pid").c_str(), "w")) {
      std::fprintf(f, "%d\n", static_cast<int>(getpid()));
      std::fclose(f);
    }
    if (FILE* f = std::fopen(keys_file, "w")) std::fclose(f);
    if (deaf_ms > 0) usleep(static_cast<useconds_t>(deaf_ms) * 1000);
    uint64_t deadline = machine.clock().Millis() + 20000;
    for (int n = 0; n < key_count; ++n) {
      int code = NextKey(deadline);
      if (code < 0) break;
      char buf[16];
      std::snprintf(buf, sizeof buf, "%04X\n", code);
      AppendLine(keys_file, buf);
      if (blank && n < 2) ScreenRefresh(n == 1);
      if (tones && n == 0) PlayTones(tones);
    }
    WriteAt(1, 9, 0x07, "DONE");
    machine.Present();
    if (linger_ms > 0) usleep(static_cast<useconds_t>(linger_ms) * 1000);
  }
  machine.Shutdown();
  pc::InstallMachine(nullptr);
  pc::RestoreTerminals();
  return 0;
}
