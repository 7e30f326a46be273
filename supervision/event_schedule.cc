// The node's timed events. Not carried out yet: each call is noted for the callers'
// tests. A run already remembers the event it ran, so that the same event is not
// taken as due again.
#include "supervision/event_schedule.h"

#include "door/door_session.h"
#include "supervision/seam_log.h"

void RunEvent() {
  SeamLog().push_back("RunEvent");
  Door().LastEvent = Door().NextEvent;
}

void FindNextEvent() { SeamLog().push_back("FindNextEvent"); }
