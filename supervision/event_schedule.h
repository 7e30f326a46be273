// The node's timed events (EVENTS.<node>): the one due now is run from the idle
// check, and the next one is chosen for the status line.
#pragma once

// Runs NextEvent (beeps, a display, off hook, hang-up, forced logoff).
void RunEvent();
// Chooses the next event after the current time into NextEvent.
void FindNextEvent();
