// The telnet protocol (`,telnet`) over another wire. At open the door offers
// binary transmission both ways, echo and suppress-go-ahead (`,telnet=quiet`: no
// offer and no answer, for a connection the BBS has negotiated already and keeps
// after the door: what the BBS agreed with the caller stands); the caller's
// commands and negotiation never reach the door, and the Enter key, which telnet
// clients send as CR NUL or CR LF, arrives as one CR. Byte FFh is doubled on the
// way out.
//
// Output goes through a small buffer inside the wire: Send takes bytes only while
// that buffer is nearly empty, and the buffer is handed to the lower wire as fast
// as it takes bytes, so no byte is dropped and CTS (ClearToSend) is off while the
// lower wire is full. The negotiation answers leave the same way. Flush() hands
// that buffer on and flushes the lower wire.
//
// A caller that sends negotiation without reading the answers would make them
// pile up without end; while more than a few kilobytes of output wait for the
// line, further answers are dropped (whole: each answer is one piece from the
// protocol library). The caller's input is still read, so its key and its
// hang-up are seen as ever.

#include <algorithm>
#include <libtelnet.h>
#include <string>

#include "platform/wires/wire_layer.h"
#include "platform/wires/wires.h"

namespace pc {
namespace {

// Encoded bytes the wire holds for the lower wire before CTS goes off.
constexpr size_t kSmallBuffer = 64;
// Encoded bytes waiting for the lower wire above which negotiation answers are
// dropped.
constexpr size_t kAnswerLimit = 4096;
// Bytes read from the lower wire at a time.
constexpr size_t kReadChunk = 512;

// What the door agrees to: it echoes and suppresses go-ahead itself, and both
// sides send binary. A caller that offers to echo is refused.
const telnet_telopt_t kOptions[] = {
    {TELNET_TELOPT_BINARY, TELNET_WILL, TELNET_DO},
    {TELNET_TELOPT_ECHO, TELNET_WILL, TELNET_DONT},
    {TELNET_TELOPT_SGA, TELNET_WILL, TELNET_DO},
    {-1, 0, 0},
};

class TelnetWire : public LayerWire {
 public:
  explicit TelnetWire(std::unique_ptr<Wire> lower) : LayerWire(std::move(lower)) {
    telnet_ = telnet_init(kOptions, &TelnetWire::OnEvent, 0, this);
  }
  ~TelnetWire() override {
    Close();
    if (telnet_) telnet_free(telnet_);
  }

  bool Start(bool offer, std::string* error) {
    if (!telnet_) {
      *error = "can't start the telnet protocol";
      return false;
    }
    answers_ = offer;
    if (!offer) return true;
    telnet_negotiate(telnet_, TELNET_WILL, TELNET_TELOPT_BINARY);
    telnet_negotiate(telnet_, TELNET_DO, TELNET_TELOPT_BINARY);
    telnet_negotiate(telnet_, TELNET_WILL, TELNET_TELOPT_ECHO);
    telnet_negotiate(telnet_, TELNET_WILL, TELNET_TELOPT_SGA);
    telnet_negotiate(telnet_, TELNET_DO, TELNET_TELOPT_SGA);
    PassOn();
    lower_->Flush();  // the offer goes out now
    return true;
  }

  size_t Receive(uint8_t* buffer, size_t size) override {
    TakeStored();
    if (closed_) return 0;
    uint8_t chunk[kReadChunk];
    // A few reads at most: a burst of commands may hold no data at all.
    for (int i = 0; i < 8 && Held() < size; ++i) {
      size_t n = lower_->Receive(chunk, sizeof chunk);
      if (n == 0) break;
      receiving_ = true;
      telnet_recv(telnet_, reinterpret_cast<const char*>(chunk), n);
      receiving_ = false;
    }
    PassOn();  // answers to the caller's negotiation
    size_t n = std::min(size, Held());
    in_.copy(reinterpret_cast<char*>(buffer), n, in_pos_);
    in_pos_ += n;
    if (in_pos_ == in_.size()) {
      in_.clear();
      in_pos_ = 0;
    }
    return n;
  }

  size_t Send(const uint8_t* buffer, size_t size) override {
    TakeStored();
    if (closed_) return 0;
    PassOn();
    size_t taken = 0;
    while (taken < size && Pending() < kSmallBuffer) {
      size_t n = std::min(size - taken, kSmallBuffer - Pending());
      Encode(buffer + taken, n);
      taken += n;
      PassOn();
    }
    OfferRoom();
    return taken;
  }

  bool ClearToSend() override {
    TakeStored();
    if (closed_) return false;
    PassOn();
    return Pending() < kSmallBuffer;
  }

 private:
  void Encode(const uint8_t* bytes, size_t size) override {
    telnet_send(telnet_, reinterpret_cast<const char*>(bytes), size);
  }

  static void OnEvent(telnet_t*, telnet_event_t* event, void* user_data) {
    auto* self = static_cast<TelnetWire*>(user_data);
    switch (event->type) {
      case TELNET_EV_DATA:
        self->TakeData(event->data.buffer, event->data.size);
        break;
      case TELNET_EV_SEND:
        // What the door sends never meets the limit (Send stops far below it).
        if (self->receiving_ && (!self->answers_ || self->Backlogged())) break;
        self->out_.append(event->data.buffer, event->data.size);
        break;
      default:  // negotiation is answered by libtelnet; other commands are dropped
        break;
    }
  }

  // The caller's data, with the byte after a CR dropped when it is NUL or LF.
  void TakeData(const char* data, size_t size) {
    for (size_t i = 0; i < size; ++i) {
      char c = data[i];
      if (after_cr_ && (c == '\0' || c == '\n')) {
        after_cr_ = false;
        continue;
      }
      after_cr_ = c == '\r';
      in_.push_back(c);
    }
  }

  size_t Held() const { return in_.size() - in_pos_; }
  bool Backlogged() const { return Pending() > kAnswerLimit; }

  telnet_t* telnet_ = nullptr;
  std::string in_;  // decoded input for the door
  size_t in_pos_ = 0;
  bool after_cr_ = false;
  bool receiving_ = false;  // inside telnet_recv: what it sends are answers
  bool answers_ = true;     // the caller's negotiation is answered (not quiet)
};

}  // namespace

std::unique_ptr<Wire> OpenTelnetWire(std::unique_ptr<Wire> lower, std::string* error, bool offer) {
  auto wire = std::make_unique<TelnetWire>(std::move(lower));
  if (!wire->Start(offer, error)) return nullptr;
  return wire;
}

}  // namespace pc
