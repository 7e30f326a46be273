// The emulated PC as a whole: its clock, screen, keyboard, processor state, the
// chips on its I/O bus and the edges that attach it to the outside world. One
// machine is installed at a time; the door's platform calls act on it. Production
// boots one from the settings (platform/boot.h); tests build one with a virtual
// clock, an in-memory console and memory wires.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/cpu/bus_trace.h"
#include "platform/cpu/byte_room.h"
#include "platform/cpu/fast_ports.h"
#include "platform/cpu/console.h"
#include "platform/cpu/cpu.h"
#include "platform/cpu/keyboard_state.h"
#include "platform/cpu/video_state.h"
#include "platform/dos/clock.h"

struct pollfd;

namespace pc {

class Machine;

// A chip on the I/O bus (a UART, the interrupt controller).
class Device {
 public:
  virtual ~Device() = default;
  virtual bool Handles(uint16_t port) const = 0;
  virtual uint8_t In(uint16_t port) = 0;
  virtual void Out(uint16_t port, uint8_t value) = 0;
  // Moves bytes between the chip and its wire and updates its interrupt request;
  // called at every platform call that may deliver interrupts, and when idling,
  // while the chip is polled (see set_polled).
  virtual void Poll() {}
  // Descriptors the machine waits on while idle: readable input, and writable
  // output the chip is waiting to send.
  virtual void WaitFds(std::vector<int>* read_fds, std::vector<int>* write_fds) {}
  // The longest the machine may sleep, in milliseconds, so that the chip sees a
  // change on its wire that wakes no descriptor (a serial line's modem lines);
  // -1: no limit.
  virtual int WaitLimitMs() const { return -1; }
  // The machine is about to wait (or to shut down): hands what the chip's wire
  // still holds back to the line.
  virtual void Idle() {}
  // Ends the chip's connection cleanly at the end of the program.
  virtual void Shutdown() {}

  // Whether the machine calls Poll. A chip with nothing to do until the program
  // touches it (a UART not opened, the interrupt controller) leaves the machine's
  // passes, so that a platform call costs only the chips in use.
  bool polled() const { return polled_; }

 protected:
  void set_polled(bool on);
  // Counts the looks the machine takes at the world (each platform call, each
  // poll pass): what a chip read from its wire during one of them still holds
  // until the next. 0: not on a bus, nothing holds.
  uint64_t look() const;
  // A chip with nothing to do for a while: the machine's next `polls` passes leave
  // it out (they still count as looks). Wake ends the rest at once (the program
  // touched the chip in a way its polls must see).
  void Rest(uint32_t polls);
  void Wake();
  // The chip the program has opened serves the eight ports from `base` on
  // directly (the last chip opened; see Machine::IsDirect), as `ports` says. The
  // chip keeps it current; it must outlive the chip's use of the ports
  // (LeaveDirect).
  void ServeDirect(uint16_t base, const DirectPorts* ports);
  void LeaveDirect();
  // The chip dropped DTR on a wire without modem lines (Machine::LineHungUpWithoutModem).
  void LineHungUpWithoutModem();

 private:
  friend class Machine;
  Machine* machine_ = nullptr;
  bool polled_ = true;
  uint64_t rest_until_ = 0;  // the last of the machine's passes that leaves it out
};

// The interrupt controller's side of interrupt delivery.
class InterruptSource {
 public:
  virtual ~InterruptSource() = default;
  // The vector of the highest-priority request that may be served now (it is
  // then in service until its end of interrupt), or -1.
  virtual int Acknowledge() = 0;
  // False while no unmasked request line is up: the machine then does not ask.
  bool requesting() const { return requesting_; }
  // The flag itself, which the machine tests at every look and STI.
  const bool* requesting_flag() const { return &requesting_; }

 protected:
  bool requesting_ = true;
};

class Machine {
 public:
  Machine(std::unique_ptr<Clock> clock, std::unique_ptr<Console> console);
  ~Machine();  // shuts devices down and restores the console
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  Clock& clock() { return *clock_; }
  Console& console() { return *console_; }
  VideoState& video() { return video_; }
  KeyboardState& keyboard() { return keyboard_; }

