/*
 * Owns the one session; a reset frees it, so references taken earlier from Door() end.
 */
#include "door/door_session.h"

namespace vellomar {

namespace {
std::unique_ptr<DoorSession> g_session = std::make_unique<DoorSession>();
}

DoorSession& Door() { return *g_session; }

void ResetDoorSession() { g_session = std::make_unique<DoorSession>(); }

}  // namespace vellomar
