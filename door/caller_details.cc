// The caller and the node as a door sees them (vellomar/door.h), taken from the drop
// record, and the paging switch a door turns for its own long texts.
#include "door/door_session.h"
#include "output/text_utils.h"
#include "supervision/call_supervision.h"
#include "vellomar/door.h"

namespace vellomar {

bool CallerHasAnsi() { return UpperCase(Drop().Graphics()) == "ANS"; }

CallerInfo CallerDetails() {
  const UserRecord& u = Caller();
  CallerInfo c;
  c.handle = u.Handle();
  c.real_name = u.RealName();
  c.location = u.Location();
  c.security = u.Security();
  c.node = Door().NodeNumber;
  c.ansi = CallerHasAnsi();
  c.local = Drop().LocalOnly();
  c.minutes_left = u.TimeLeft() / 60;
  c.page_length = u.PageLength();
  c.language = u.Language() >= 1 && u.Language() <= 5 ? u.Language() : 1;
  return c;
}

int MinutesLeft() {
  CheckTimeLeft();
  return Caller().TimeLeft() / 60;
}

void SetPaging(bool on) {
  DoorSession& d = Door();
  d.PagingOn = on;
  d.LineCounter = 1;
}

bool PagingIsOn() { return Door().PagingOn; }

bool TakeOutputStopped() {
  DoorSession& d = Door();
  const bool stopped = d.OutputStopped;
  d.OutputStopped = false;
  return stopped;
}

}  // namespace vellomar
