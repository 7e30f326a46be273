/*
 * Renders bus events as text from their kind and the fields that kind uses; the clock time is left
 * out, so equal steps at different times compare equal.
 */
#include "platform/cpu/bus_trace.h"

#include <cstdio>

namespace pc {

std::string BusEvent::Text() const {
  // The longest text, "out FFFF FF", takes 12 bytes with its terminator.
  char buf[32];
  switch (kind) {
    case kIn:
      std::snprintf(buf, sizeof buf, "in %X %02X", port, value);
      return buf;
    case kOut:
      std::snprintf(buf, sizeof buf, "out %X %02X", port, value);
      return buf;
    case kCli:
      return "cli";
    case kSti:
      return "sti";
    case kInterrupt:
      std::snprintf(buf, sizeof buf, "int %02X", value);
      return buf;
    case kReturn:
      return "iret";
    case kSetVector:
      std::snprintf(buf, sizeof buf, "vec %02X", value);
      return buf;
  }
  // Reached only by a kind outside the enumerators, since each case returns.
  return "?";
}

std::vector<std::string> TraceText(const std::vector<BusEvent>& events) {
  std::vector<std::string> texts;
  texts.reserve(events.size());
  for (const BusEvent& e : events) texts.push_back(e.Text());
  return texts;
}

}  // namespace pc
