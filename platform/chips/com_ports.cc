// Attaching the COM ports of the emulated PC to their wires (DOOR_COM1..8, with the
// optional DOOR_COMn_BASE / DOOR_COMn_IRQ) and loading the FOSSIL driver
// (DOOR_FOSSIL).
//
// A remote node whose driver opens a port the caller is not on would print its
// whole report into nothing, and the BBS would take its exit code 0 for a call
// served. So the PC built from the settings watches for the three ways that
// happens and tells the sysop once, in one line naming the port, the address and
// the setting to use: a port without a wire is opened (its line programmed or a
// byte sent) or a UART is programmed at an address where none answers (a base
// override), and the run ends there with exit code 1; an IRQ line that no UART
// drives is unmasked (an IRQ override: the output still goes out, the caller's
// keys would not come in), and the run goes on.
#include "platform/chips/com_ports.h"

#include <cctype>
#include <vector>

#include "platform/notices/platform_notice.h"
#include "platform/chips/fossil_bios.h"
#include "platform/dos/process.h"
#include "platform/chips/handed_line.h"
#include "platform/settings/settings_check.h"
#include "platform/chips/uart8250.h"
#include "platform/wires/wire_open.h"
#include "platform/wires/wires.h"

namespace pc {
namespace {

constexpr uint16_t kStandardBase[8] = {0x3F8, 0x2F8, 0x3E8, 0x2E8, 0x4220, 0x4228, 0x5220, 0x5228};
constexpr int kStandardIrq[8] = {4, 3, 4, 3, 3, 3, 3, 3};
constexpr unsigned kUartPorts = 8;  // registers at base+0..+7

bool Overlap(uint16_t a, uint16_t b) { return a < b + kUartPorts && b < a + kUartPorts; }

std::string HexDigits(unsigned v) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string s;
  do {
    s.insert(s.begin(), kDigits[v % 16]);
    v /= 16;
  } while (v != 0);
  return s;
}

std::string Hex(unsigned v) { return HexDigits(v) + "h"; }

// What the serial hardware learns about a port the caller is not on, and the one
// line that tells the sysop the setting to use. The facts come in the order the
// UART driver opens a port (line programmed, IRQ unmasked, first byte sent), so
// the line is told once it can be whole: at the first byte sent to a port without
// a wire, at the unmasking for a UART programmed where none answers, at once for
// an IRQ line alone, and at the end of the program for what is still untold.
struct WiringPlan {
  struct Port {
    uint16_t base = 0;
    int irq = 0;
    bool wired = false;
  };
  std::array<Port, 8> ports{};
  int opened_com = 0;       // a port without a wire that a driver opened (1..8)
  unsigned empty_base = 0;  // a UART programmed where none answers (0: none)
  int stray_irq = -1;       // an IRQ line unmasked that no UART drives
  bool told = false;

  // The one port with a wire (1..8), or 0 when there is none or more than one.
  int OnlyWired() const {
    int found = 0;
    for (int i = 0; i < 8; ++i) {
      if (!ports[i].wired) continue;
      if (found) return 0;
      found = i + 1;
    }
    return found;
  }
  bool AnyUartOn(int irq) const {
    for (const Port& p : ports)
      if (p.base != 0 && p.irq == irq) return true;
    return false;
  }
  bool Pending() const { return !told && (opened_com || empty_base || stray_irq >= 0); }

  // A port without a wire, or a UART where none answers: the caller gets
  // nothing, and the run ends at this line. An IRQ line alone loses the caller's
  // keys but not the output: the run goes on, its line told aside when it comes
  // in the middle of the door's output (`aside`, PlatformNoticeAside).
  void Tell(bool aside = false) {
    if (!Pending()) return;
    told = true;
    if (opened_com || empty_base) {
      SettingCannotWork("\xFE " + Line(), aside);
    } else if (aside) {
      PlatformNoticeAside("\xFE " + Line());
    } else {
      PlatformNotice("\xFE " + Line());
    }
  }

