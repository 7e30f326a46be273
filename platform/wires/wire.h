// A wire: what a COM port of the emulated PC is attached to (a socket, a serial
// line or pseudo-terminal, standard input and output, or memory in the tests).
// The UART and the FOSSIL driver of the emulated PC move bytes over it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/cpu/byte_room.h"

namespace pc {

class Wire : public ByteRoom {
 public:
  virtual ~Wire() = default;
  // Reads up to `size` received bytes without waiting; returns how many.
  virtual size_t Receive(uint8_t* buffer, size_t size) = 0;
  // Sends up to `size` bytes without waiting; returns how many the wire took
  // (0 when it cannot take more now: that is CTS off).
  virtual size_t Send(const uint8_t* buffer, size_t size) = 0;
  // Sends one byte as Send(&byte, 1) == 1 would. While the wire offers room for
  // bytes it would take at once (see put_), the byte goes there without a call.
  bool Put(uint8_t byte) { return TryPut(byte) || Send(&byte, 1) == 1; }
  // TryPut (ByteRoom) is only the part without a call: the byte stored in the
  // room the wire offers is taken as by Send.
  // Modem status lines as the caller's side sets them.
  virtual bool Carrier() = 0;   // DCD: the connection is up
  virtual bool Ring() { return false; }
  virtual bool ClearToSend() = 0;  // the wire can take more bytes now
  // The three lines above at one look, for a driver that reports them together.
  // A wire that keeps copies of them answers from those in one call.
  struct LineStatus {
    bool carrier = false, ring = false, cts = false;
  };
  virtual LineStatus Status() {
    LineStatus s;
    s.cts = ClearToSend();
    s.carrier = Carrier();
    s.ring = Ring();
    return s;
  }
  // DTR and RTS as the PC drives them; dropping DTR on a socket hangs up.
  virtual void SetDtr(bool on) {}
  // Whether a modem's lines are on the wire (a serial device, a test's memory
  // line): there a hang-up takes the modem's pauses. A socket, a pipe or standard
  // input and output has none; its hang-up is the connection's end at once.
  virtual bool HasModemLines() const { return false; }
  virtual void SetRts(bool on) {}
  // Line speed and framing as the UART is programmed (serial lines only).
  virtual void SetLine(uint32_t bits_per_second, int data_bits, char parity, int stop_bits) {}
  // A descriptor that becomes readable when bytes arrive, or -1; and one that
  // becomes writable when the wire takes bytes again, or -1.
  virtual int ReadFd() const { return -1; }
  virtual int WriteFd() const { return -1; }
  // How often, in milliseconds, an idle machine must look at the modem lines
  // because a change of them (a lost carrier, a ring) does not make the
  // descriptors above ready: a serial device's DCD and RI. -1: every change
  // wakes the wait by itself (a socket, a pipe, a pseudo-terminal).
  virtual int LinesWatchMs() const { return -1; }
  // Hands on at once every byte the wire holds for the line, as far as the line
  // takes it now, without waiting; also lets the next Receive look at the line at
  // once. The machine's idle path calls it (through the chips) before each wait,
  // so that output a wire collects never waits for a busy door. Wires that hold
  // nothing have nothing to do.
  virtual void Flush() {}
  // Ends the connection cleanly (restores a terminal, closes a socket).
  virtual void Close() {}

  // The room Put stores bytes into directly (ByteRoom's put_ to put_end_) is
  // empty unless the wire offers it. A wire that offers room counts what was
  // stored there as taken, one Send call per byte, before anything else it does.
};

}  // namespace pc
