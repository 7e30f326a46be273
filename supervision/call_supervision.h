// The watch over a call while the door waits for a key: the caller's time limit
// with its three-minute warning, the carrier, the node's timed events once a
// minute, the sysop's screen blanker and the incoming-call alert.
#pragma once

#include <cstdint>

namespace vellomar {

// Brings the caller's time left up to date; warns once below three minutes; ends
// the call ("Usertime expired") when no time is left.
void CheckTimeLeft();
// While a send waits for a caller who does not read (comm/held_send.h): the ends
// that come with the clock still end the call there, with their reasons: no time
// left ("Usertime expired") and a LOGOFF event whose minute has come, or one that
// ran ("Forced logoff"). The other checks wait for the next key wait, since they
// print into the line. Returns when neither is due, and in a program whose
// supervision has not begun (no key wait yet: CheckTimeLeft never ran).
void EndHeldCallWhenDue();
// Carrier, events, blanker and ring alert, in that order; true when a key waits on
// the local keyboard (the key is not read). May not return (ShutDown).
bool IdleCheck();
// The longest an input loop may sleep between two passes before one of the checks
// could answer differently (the next minute of the clock; sooner while a ring
// could be missed). A key or a byte from the caller wakes the sleep earlier. 0
// when what the last pass did has already changed an answer (the carrier gone,
// a key or a caller's byte waiting).
int SupervisionIdleMs();
// Video refresh off (screen blank) / on, through the video BIOS.
void ScreenOff();
void ScreenOn();

// The three lock lights of the BIOS keyboard status byte at 0040:0017h.
enum class KeyboardLight : uint8_t { kScrollLock = 0x10, kNumLock = 0x20, kCapsLock = 0x40 };
// Sets or clears the light's bit; no other bit changes.
void SetKeyboardLight(KeyboardLight light, bool on);

}  // namespace vellomar
