// Room a receiver of bytes offers for them to be stored without a call: the
// sender fills it byte by byte, and the receiver counts what was stored as taken
// before anything else it does. A wire offers its room this way (wires/wire.h),
// and the machine's direct port path fills it (machine.h, DirectPorts).
#pragma once

#include <cstdint>

namespace pc {

class ByteRoom {
 public:
  // True when the byte went into the room (taken); false, with nothing done,
  // when there is none.
  bool TryPut(uint8_t byte) {
    if (put_ == put_end_) return false;
    *put_++ = byte;
    return true;
  }

 protected:
  // The room, from put_ up to put_end_ (empty unless the receiver offers it).
  uint8_t* put_ = nullptr;
  uint8_t* put_end_ = nullptr;
};

}  // namespace pc
