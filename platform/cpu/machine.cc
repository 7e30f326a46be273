#include "platform/cpu/machine.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <limits>

#include "platform/dos/dos.h"
#include "platform/host/terminal_guard.h"

namespace pc {
namespace {

Machine* g_machine = nullptr;
// The countdown while no machine is installed: always 0, so every access takes
// the long way.
FastPorts g_no_fast_ports;
// A waiting door sleeps until input arrives, a wire takes bytes again, or this
// much time passes.
constexpr uint64_t kPresentEveryMs = 20;

}  // namespace

namespace internal {
FastPorts* g_fast_ports = &g_no_fast_ports;
}  // namespace internal

Machine::Machine(std::unique_ptr<Clock> clock, std::unique_ptr<Console> console)
    : clock_(std::move(clock)), console_(std::move(console)) {
  fast_.interrupts_enabled = &interrupts_enabled_;
  virtual_clock_ = dynamic_cast<VirtualClock*>(clock_.get()) != nullptr;
}

Machine::~Machine() {
  Shutdown();
  if (g_machine == this) InstallMachine(nullptr);
}

Device* Machine::AddDevice(std::unique_ptr<Device> device) {
  device->machine_ = this;
  devices_.push_back(std::move(device));
  port_cache_.fill(PortEntry{});  // a new device may answer a port nothing answered
  PolledChanged();
  return devices_.back().get();
}

Device* Machine::LookUpDevice(uint16_t port) {
  PortEntry& e = port_cache_[port % kPortCache];
  Device* found = nullptr;
  for (auto& d : devices_) {
    if (d->Handles(port)) {
      found = d.get();
      break;
    }
  }
  e.port = port;
  e.device = found;
  return found;
}

void Machine::StartTrace(std::function<void(const BusEvent&)> on_event) {
  Settle();
  trace_.clear();
  on_trace_event_ = std::move(on_event);
  tracing_ = true;
}

std::vector<BusEvent> Machine::TakeTrace() {
  tracing_ = false;
  on_trace_event_ = nullptr;
  return std::move(trace_);
}

void Machine::Record(BusEvent::Kind kind, uint16_t port, uint8_t value) {
  BusEvent e;
  e.kind = kind;
  e.port = port;
  e.value = value;
  e.ms = clock_->Millis();
  trace_.push_back(e);
  if (on_trace_event_) on_trace_event_(e);
}

void Machine::ListPolled() {
  polled_dirty_ = false;
  polled_.clear();
  for (auto& d : devices_)
    if (d->polled()) polled_.push_back(d.get());
}

void Machine::FinishLook() {
  if (passes_ > quiet_until_) PollPass();
  ServePending();
}

void Machine::PollPass() {
  delivering_ = true;
  PollDevices();
  delivering_ = false;
}

void Machine::PollDevices() {
  if (polled_dirty_) ListPolled();
  // By index: a device may leave the list while it is polled.
  for (size_t i = 0; i < polled_.size(); ++i) {
    Device* d = polled_[i];
    if (passes_ > d->rest_until_) d->Poll();
  }
  // The passes the machine may skip: up to the end of the shortest rest. A chip
  // that wakes, or joins or leaves the list, sets it back to none.
  if (polled_dirty_) {
    quiet_until_ = 0;
    return;
  }
  uint64_t until = ~0ull;
  for (Device* d : polled_) until = std::min(until, d->rest_until_);
  quiet_until_ = until;
}

void Machine::Deliver(bool poll) {
  if (delivering_) return;
  Settle();
  delivering_ = true;
  if (poll && ++passes_ > quiet_until_) PollDevices();
  // Bounded, so that a device that keeps requesting cannot hold the program.
  for (int served = 0; served < 4096 && *requesting_ && interrupts_enabled_;
       ++served) {
    int vec = interrupt_source_->Acknowledge();
    if (vec < 0) break;
    InterruptHandler handler = vectors_[static_cast<uint8_t>(vec)];
    interrupts_enabled_ = false;  // the processor clears IF on entry
    delivering_ = false;          // a handler that enables interrupts may nest
    if (tracing_) [[unlikely]] Record(BusEvent::kInterrupt, 0, static_cast<uint8_t>(vec));
    if (handler) handler();
    if (tracing_) [[unlikely]] Record(BusEvent::kReturn);
    delivering_ = true;
    interrupts_enabled_ = true;  // IRET restores the flags
    ++look_;
    if (++passes_ > quiet_until_) PollDevices();
  }
  delivering_ = false;
}

void Machine::Present() {
  if (video_.version != presented_version_) {
    console_->Present(video_);
    presented_version_ = video_.version;
  }
  last_present_ms_ = clock_->Millis();
}

void Machine::Idle(int max_ms) {
  if (EndBySignalPending()) [[unlikely]] EndBySignalNow();
  if (clock_->Millis() - last_present_ms_ >= kPresentEveryMs || video_.version != presented_version_) {
    Present();
  }
  // A key that came before the wait ends it at once: nothing would wake the
  // wait for a key already taken from the console.
  const size_t keys_before = keyboard_.buffer.size();
  console_->PollKeys(&keyboard_);
  DeliverInterrupts();
  for (auto& d : devices_) d->Idle();
  WaitForInput(keyboard_.buffer.size() > keys_before ? 0 : max_ms);
  console_->PollKeys(&keyboard_);
  DeliverInterrupts();
}

// Sleeps until a device's descriptor or the keyboard is ready, the console's next
// moment, a chip's wait limit or max_ms.
void Machine::WaitForInput(int max_ms) {
  if (max_ms < 0) max_ms = 0;
  // The descriptors first: looking at its line for them, a chip may find the line
  // gone, and then it asks for no wait at all below.
  read_fds_.clear();
  write_fds_.clear();
  for (auto& d : devices_) d->WaitFds(&read_fds_, &write_fds_);
  const uint64_t now = clock_->Millis();
  const uint64_t wake = console_->WakeAtMs();
  if (wake <= now) max_ms = 0;
  else if (wake - now < static_cast<uint64_t>(max_ms)) max_ms = static_cast<int>(wake - now);
  // A chip whose wire's changes wake no descriptor ends the sleep in time to look.
  for (auto& d : devices_) {
    int limit = d->WaitLimitMs();
    if (limit >= 0 && limit < max_ms) max_ms = limit;
  }
  if (virtual_clock_) {
    clock_->Sleep(max_ms);
    return;
  }
  if (console_->InputFd() >= 0) read_fds_.push_back(console_->InputFd());
  const int wake_fd = SignalWakeFd();  // a signal that came before the wait
  if (wake_fd >= 0) read_fds_.push_back(wake_fd);
  wait_fds_.clear();
  for (int fd : read_fds_) wait_fds_.push_back(pollfd{fd, POLLIN, 0});
  for (int fd : write_fds_) wait_fds_.push_back(pollfd{fd, POLLOUT, 0});
  // With nothing to watch too (a local node under a console without keys), the
  // wait is a poll all the same: a signal that ends the program wakes it at once,
  // where a sleep would go on to its end.
  // A sped-up clock's milliseconds are shorter than the host's.
  const int rate = clock_->rate();
  int r = poll(wait_fds_.data(), wait_fds_.size(), rate > 1 ? (max_ms + rate - 1) / rate : max_ms);
  if (r < 0 && errno != EINTR) clock_->Sleep(std::min(max_ms, kIdleSliceMs));
  if (wake_fd >= 0) DrainSignalWake();
}

void Machine::Shutdown() {
  if (shut_down_) return;
  shut_down_ = true;
  for (auto& d : devices_) d->Idle();
  for (auto& d : devices_) d->Shutdown();
  if (console_) {
    console_->Present(video_);
    console_->Restore();
  }
}

Machine& Pc() { return *g_machine; }
void InstallMachine(Machine* m) {
  if (g_machine) g_machine->Settle();
  g_machine = m;
  internal::g_fast_ports = m ? m->fast_ports() : &g_no_fast_ports;
  // The DOS layer's waits (a lock tried again) pass in the machine's idle, on its clock.
  DosWaiter waiter;
  if (m) {
    waiter.millis = [] { return Pc().clock().Millis(); };
    waiter.idle = [](int max_ms) { Pc().Idle(max_ms); };
  }
  SetDosWaiter(waiter);
}

DateTime GetDateTime() { return Pc().clock().Now(); }

void Delay(int ms) {
  // After the BBS's hang-up signal the door only ends; a modem's pause is kept.
  if (PausesAreForNobody()) [[unlikely]] return;
  Machine& m = Pc();
  uint64_t end = m.clock().Millis() + static_cast<uint64_t>(ms > 0 ? ms : 0);
  while (m.clock().Millis() < end) m.Idle();
}

int LineSpanMs(int ms) {
  Machine& m = Pc();
  if (!m.modem_pauses()) return 0;
  const int64_t span = int64_t{ms > 0 ? ms : 0} * m.clock().rate();
  return static_cast<int>(std::min<int64_t>(span, std::numeric_limits<int>::max()));
}

void Idle() { Pc().Idle(); }
void IdleFor(int max_ms) { Pc().Idle(max_ms); }

void SysopNotice(const std::string& cp437_line) { Pc().console().Notice(cp437_line); }

// Processor services.

void Intr(uint8_t n, Registers* regs) {
  Machine& m = Pc();
  // The FOSSIL first: the door calls it for every character it sends.
  if (n == 0x14) {
    m.NewLook();
    if (m.has_fossil()) m.CallFossil(regs);
    // No driver loaded: the registers come back as they went in.
    return;
  }
  if (n == 0x10) {
    VideoBios(regs);
    return;
  }
  InterruptHandler h = m.vector(n);
  if (h) h();
}

InterruptHandler GetIntVec(uint8_t n) { return Pc().vector(n); }
void SetIntVec(uint8_t n, InterruptHandler handler) {
  Machine& m = Pc();
  m.vector(n) = handler;
  if (m.tracing()) [[unlikely]] m.Record(BusEvent::kSetVector, 0, n);
}

void DisableInterruptsLong() {
  Machine& m = Pc();
  m.set_interrupts_enabled(false);
  if (m.tracing()) [[unlikely]] m.Record(BusEvent::kCli);
}
// STI serves the requests the chips hold up now; the chips look at their wires
// again at the next port access or idle pass.
void EnableInterruptsLong() {
  Machine& m = Pc();
  m.set_interrupts_enabled(true);
  if (m.tracing()) [[unlikely]] m.Record(BusEvent::kSti);
  m.ServePending();
}
bool InterruptsEnabled() { return Pc().interrupts_enabled(); }

// A port access delivers once: a read after taking in what the wires brought (so
// that it sees it), a write before delivering what it caused.
namespace {

// A read of the open chip's port: the byte it keeps ready, else its own call.
inline uint8_t InDirect(Machine& m, uint16_t port) {
  const int16_t ready = m.DirectReady(port);
  if (ready >= 0) [[likely]] return static_cast<uint8_t>(ready);
  return m.direct_device()->In(port);
}

[[gnu::noinline]] uint8_t InPortFound(uint16_t port) {
  Machine& m = Pc();
  if (m.IsDirect(port)) return InDirect(m, port);
  Device* d = m.FindDevice(port);
  return d ? d->In(port) : 0xFF;
}

[[gnu::noinline]] uint8_t InPortAfterLook(uint16_t port) {
  Pc().FinishLook();
  return InPortFound(port);
}

// The usual read (nothing to poll or deliver, a port the machine knows) is a few
// loads and the chip's own call; the rest is out of line.
inline uint8_t InPortOn(Machine& m, uint16_t port) {
  if (!m.QuickLook()) [[unlikely]] return InPortAfterLook(port);
  if (m.IsDirect(port)) [[likely]] return InDirect(m, port);
  Device* d = m.CachedDevice(port);
  if (d) [[likely]] return d->In(port);
  return InPortFound(port);
}

// A read while the bus is traced: recorded after the interrupts its look
// delivered, with the byte it read.
[[gnu::noinline]] uint8_t TracedInPort(Machine& m, uint16_t port) {
  uint8_t value = InPortOn(m, port);
  m.Record(BusEvent::kIn, port, value);
  return value;
}

}  // namespace

// The long way of a read; the countdown is set afresh after it.
uint8_t InPortLong(uint16_t port) {
  Machine& m = Pc();
  m.Settle();
  const uint8_t value = m.tracing() ? TracedInPort(m, port) : InPortOn(m, port);
  m.Refill();
  return value;
}

namespace {

// A write to a port the machine does not know at once, its look already started.
[[gnu::noinline]] void OutPortFound(Machine& m, uint16_t port, uint8_t value) {
  Device* d = m.FindDevice(port);
  if (d) d->Out(port, value);
  m.DeliverInterrupts();
}

// A write while the bus is traced: recorded before the interrupts it caused.
[[gnu::noinline]] void TracedOutPort(Machine& m, uint16_t port, uint8_t value) {
  m.NewLook();
  Device* d = m.IsDirect(port) ? m.direct_device() : m.FindDevice(port);
  if (d) d->Out(port, value);
  m.Record(BusEvent::kOut, port, value);
  m.DeliverInterrupts();
}

// As InPort: the usual write is the chip's own call between the two looks; a
// byte for the open chip's wire, or a write that changes nothing, not even that.
inline void OutPortOn(Machine& m, uint16_t port, uint8_t value) {
  if (m.tracing()) [[unlikely]] return TracedOutPort(m, port, value);
  m.NewLook();
  Device* d;
  if (m.IsDirect(port)) [[likely]] {
    const DirectPorts& direct = m.direct_ports();
    const unsigned reg = m.DirectRegister(port);
    if (direct.unchanged[reg] == value || (reg == 0 && direct.thr_room && direct.thr_room->TryPut(value))) [[likely]] {
      m.DeliverInterrupts();
      return;
    }
    d = m.direct_device();
  } else {
    d = m.CachedDevice(port);
    if (!d) [[unlikely]] return OutPortFound(m, port, value);
  }
  d->Out(port, value);
  m.DeliverInterrupts();
}

}  // namespace

// The long way of a write; the countdown is set afresh after it.
void OutPortLong(uint16_t port, uint8_t value) {
  Machine& m = Pc();
  m.Settle();
  OutPortOn(m, port, value);
  m.Refill();
}

}  // namespace pc
