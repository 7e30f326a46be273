// The node's timed events.
#include "supervision/event_schedule.h"

void RunEvent() {}
void FindNextEvent() {}