  // The processor's interrupt flag and vector table.
  bool interrupts_enabled() const { return interrupts_enabled_; }
  void set_interrupts_enabled(bool on) { interrupts_enabled_ = on; }
  InterruptHandler& vector(uint8_t n) { return vectors_[n]; }

  // The bus trace (bus_trace.h): off until a test starts it, and then each port
  // access, CLI, STI, interrupt taken and vector written is recorded in order.
  // While it is off each of those costs one test of tracing_.
  // Starts recording afresh; `on_event`, when given, is shown each event as it is
  // recorded (a test that looks at the program's own state at that moment).
  void StartTrace(std::function<void(const BusEvent&)> on_event = {});
  // Stops recording and hands over what was recorded.
  std::vector<BusEvent> TakeTrace();
  bool tracing() const { return tracing_; }
  // Records one event. REQUIRES: tracing().
  [[gnu::noinline]] void Record(BusEvent::Kind kind, uint16_t port = 0, uint8_t value = 0);

  // The I/O bus. The machine owns its devices.
  Device* AddDevice(std::unique_ptr<Device> device);
  Device* FindDevice(uint16_t port) {
    const PortEntry& e = port_cache_[port % kPortCache];
    return e.port == port ? e.device : LookUpDevice(port);
  }
  // The open chip's ports (Device::ServeDirect): no lookup, and a status read
  // its chip keeps ready costs no call.
  bool IsDirect(uint16_t port) const { return static_cast<uint32_t>(port) - fast_.base < 8; }
  // REQUIRES: IsDirect(port).
  Device* direct_device() const { return direct_device_; }
  unsigned DirectRegister(uint16_t port) const { return port - fast_.base; }
  int16_t DirectReady(uint16_t port) const { return fast_.direct->ready[port - fast_.base]; }
  const DirectPorts& direct_ports() const { return *fast_.direct; }
  // A device changed whether it is polled.
  void PolledChanged() {
    Settle();
    polled_dirty_ = true;
    quiet_until_ = 0;
  }
  const std::vector<std::unique_ptr<Device>>& devices() const { return devices_; }
  void set_interrupt_source(InterruptSource* source) {
    Settle();
    interrupt_source_ = source;
    requesting_ = source ? source->requesting_flag() : &kNoRequest;
  }

  // The FOSSIL driver on interrupt 14h, when one is loaded.
  // Both forms are served through one function pointer, so that a call costs one
  // test and one indirect call.
  void set_fossil(std::function<void(Registers*)> service) {
    fossil_ = std::move(service);
    fossil_fn_ = nullptr;
    if (fossil_) {
      fossil_fn_ = [](void* held, Registers* regs) { (*static_cast<std::function<void(Registers*)>*>(held))(regs); };
      fossil_ctx_ = &fossil_;
    }
  }
  // The same for a resident driver object: `service(context, regs)` on every call,
  // without the cost of a std::function on the per-character path.
  using FossilService = void (*)(void* context, Registers* regs);
  void set_fossil(FossilService service, void* context) {
    fossil_fn_ = service;
    fossil_ctx_ = context;
    fossil_ = nullptr;
  }
  bool has_fossil() const { return fossil_fn_ != nullptr; }
  // Raises the FOSSIL interrupt. REQUIRES: has_fossil().
  void CallFossil(Registers* regs) { fossil_fn_(fossil_ctx_, regs); }

  // Polls the devices and runs the handlers of pending hardware interrupts while
  // interrupts are enabled: one look at the world.
  void DeliverInterrupts() {
    if (!QuickLook()) [[unlikely]] FinishLook();
  }
  // DeliverInterrupts in two steps, for the port accesses: QuickLook counts the
  // look and its pass and tells whether that was all there is to do (every polled
  // chip resting, no request to serve; or a look nested in a poll); if not,
  // FinishLook polls and delivers.
  bool QuickLook() {
    Settle();
    ++look_;
    if (delivering_) [[unlikely]] return true;
    if (++passes_ > quiet_until_) [[unlikely]] return false;
    return !(*requesting_ && interrupts_enabled_);
  }
  [[gnu::noinline]] void FinishLook();
  // The device answering `port` when the machine knows it at once, else null.
  Device* CachedDevice(uint16_t port) const {
    const PortEntry& e = port_cache_[port % kPortCache];
    return e.port == port ? e.device : nullptr;
  }
  // Runs the handlers of the requests pending now, without polling.
  void ServePending() {
    if (*requesting_ && interrupts_enabled_) [[unlikely]] Deliver(false);
  }
  // Starts a look at the world without polling (a port write, before its
  // delivery; a FOSSIL call).
  void NewLook() { ++look_; }
  uint64_t look() const { return look_ + (fast_.budget - fast_.left) + fast_.writes; }

