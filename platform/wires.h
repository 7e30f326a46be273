// The real wires behind OpenWire, one kind per source file. Each returns the open
// wire, or null with a message for the sysop in *error. The caller owns the result
// and calls Close() when the program ends (the destructor closes too).
//
// Common to all of them: Receive and Send never wait; Send returns how many bytes
// the kernel took (0 when it can take none now, which is CTS off). Once the caller
// is gone (carrier lost) Receive returns nothing, Send takes and discards
// everything (the bytes go nowhere, as with a modem that lost its carrier) and
// ReadFd()/WriteFd() are -1, so an idle machine does not wake for a dead line.
// After Close() the wire takes no more bytes.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include <termios.h>

#include "platform/wire.h"

namespace pc {

// What Close() does with a socket.
enum class SocketEnd {
  kInherited,  // the BBS's socket: left connected for the BBS, only our copy closed
  kOwned,      // the door's own connection: FIN after the last byte, then closed
};

// wire_fd.cc: an inherited descriptor `fd` (a socket, a terminal or a pipe), used
// for both directions. The descriptor itself is left open at Close.
std::unique_ptr<Wire> OpenFdWire(int fd, std::string* error);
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
// once the socket listens (before the wait).
std::unique_ptr<Wire> OpenListenWire(const std::string& host, const std::string& port,
                                     std::string* error,
                                     const std::function<void(int port)>& listening = {});

// wire_serial.cc: a serial device or the slave side of a pseudo-terminal.
std::unique_ptr<Wire> OpenSerialWire(const std::string& path, std::string* error);
// wire_serial.cc: the UART's speed and framing (parity N, E, O, M or S) written
// into line modes `modes`; a speed or value the line can't have leaves that part.
void SetLineModes(termios* modes, uint32_t bits_per_second, int data_bits, char parity,
                  int stop_bits);

// wire_telnet.cc: the telnet protocol over `lower` (negotiation sent at once).
std::unique_ptr<Wire> OpenTelnetWire(std::unique_ptr<Wire> lower, std::string* error);

}  // namespace pc
