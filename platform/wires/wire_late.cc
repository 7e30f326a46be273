// A wire opened when the door opens its port, not when the PC is built: for
// `listen:`, whose wait for a caller must come after the door's start-up checks
// (a bad node number or a missing BBS file is told at once, not after a caller
// came) and must not happen at all on a local logon, which opens no port.
//
// The UART asks its wire's lines when it is put on the bus, before the program
// runs; those looks open nothing. Once armed (AttachComPorts arms it when the
// machine is complete), the first thing only a driver opening the port does
// opens it: the line programmed (UART divisor, FOSSIL parameters), DTR raised
// (the FOSSIL driver's initialisation), a byte sent or the modem lines asked.
// Flush and Close, which the machine does on every idle pass and at the end,
// never open it.
#include <sys/eventfd.h>
#include <unistd.h>

#include "platform/wires/wires.h"

namespace pc {

class LateWire : public Wire {
 public:
  explicit LateWire(std::function<std::unique_ptr<Wire>()> open) : open_(std::move(open)) {
    // Stands for the line's descriptor until it is open: never readable. The UART
    // treats a wire with a descriptor as a line of the outside world.
    stand_in_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  }
  ~LateWire() override {
    Close();
    if (stand_in_ >= 0) close(stand_in_);
  }

  void Arm() { armed_ = true; }

  size_t Receive(uint8_t* buffer, size_t size) override {
    Wire* w = Use();
    return w ? w->Receive(buffer, size) : 0;
  }
  size_t Send(const uint8_t* buffer, size_t size) override {
    Wire* w = Use();
    return w ? w->Send(buffer, size) : size;
  }
  bool Carrier() override {
    Wire* w = Use();
    return w && w->Carrier();
  }
  bool Ring() override {
    Wire* w = Use();
    return w && w->Ring();
  }
  bool ClearToSend() override {
    Wire* w = Use();
    return !w || w->ClearToSend();
  }
  LineStatus Status() override {
    Wire* w = Use();
    if (w) return w->Status();
    LineStatus s;
    s.cts = true;
    return s;
  }
  // Until the line is there, no modem is either.
  bool HasModemLines() const override { return wire_ && wire_->HasModemLines(); }
  void SetDtr(bool on) override {
    if (Wire* w = on ? Use() : wire_.get()) w->SetDtr(on);
  }
  void SetRts(bool on) override {
    if (wire_) wire_->SetRts(on);
  }
  void SetLine(uint32_t bps, int data_bits, char parity, int stop_bits) override {
    if (Wire* w = Use()) w->SetLine(bps, data_bits, parity, stop_bits);
  }
  int ReadFd() const override { return wire_ ? wire_->ReadFd() : (closed_ ? -1 : stand_in_); }
  int WriteFd() const override { return wire_ ? wire_->WriteFd() : -1; }
  int LinesWatchMs() const override { return wire_ ? wire_->LinesWatchMs() : -1; }
  void Flush() override {
    if (wire_) wire_->Flush();
  }
  void Close() override {
    closed_ = true;
    if (wire_) wire_->Close();
  }

 private:
  // The open wire, opening it now when armed; null while it is not open.
  Wire* Use() {
    if (!wire_ && armed_ && !closed_ && open_) {
      auto open = std::move(open_);
      open_ = nullptr;
      wire_ = open();
    }
    return wire_.get();
  }

  std::function<std::unique_ptr<Wire>()> open_;
  std::unique_ptr<Wire> wire_;
  int stand_in_ = -1;
  bool armed_ = false;
  bool closed_ = false;
};

std::unique_ptr<Wire> OpenLateWire(std::function<std::unique_ptr<Wire>()> open) {
  return std::make_unique<LateWire>(std::move(open));
}

void ArmLateWire(Wire* wire) {
  if (auto* late = dynamic_cast<LateWire*>(wire)) late->Arm();
}

}  // namespace pc