  // The fast way's countdown (fast_ports.h): each access that took it counts one
  // down instead of counting its look and pass; Settle adds them to the counts.
  // Every access that takes the long way (the looks, the polls, the deliveries,
  // the trace) sets the countdown afresh at its end (Refill); whatever changes
  // what the countdown stands for (a trace started, a chip woken or at rest, the
  // polled list, the direct ports, the interrupt source) settles it to 0 first.
  void Settle() {
    const uint32_t used = fast_.budget - fast_.left;
    look_ += used + fast_.writes;
    passes_ += used;
    fast_.budget = fast_.left = fast_.writes = 0;
  }
  void Refill() {
    Settle();
    if (tracing_ || delivering_ || *requesting_ || fast_.direct == nullptr || polled_dirty_ ||
        passes_ >= quiet_until_)
      return;
    fast_.left = fast_.budget = static_cast<uint32_t>(std::min<uint64_t>(quiet_until_ - passes_, kMaxFast));
  }
  FastPorts* fast_ports() { return &fast_; }
  static constexpr uint32_t kMaxFast = 1u << 30;
  // One pass of a waiting loop: shows the screen, takes typed keys, delivers
  // interrupts and sleeps until input arrives or a few milliseconds pass.
  void Idle() { Idle(kIdleSliceMs); }
  // The same, sleeping until input arrives (a byte on a wire, a key), the
  // console's own next moment (Console::WakeAtMs), a chip's wait limit
  // (Device::WaitLimitMs: modem lines that wake nothing) or `max_ms` pass,
  // whichever comes first. A virtual clock moves on to that moment at once.
  void Idle(int max_ms);
  static constexpr int kIdleSliceMs = 10;
  // One pass of a wait for the line (a send held by a full line or an XOFF): the
  // same, sleeping up to `max_ms` but at most kLineWaitMs, since everything such a
  // wait is for wakes it (the line's descriptors, a key, a chip's wait limit). On a
  // virtual clock, whose callers act between passes and wake no descriptor, a
  // slice as Idle().
  void IdleOnLine(int max_ms) { Idle(virtual_clock_ ? kIdleSliceMs : std::clamp(max_ms, 0, kLineWaitMs)); }
  static constexpr int kLineWaitMs = 1000;
  // A line without modem lines (a socket, a pipe, standard input and output)
  // was hung up: from now on the pauses the program makes for a modem
  // (LineSpanMs) have no modem to wait for, and take no time.
  void LineHungUpWithoutModem() { modem_pauses_ = false; }
  bool modem_pauses() const { return modem_pauses_; }
  // Draws the screen now (at the end of the program, before notices).
  void Present();
  // Ends the program's use of the outside world: devices shut down, console restored.
  // Idempotent.
  void Shutdown();

 private:
  friend class Device;
  [[gnu::noinline]] void Deliver(bool poll);
  // One poll pass of the chips not resting, already counted in passes_ (while
  // delivering_ is set).
  [[gnu::noinline]] void PollPass();
  void PollDevices();
  void ListPolled();
  Device* LookUpDevice(uint16_t port);
  void WaitForInput(int max_ms);

  // Recently used ports and the device answering each (null: none), so that a
  // port access does not ask every device.
  struct PortEntry {
    uint32_t port = ~0u;
    Device* device = nullptr;
  };
  static constexpr size_t kPortCache = 64;

