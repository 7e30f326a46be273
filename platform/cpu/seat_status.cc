/*
 * Holds one status, a change count and a last-input time for the whole process; setting a status
 * or noting a key updates them, and the getters only read.
 */
#include "platform/cpu/seat_status.h"

#include <chrono>

namespace pc {
namespace {

SeatStatus g_status;
uint64_t g_changes = 0;
int64_t g_last_input_ms = -1;

int64_t SteadyMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

void SetSeatStatus(const SeatStatus& status) {
  // Runs before the comparison, so even a status equal to the default starts the idle clock.
  if (g_last_input_ms < 0) g_last_input_ms = SteadyMs();  // the call's start counts as its first key
  if (status == g_status) return;
  g_status = status;
  ++g_changes;
}

void NoteSeatInput() {
  g_last_input_ms = SteadyMs();
  ++g_changes;
}

const SeatStatus& CurrentSeatStatus() { return g_status; }

uint64_t SeatStatusChanges() { return g_changes; }

int SeatIdleSeconds() {
  if (g_last_input_ms < 0) return -1;
  // Division drops the remainder: 1999 ms gives 1.
  return static_cast<int>((SteadyMs() - g_last_input_ms) / 1000);
}

}  // namespace pc
