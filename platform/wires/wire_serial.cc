// The wire on a serial device or the slave side of a pseudo-terminal, named by its
// path. The line is set raw for the run (no echo, no line editing, no signals, no
// flow control of its own) and its modes are put back at Close, or by the
// terminal guard if the program dies; whether closing then drops DTR is the
// device's own HUPCL setting, as the sysop left it.
//
// The speed is set when the UART's divisor is, to the UART's speed exactly: the
// speeds of the line's constants as they are, any other (14400, 28800) as a
// number through the kernel's own line settings, in the same single call that
// sets the framing.
//
// A serial device has modem lines: DCD, RI and CTS are read from it, DTR and RTS
// are driven on it, and a hang-up is DTR dropped. The speed and framing follow the
// UART. A pseudo-terminal has no modem lines: it has carrier while its other side
// is open, CTS while it takes more bytes, and a hang-up closes our side of it.
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <string.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include "platform/host/terminal_guard.h"
#include "platform/wires/line_speed.h"
#include "platform/wires/wires.h"

namespace pc {
namespace {

struct Speed {
  uint32_t bps;
  speed_t code;
};

// The speeds a PC UART can be programmed to that a Linux line also has.
constexpr Speed kSpeeds[] = {
    {50, B50},       {75, B75},       {110, B110},     {134, B134},     {150, B150},
    {200, B200},     {300, B300},     {600, B600},     {1200, B1200},   {1800, B1800},
    {2400, B2400},   {4800, B4800},   {9600, B9600},   {19200, B19200}, {38400, B38400},
    {57600, B57600}, {115200, B115200},
};

constexpr int kLinesWatchMs = 250;

bool Transient(int e) { return e == EAGAIN || e == EWOULDBLOCK || e == EINTR; }

class SerialWire : public Wire {
 public:
  ~SerialWire() override { Close(); }

  bool Open(const std::string& path, std::string* error) {
    fd_ = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0) {
      *error = "can't open " + path + ": " + strerror(errno);
      return false;
    }
    if (!isatty(fd_) || tcgetattr(fd_, &saved_) != 0) {
      *error = path + " is not a serial device or pseudo-terminal";
      close(fd_);
      fd_ = -1;
      return false;
    }
    SaveTerminalModes(fd_);
    if (cfgetospeed(&saved_) == CBAUDEX) found_exact_bps_ = LineSpeed(fd_);
    termios modes = saved_;
    cfmakeraw(&modes);
    modes.c_cflag |= CLOCAL | CREAD;  // the door watches DCD itself
    modes.c_cflag &= ~CRTSCTS;        // and does its own CTS handshake
    tcsetattr(fd_, TCSANOW, &modes);
    int lines;
    modem_lines_ = ioctl(fd_, TIOCMGET, &lines) == 0;
    LineOpened(fd_, modem_lines_);
    counted_ = true;
    return true;
  }

  size_t Receive(uint8_t* buffer, size_t size) override {
    if (Gone() || size == 0) return 0;
    ssize_t n = read(fd_, buffer, size);
    if (n > 0) return static_cast<size_t>(n);
    if (n == 0 || !Transient(errno)) lost_ = !modem_lines_;  // EIO: the other side closed
    return 0;
  }

  size_t Send(const uint8_t* buffer, size_t size) override {
    if (closed_) return 0;
    if (Gone() || size == 0) return size;
    ssize_t n = write(fd_, buffer, size);
    if (n >= 0) return static_cast<size_t>(n);
    if (Transient(errno)) return 0;
    lost_ = !modem_lines_;
    return size;
  }

  bool Carrier() override {
    if (modem_lines_) return !closed_ && !LineHangUpSignalled() && (Lines() & TIOCM_CAR);
    CheckOtherSide();
    return !Gone();
  }

  bool Ring() override { return modem_lines_ && !closed_ && (Lines() & TIOCM_RNG); }

  bool ClearToSend() override {
    if (closed_) return false;
    if (LineHangUpSignalled()) return true;  // what is sent now goes nowhere
    if (modem_lines_) return Lines() & TIOCM_CTS;
    CheckOtherSide();
    if (Gone()) return true;
    pollfd p{fd_, POLLOUT, 0};
    return poll(&p, 1, 0) == 1 && (p.revents & POLLOUT);
  }

  bool HasModemLines() const override { return true; }
  void SetDtr(bool on) override {
    if (modem_lines_) {
      DriveLine(TIOCM_DTR, on);
    } else if (dtr_ && !on && !Gone()) {
      Release();  // hanging up a pseudo-terminal closes our side
      lost_ = true;
    }
    dtr_ = on;
  }