 private:
  std::string Line() const {
    const int only = OnlyWired();
    const std::string o = std::to_string(only);
    const std::string irq = stray_irq >= 0 ? std::to_string(stray_irq) : "";
    if (empty_base) {
      const std::string b = HexDigits(empty_base);
      std::string text = "no COM port at " + Hex(empty_base) + ": set ";
      if (only) {
        text += "DOOR_COM" + o + "_BASE=" + b + (irq.empty() ? "" : " DOOR_COM" + o + "_IRQ=" + irq) + " to put COM" +
                o + "'s wire there";
      } else {
        text += "DOOR_COMn_BASE=" + b + (irq.empty() ? "" : " DOOR_COMn_IRQ=" + irq) +
                " and DOOR_COMn for the node's port n";
      }
      return text;
    }
    if (opened_com) {
      Port me = ports[opened_com - 1];
      if (me.base == 0) me.base = StandardComBase(opened_com);  // its address taken by another port
      const std::string n = std::to_string(opened_com);
      std::string text = "COM" + n + " at " + Hex(me.base) + " has no wire: set DOOR_COM" + n;
      if (stray_irq >= 0 && stray_irq != me.irq) text += " and DOOR_COM" + n + "_IRQ=" + irq;
      if (only) {
        text += ", or put COM" + o + "'s wire here with DOOR_COM" + o + "_BASE=" + HexDigits(me.base) +
                " DOOR_COM" + o + "_IRQ=" + (irq.empty() ? std::to_string(me.irq) : irq);
      } else {
        text += " to the caller's line";
      }
      return text;
    }
    std::string text = "IRQ " + irq + " has no COM port: set ";
    if (only) {
      text += "DOOR_COM" + o + "_IRQ=" + irq + " to put COM" + o + " (" + Hex(ports[only - 1].base) + ") on it";
    } else {
      text += "DOOR_COMn_IRQ=" + irq + " for the node's port n";
    }
    return text;
  }
};

// A port with nothing attached: no carrier, every byte goes nowhere. A driver
// that programs its line has opened it; the first byte sent tells the sysop.
class NoWire : public Wire {
 public:
  NoWire(int com, std::shared_ptr<WiringPlan> plan) : com_(com), plan_(std::move(plan)) {}
  size_t Receive(uint8_t*, size_t) override { return 0; }
  size_t Send(const uint8_t*, size_t size) override {
    Opened();
    plan_->Tell(true);
    return size;
  }
  bool Carrier() override { return false; }
  bool ClearToSend() override { return true; }
  void SetLine(uint32_t, int, char, int) override { Opened(); }

 private:
  void Opened() {
    if (!plan_->opened_com) plan_->opened_com = com_;
  }

  int com_;
  std::shared_ptr<WiringPlan> plan_;
};

// The rest of the I/O bus: answers every port no chip claims as an empty bus does
// (reads FFh), and notes a driver that programs a UART there. As the last device
// on the bus it is also the last to shut down: what is still untold is told then.
class EmptyBus : public Device {
 public:
  explicit EmptyBus(std::shared_ptr<WiringPlan> plan) : plan_(std::move(plan)) { set_polled(false); }
  bool Handles(uint16_t) const override { return true; }
  uint8_t In(uint16_t) override { return 0xFF; }
  void Out(uint16_t port, uint8_t) override {
    if (!plan_->empty_base) plan_->empty_base = port & ~7u;  // UART bases sit on multiples of 8
  }
  void Shutdown() override { plan_->Tell(); }

 private:
  std::shared_ptr<WiringPlan> plan_;
};

// In front of the 8259's mask register: a driver that unmasks an IRQ line no UART
// drives waits for interrupts that never come (the caller's keys are lost).
class MaskWatch : public Device {
 public:
  explicit MaskWatch(std::shared_ptr<WiringPlan> plan) : plan_(std::move(plan)) { set_polled(false); }
  void set_pic(Pic8259* pic) { pic_ = pic; }
  bool Handles(uint16_t port) const override { return port == kMaskPort && pic_; }
  uint8_t In(uint16_t port) override { return pic_->In(port); }
  void Out(uint16_t port, uint8_t value) override {
    const uint8_t before = pic_->In(port);
    pic_->Out(port, value);
    const uint8_t unmasked = static_cast<uint8_t>(before & ~value);
    for (int irq = 0; irq < 8; ++irq) {
      if ((unmasked & (1u << irq)) && !plan_->AnyUartOn(irq) && plan_->stray_irq < 0) plan_->stray_irq = irq;
    }
    // A port without a wire waits for its first byte; the rest is whole now.
    if (!plan_->opened_com && (plan_->stray_irq >= 0 || plan_->empty_base)) plan_->Tell();
  }

 private:
  static constexpr uint16_t kMaskPort = 0x21;
  std::shared_ptr<WiringPlan> plan_;
  Pic8259* pic_ = nullptr;
};

// The wires of ports whose UART address another port took: no chip answers for
// them, but the FOSSIL driver and the late opening still hold their pointers, so
// they live as long as the machine and are closed with it.
class UnplacedWires : public Device {
 public:
  // Nothing of it runs at a poll: it is left out of the machine's passes, which
  // would otherwise never rest.
  UnplacedWires() { set_polled(false); }
  bool Handles(uint16_t) const override { return false; }
  uint8_t In(uint16_t) override { return 0xFF; }
  void Out(uint16_t, uint8_t) override {}
  void Shutdown() override {
    for (auto& w : wires) w->Close();
  }
  std::vector<std::unique_ptr<Wire>> wires;
};

}  // namespace

