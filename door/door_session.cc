/*
 * Owns the session on the heap and lends it by reference.
 */
#include "door/door_session.h"

namespace {
std::unique_ptr<DoorSession> g_session = std::make_unique<DoorSession>();
}

DoorSession& Door() { return *g_session; }

// References taken from Door() earlier dangle after this.
void ResetDoorSession() { g_session = std::make_unique<DoorSession>(); }