  std::unique_ptr<Clock> clock_;
  std::unique_ptr<Console> console_;
  VideoState video_;
  KeyboardState keyboard_;
  bool interrupts_enabled_ = true;
  bool delivering_ = false;
  bool tracing_ = false;
  std::vector<BusEvent> trace_;
  std::function<void(const BusEvent&)> on_trace_event_;
  std::array<InterruptHandler, 256> vectors_{};
  std::vector<std::unique_ptr<Device>> devices_;
  std::array<PortEntry, kPortCache> port_cache_{};
  // The direct ports and the fast way's countdown.
  FastPorts fast_;
  Device* direct_device_ = nullptr;
  std::vector<Device*> polled_;  // the devices with polled() set, in bus order
  bool polled_dirty_ = false;
  uint64_t look_ = 1;
  // Poll passes so far, and the last pass up to which every polled chip rests
  // (never later than the end of any polled chip's rest).
  uint64_t passes_ = 0;
  uint64_t quiet_until_ = 0;
  bool virtual_clock_ = false;
  bool modem_pauses_ = true;
  // The idle wait's descriptor lists, kept between passes.
  std::vector<int> read_fds_, write_fds_;
  std::vector<::pollfd> wait_fds_;  // complete in machine.cc
  InterruptSource* interrupt_source_ = nullptr;
  // The source's request flag (a false one while there is none): one load and
  // one test at every look and STI.
  static constexpr bool kNoRequest = false;
  const bool* requesting_ = &kNoRequest;
  std::function<void(Registers*)> fossil_;
  FossilService fossil_fn_ = nullptr;
  void* fossil_ctx_ = nullptr;
  uint64_t presented_version_ = ~0ull;
  uint64_t last_present_ms_ = 0;
  bool shut_down_ = false;
};

inline void Device::set_polled(bool on) {
  if (polled_ == on) return;
  polled_ = on;
  if (machine_) machine_->PolledChanged();
}

inline void Device::Rest(uint32_t polls) {
  if (!machine_) return;
  machine_->Settle();
  rest_until_ = machine_->passes_ + polls;
  machine_->quiet_until_ = std::min(machine_->quiet_until_, rest_until_);
}

inline void Device::Wake() {
  rest_until_ = 0;
  if (!machine_) return;
  machine_->Settle();
  machine_->quiet_until_ = 0;
}

inline void Device::ServeDirect(uint16_t base, const DirectPorts* ports) {
  if (!machine_) return;
  machine_->Settle();
  machine_->fast_.base = base;
  machine_->direct_device_ = this;
  machine_->fast_.direct = ports;
}

inline void Device::LeaveDirect() {
  if (!machine_ || machine_->direct_device_ != this) return;
  machine_->Settle();
  machine_->fast_.base = FastPorts::kNoDirectBase;
  machine_->direct_device_ = nullptr;
  machine_->fast_.direct = nullptr;
}

inline void Device::LineHungUpWithoutModem() {
  if (machine_) machine_->LineHungUpWithoutModem();
}

// 0 for a device not on a bus yet: no look lasts.
inline uint64_t Device::look() const { return machine_ ? machine_->look() : 0; }

// The installed machine. REQUIRES: one is installed.
Machine& Pc();
// Installs `m` (not owned) as the machine the platform calls act on; null removes it.
void InstallMachine(Machine* m);

// Platform calls on the installed machine.
DateTime GetDateTime();
void Delay(int ms);
// The span of the PC's clock that lasts `ms` of the host's real time. Waits that
// are about the line itself (the rest of a caller's escape sequence, a modem's
// hang-up and guard times) keep their real length however fast DOOR_CLOCK_RATE
// runs the clock; the door's own time-outs (idle minutes, time left) do not.
// After a hang-up on a line without modem lines (Machine::LineHungUpWithoutModem)
// there is no modem and no caller to wait for: 0.
int LineSpanMs(int ms);
// One pass of a waiting loop; see Machine::Idle.
void Idle();
// One pass of a waiting loop that has nothing to do for up to `max_ms`: it sleeps
// until input arrives or that time passes (see Machine::Idle(int)).
void IdleFor(int max_ms);
// A line for the sysop alone, also written to standard error by the `none` console.
void SysopNotice(const std::string& cp437_line);

// The video BIOS (interrupt 10h), served by the platform.
void VideoBios(Registers* regs);

}  // namespace pc