uint16_t StandardComBase(int com) { return com >= 1 && com <= 8 ? kStandardBase[com - 1] : 0; }
int StandardComIrq(int com) { return com >= 1 && com <= 8 ? kStandardIrq[com - 1] : 0; }

Pic8259* InstallSerialHardware(Machine* machine, std::array<ComPort, 8> ports, bool fossil) {
  auto pic_device = std::make_unique<Pic8259>();
  Pic8259* pic = pic_device.get();
  machine->AddDevice(std::move(pic_device));
  machine->set_interrupt_source(pic);
  std::array<Wire*, 8> wires{};
  auto unplaced = std::make_unique<UnplacedWires>();
  for (int i = 0; i < 8; ++i) {
    wires[i] = ports[i].wire.get();
    if (ports[i].base == 0) {
      if (ports[i].wire) unplaced->wires.push_back(std::move(ports[i].wire));
      continue;
    }
    machine->AddDevice(std::make_unique<Uart8250>(ports[i].base, ports[i].irq, std::move(ports[i].wire), pic));
  }
  machine->AddDevice(std::move(unplaced));
  if (fossil) LoadFossil(machine, wires);
  return pic;
}

bool AttachComPorts(Machine* machine, std::string* error) {
  std::string fossil = GetEnv("DOOR_FOSSIL");
  *error = CheckFossilSetting(fossil);
  if (!error->empty()) return false;

  std::array<ComPort, 8> ports;
  std::array<bool, 8> wanted{};  // attached or placed by the sysop
  // A bad setting leaves no wire open (a terminal set raw is restored at once).
  auto fail = [&](const std::string& message) {
    for (ComPort& p : ports)
      if (p.wire) p.wire->Close();
    *error = message;
    return false;
  };
  for (int n = 1; n <= 8; ++n) {
    ComPort& port = ports[n - 1];
    std::string name = "DOOR_COM" + std::to_string(n);
    port.base = StandardComBase(n);
    port.irq = StandardComIrq(n);
    std::string base = GetEnv(name + "_BASE"), irq = GetEnv(name + "_IRQ");
    if (!base.empty()) {
      if (std::string message = CheckPortBaseSetting(n, base, &port.base); !message.empty()) return fail(message);
      wanted[n - 1] = true;
    }
    if (!irq.empty()) {
      if (std::string message = CheckPortIrqSetting(n, irq, &port.irq); !message.empty()) return fail(message);
      wanted[n - 1] = true;
    }
    std::string setting = GetEnv(name);
    if (!setting.empty()) {
      std::string message;
      port.wire = OpenWire(setting, &message);
      if (!port.wire) return fail("COM" + std::to_string(n) + ": " + message);
      wanted[n - 1] = true;
    }
  }

  // A port the sysop moved onto another port's addresses takes them over; two
  // ports the sysop both wants at the same addresses are a mistake.
  for (int i = 0; i < 8; ++i) {
    for (int j = i + 1; j < 8; ++j) {
      if (ports[i].base == 0 || ports[j].base == 0 || !Overlap(ports[i].base, ports[j].base)) continue;
      if (wanted[i] && wanted[j]) {
        return fail("COM" + std::to_string(j + 1) + ": base " + Hex(ports[j].base) + " is also COM" +
                    std::to_string(i + 1) + "'s");
      }
      ports[wanted[i] ? j : i].base = 0;
    }
  }

  // The watches of a port the caller is not on (see the top of this file); the
  // mask watch must come before the 8259 on the bus, the empty bus after every chip.
  auto plan = std::make_shared<WiringPlan>();
  std::array<Wire*, 8> wires{};
  // A port without a wire waits for the line the door may hand over at its start
  // (another BBS's drop file: handed_line.h).
  for (int i = 0; i < 8; ++i) {
    plan->ports[i] = {ports[i].base, ports[i].irq, ports[i].wire != nullptr};
    if (!ports[i].wire) {
      ports[i].wire = OpenHandedLinePlug(
          i + 1, [i, plan]() -> std::unique_ptr<Wire> { return std::make_unique<NoWire>(i + 1, plan); },
          [i, plan] { plan->ports[i].wired = true; });
    }
    if (!ports[i].wire) ports[i].wire = std::make_unique<NoWire>(i + 1, plan);
    wires[i] = ports[i].wire.get();
  }
  auto* mask_watch = static_cast<MaskWatch*>(machine->AddDevice(std::make_unique<MaskWatch>(plan)));
  Pic8259* pic = InstallSerialHardware(machine, std::move(ports), fossil != "off");
  mask_watch->set_pic(pic);
  machine->AddDevice(std::make_unique<EmptyBus>(plan));
  // A wire opened only when the door opens its port (listen:) may open from now on.
  for (Wire* w : wires) ArmLateWire(w);
  return true;
}

}  // namespace pc