  void SetRts(bool on) override {
    if (modem_lines_) DriveLine(TIOCM_RTS, on);
  }

  void SetLine(uint32_t bits_per_second, int data_bits, char parity, int stop_bits) override {
    termios modes;
    if (Gone() || tcgetattr(fd_, &modes) != 0) return;
    if (SetLineModes(&modes, bits_per_second, data_bits, parity, stop_bits) ||
        !SetLineAtExactSpeed(fd_, modes.c_cflag, bits_per_second)) {
      tcsetattr(fd_, TCSANOW, &modes);  // a line without that speed keeps its own
    }
  }

  int ReadFd() const override { return Gone() ? -1 : fd_; }
  // DCD and RI do not wake poll(): a lost carrier or a ring is seen within this.
  int LinesWatchMs() const override { return modem_lines_ && !Gone() ? kLinesWatchMs : -1; }
  int WriteFd() const override { return Gone() ? -1 : fd_; }

  void Close() override {
    if (closed_) return;
    closed_ = true;
    Release();
  }

 private:
  // A hang-up signal takes the line as a dropped carrier does.
  bool Gone() const { return lost_ || closed_ || fd_ < 0 || LineHangUpSignalled(); }

  int Lines() {
    int lines = 0;
    if (fd_ < 0 || ioctl(fd_, TIOCMGET, &lines) != 0) return 0;
    return lines;
  }

  void DriveLine(int line, bool on) {
    if (fd_ >= 0) ioctl(fd_, on ? TIOCMBIS : TIOCMBIC, &line);
  }

  // A pseudo-terminal whose other side has closed reports a hang-up.
  void CheckOtherSide() {
    if (Gone()) return;
    pollfd p{fd_, POLLIN, 0};
    if (poll(&p, 1, 0) == 1 && (p.revents & (POLLHUP | POLLERR | POLLNVAL))) lost_ = true;
  }

  void Release() {
    if (fd_ < 0) return;
    // The terminal guard forgets the descriptor before its number can be reused.
    if (counted_) LineClosed(fd_);
    counted_ = false;
    tcsetattr(fd_, TCSANOW, &saved_);
    if (found_exact_bps_ != 0) SetLineAtExactSpeed(fd_, saved_.c_cflag, found_exact_bps_);
    ForgetTerminalModes(fd_);
    close(fd_);
    fd_ = -1;
  }

  int fd_ = -1;
  termios saved_{};
  uint32_t found_exact_bps_ = 0;  // the speed found, when it was a number, not a constant
  bool modem_lines_ = false;
  bool lost_ = false;
  bool closed_ = false;
  bool counted_ = false;  // told the terminal guard the line is open
  bool dtr_ = true;  // the BBS left DTR up
};

}  // namespace

bool SetLineModes(termios* modes, uint32_t bits_per_second, int data_bits, char parity,
                  int stop_bits) {
  bool speed_set = false;
  for (const Speed& s : kSpeeds) {
    if (s.bps == bits_per_second) {
      cfsetispeed(modes, s.code);
      cfsetospeed(modes, s.code);
      speed_set = true;
    }
  }
  static constexpr tcflag_t kSizes[] = {CS5, CS6, CS7, CS8};
  if (data_bits >= 5 && data_bits <= 8) {
    modes->c_cflag = (modes->c_cflag & ~CSIZE) | kSizes[data_bits - 5];
  }
  tcflag_t parity_flags;
  switch (parity) {
    case 'N': case 'n': parity_flags = 0; break;
    case 'E': case 'e': parity_flags = PARENB; break;
    case 'O': case 'o': parity_flags = PARENB | PARODD; break;
    case 'M': case 'm': parity_flags = PARENB | CMSPAR | PARODD; break;
    case 'S': case 's': parity_flags = PARENB | CMSPAR; break;
    default: parity_flags = modes->c_cflag & (PARENB | PARODD | CMSPAR); break;
  }
  modes->c_cflag = (modes->c_cflag & ~(PARENB | PARODD | CMSPAR)) | parity_flags;
  if (stop_bits == 2) {
    modes->c_cflag |= CSTOPB;
  } else if (stop_bits == 1) {
    modes->c_cflag &= ~CSTOPB;
  }
  return speed_set;
}

std::unique_ptr<Wire> OpenSerialWire(const std::string& path, std::string* error) {
  auto wire = std::make_unique<SerialWire>();
  if (!wire->Open(path, error)) return nullptr;
  return wire;
}

}  // namespace pc
