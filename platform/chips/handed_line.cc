// The plugs of the COM ports for lines handed over at the door's start (see
// handed_line.h); the checks of a descriptor are in platform/handed_line.cc.
#include "platform/chips/handed_line.h"

#include <array>

#include "platform/wires/wires.h"

namespace pc {
namespace {

// What the door handed to one port; shared by the plug (owned by the machine's
// UART) and the table below, which forgets it when the machine goes.
struct Slot {
  std::unique_ptr<Wire> line;
  bool opened = false;  // the driver has opened the port: too late to hand a line
  std::function<void()> handed;
};

std::array<std::weak_ptr<Slot>, 8> g_slots;
// A line was handed to the port of the newest plug (kept after the plug opened
// and let its slot go).
std::array<bool, 8> g_given{};

std::shared_ptr<Slot> SlotOf(int com) {
  return com >= 1 && com <= 8 ? g_slots[static_cast<size_t>(com - 1)].lock() : nullptr;
}

}  // namespace

PlugState HandedLinePlugState(int com) {
  std::shared_ptr<Slot> slot = SlotOf(com);
  if (!slot) return PlugState::kNone;
  return slot->opened || slot->line ? PlugState::kTaken : PlugState::kFree;
}

void PutHandedLine(int com, std::unique_ptr<Wire> line) {
  if (std::shared_ptr<Slot> slot = SlotOf(com)) {
    slot->line = std::move(line);
    g_given[static_cast<size_t>(com - 1)] = true;
  }
}

bool LineWasHanded(int com) { return com >= 1 && com <= 8 && g_given[static_cast<size_t>(com - 1)]; }

std::unique_ptr<Wire> OpenHandedLinePlug(int com, std::function<std::unique_ptr<Wire>()> unhanded,
                                         std::function<void()> handed) {
  auto slot = std::make_shared<Slot>();
  slot->handed = std::move(handed);
  g_slots[static_cast<size_t>(com - 1)] = slot;
  g_given[static_cast<size_t>(com - 1)] = false;
  return OpenLateWire([slot, unhanded = std::move(unhanded)]() -> std::unique_ptr<Wire> {
    slot->opened = true;
    if (!slot->line) return unhanded();
    if (slot->handed) slot->handed();
    return std::move(slot->line);
  });
}

}  // namespace pc
