// The real wires behind OpenWire, one kind per source file. Each returns the open
// wire, or null with a message for the sysop in *error. The caller owns the result
// and calls Close() when the program ends (the destructor closes too).
//
// Common to all of them: Receive and Send never wait; Send returns how many bytes
// the kernel took (0 when it can take none now, which is CTS off). Once the caller
// is gone (carrier lost) Receive returns nothing, Send takes and discards
// everything (the bytes go nowhere, as with a modem that lost its carrier) and
// ReadFd()/WriteFd() are -1, so an idle machine does not wake for a dead line.
// End of input alone (a caller who half-closed, standard input at its end) is not
// a lost carrier while the output still moves: Receive returns nothing and ReadFd
// is -1 from then on, Send goes on writing (wire_fd.cc).
// After Close() the wire takes no more bytes.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include <termios.h>

#include "platform/wires/wire.h"

namespace pc {

// What Close() does with a socket.
enum class SocketEnd {
  kInherited,  // the BBS's socket: left connected for the BBS, only our copy closed
  kOwned,      // the door's own connection: FIN after the last byte, then closed
};

// wire_fd.cc: an inherited descriptor `fd` (a socket, a terminal or a pipe), used
// for both directions. The descriptor itself is left open at Close.
std::unique_ptr<Wire> OpenFdWire(int fd, std::string* error);
// What an open descriptor is: a socket; a pipe (FIFO).
bool IsSocket(int fd);
bool IsPipe(int fd);
// wire_fd.cc: standard input for receiving, standard output for sending.
std::unique_ptr<Wire> OpenStdioWire(std::string* error);
// wire_fd.cc: a connected socket `fd`; the wire takes it over (kOwned) or works on
// a copy of it (kInherited).
std::unique_ptr<Wire> OpenSocketWire(int fd, SocketEnd end, std::string* error);

// wire_tcp.cc: a TCP connection to host:port, opened now.
std::unique_ptr<Wire> OpenTcpWire(const std::string& host, const std::string& port,
                                  std::string* error);
// wire_tcp.cc: the first connection accepted on host:port (an empty host or "*":
// every address). Waits for it. `listening`, if given, is told the bound port
// once the socket listens (before the wait). `wait`, if given, is asked about
// every 50 ms while no caller came (and at once): false gives up, with its
// message in *error.
std::unique_ptr<Wire> OpenListenWire(const std::string& host, const std::string& port,
                                     std::string* error,
                                     const std::function<void(int port)>& listening = {},
                                     const std::function<bool(std::string* error)>& wait = {});

// wire_late.cc: a wire opened only when the door opens its port. Until then it
// is nothing attached (no carrier, bytes go nowhere, no descriptor that wakes
// the idle wait) and `open` is not called; the first use by a driver that opens
// the port (programming the line, raising DTR, sending or asking the modem lines
// once Arm() was called) calls `open` and works on its wire from then on. When
// `open` fails, its message and the program's end are `open`'s own business
// (it does not return then). Used for `listen:`, whose caller is waited for only
// once the start-up checks have passed and the node turned out remote.
std::unique_ptr<Wire> OpenLateWire(std::function<std::unique_ptr<Wire>()> open);
// Lets the late wire `wire` (made by OpenLateWire) open on its next use; before,
// the chips' own looks at a new wire (when the machine is built) open nothing.
void ArmLateWire(Wire* wire);

// wire_serial.cc: a serial device or the slave side of a pseudo-terminal.
std::unique_ptr<Wire> OpenSerialWire(const std::string& path, std::string* error);
// wire_serial.cc: the UART's speed and framing (parity N, E, O, M or S) written
// into line modes `modes`; a speed or value the line can't have leaves that part.
// False when the speed has no constant of the line's (the serial wire then sets
// it as a number, line_speed.h).
bool SetLineModes(termios* modes, uint32_t bits_per_second, int data_bits, char parity,
                  int stop_bits);

// wire_buffered.cc: a wire that collects the door's output in memory and reads
// the caller's input in large pieces, so that the byte-at-a-time traffic of the
// UART and the FOSSIL driver costs few system calls on `lower`. OpenWire puts it
// over every real wire (under telnet). What the caller receives is unchanged:
// nothing is dropped or reordered, and Close (and a hang-up, DTR dropped) first
// hands on what is held, waiting at most about a second for the line.
//  - Output is held up to `output_bytes`; Send takes what fits (0 when full: CTS
//    off). Held bytes go to `lower` once `chunk_bytes` wait, when the last write
//    was 2 ms or more ago (so a lone echo goes out at once), and at Flush().
//    Nothing is written while `lower` is not clear to send.
//  - Input: Receive serves held bytes; with none held it reads `lower` at once
//    right after output went to `lower` (a caller's XOFF is seen before the next
//    chunk goes out, without a read per few hundred bytes), right after a read
//    that gave bytes and after Flush(); and, while no output is held, again at
//    most once a millisecond.
//  - Carrier, Ring and ClearToSend of `lower` are looked at every 2 ms or more,
//    at once when `lower` turns out dead after a read or write (its ReadFd goes
//    to -1), and at a hang-up. A line with no modem lines to watch (LinesWatchMs
//    -1: a socket, a pipe) that took a whole write counts as looked at then: its
//    write and the read after it show a caller who went. Carrier stays while received bytes are still
//    held, so the caller's last words are read before the door sees it gone.
//  - ReadFd is that of `lower`; WriteFd too, but only while output is held.
struct BufferedWireSettings {
  size_t output_bytes = 64 * 1024;
  size_t chunk_bytes = 16 * 1024;
  // A real serial line: hold no more than about 10 ms of line time at the speed
  // the UART sets (at least 16 bytes), so that a caller's XOFF or a hang-up is
  // not followed by seconds of old output.
  bool paced_by_line = false;
  // Monotonic time in microseconds; empty: the system's monotonic clock.
  std::function<uint64_t()> clock_us;
  // Reading the clock costs more than a call that moves one byte, so it is read
  // on every `calls_per_clock_read`-th call, and on the first call after a
  // Flush() (after the idle machine's wait). The times above are as seen then.
  // The room Put stores into lasts as many calls, so a door that prints without
  // pause makes a call out of line only that often.
  int calls_per_clock_read = 512;
};
std::unique_ptr<Wire> OpenBufferedWire(std::unique_ptr<Wire> lower,
                                       BufferedWireSettings settings = {});

// wire_telnet.cc: the telnet protocol over `lower` (the door's offer sent at once;
// without `offer` none is sent: the connection was negotiated before the door).
std::unique_ptr<Wire> OpenTelnetWire(std::unique_ptr<Wire> lower, std::string* error, bool offer = true);

// wire_utf8.cc: the caller's stream in UTF-8 over `lower`, the door's in code page
// 437 (OpenWire puts it above telnet).
std::unique_ptr<Wire> OpenUtf8Wire(std::unique_ptr<Wire> lower);

}  // namespace pc
