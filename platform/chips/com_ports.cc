// Attaching the COM ports of the emulated PC to their wires (DOOR_COM1..8, with the
// optional DOOR_COMn_BASE / DOOR_COMn_IRQ) and loading the FOSSIL driver
// (DOOR_FOSSIL).
#include "platform/chips/com_ports.h"

#include <cctype>

#include "platform/boot.h"
#include "platform/bios/fossil_bios.h"
#include "platform/dos/process.h"
#include "platform/chips/uart8250.h"
#include "platform/wires/wire_open.h"

namespace pc {
namespace {

constexpr uint16_t kStandardBase[8] = {0x3F8, 0x2F8, 0x3E8, 0x2E8, 0x4220, 0x4228, 0x5220, 0x5228};
constexpr int kStandardIrq[8] = {4, 3, 4, 3, 3, 3, 3, 3};
constexpr unsigned kUartPorts = 8;  // registers at base+0..+7

// A hexadecimal number as a sysop writes it: "2E8", "2e8h", "0x2E8".
bool ParseHex(std::string text, unsigned max, unsigned* value) {
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) text.erase(0, 2);
  if (!text.empty() && (text.back() == 'h' || text.back() == 'H')) text.pop_back();
  if (text.empty() || text.size() > 8) return false;
  unsigned v = 0;
  for (char c : text) {
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
    v = v * 16 + static_cast<unsigned>(std::isdigit(static_cast<unsigned char>(c)) ? c - '0'
                                                                                   : std::toupper(c) - 'A' + 10);
  }
  if (v > max) return false;
  *value = v;
  return true;
}

bool Overlap(uint16_t a, uint16_t b) { return a < b + kUartPorts && b < a + kUartPorts; }

std::string Hex(unsigned v) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string s;
  do {
    s.insert(s.begin(), kDigits[v % 16]);
    v /= 16;
  } while (v != 0);
  return s + "h";
}

}  // namespace

uint16_t StandardComBase(int com) { return com >= 1 && com <= 8 ? kStandardBase[com - 1] : 0; }
int StandardComIrq(int com) { return com >= 1 && com <= 8 ? kStandardIrq[com - 1] : 0; }

Pic8259* InstallSerialHardware(Machine* machine, std::array<ComPort, 8> ports, bool fossil) {
  auto pic_device = std::make_unique<Pic8259>();
  Pic8259* pic = pic_device.get();
  machine->AddDevice(std::move(pic_device));
  machine->set_interrupt_source(pic);
  std::array<Wire*, 8> wires{};
  for (int i = 0; i < 8; ++i) {
    wires[i] = ports[i].wire.get();
    if (ports[i].base == 0) continue;
    machine->AddDevice(std::make_unique<Uart8250>(ports[i].base, ports[i].irq, std::move(ports[i].wire), pic));
  }
  if (fossil) LoadFossil(machine, wires);
  return pic;
}

bool AttachComPorts(Machine* machine, std::string* error) {
  std::string fossil = GetEnv("DOOR_FOSSIL");
  if (!fossil.empty() && fossil != "on" && fossil != "off") {
    *error = "DOOR_FOSSIL must be on or off, not \"" + fossil + "\"";
    return false;
  }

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
    unsigned value = 0;
    if (!base.empty()) {
      if (!ParseHex(base, 0xFFFF - (kUartPorts - 1), &value) || value == 0) {
        return fail("COM" + std::to_string(n) + ": " + name + "_BASE must be a hexadecimal port address, not \"" +
                    base + "\"");
      }
      port.base = static_cast<uint16_t>(value);
      wanted[n - 1] = true;
    }
    if (!irq.empty()) {
      if (!ParseHex(irq, 7, &value)) {
        return fail("COM" + std::to_string(n) + ": " + name + "_IRQ must be an IRQ line from 0 to 7, not \"" + irq +
                    "\"");
      }
      port.irq = static_cast<int>(value);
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

  InstallSerialHardware(machine, std::move(ports), fossil != "off");
  return true;
}

}  // namespace pc
