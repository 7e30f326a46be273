// The comm operations: everything in the door that talks to the caller's modem.
// Each reads the node's comm settings and hands the call to the UART driver or the
// FOSSIL driver; on a local logon (speed 0) every operation does nothing.
#pragma once

#include <string>

namespace vellomar {

// Program start, before anything else: the UART driver's state is set up (port
// closed, receive buffer empty) and sends wait for the line again (comm/held_send.h).
void CommInitialise();

bool CommCharWaiting();
// Takes every byte now waiting in the driver into the port's own hold, where the
// door reads them first, and returns how many it took: a wait that must tell
// bytes that arrive from bytes that were already there (the event beep) looks
// with this. (Bounded: a full hold takes no more and answers 1 while a byte waits.)
int CommHoldWaiting();
bool CommRing();
bool CommCarrier();
// Sends the characters of the text.
void CommSend(const std::string& text);
// Sends the characters of the text, then the driver's line end (UART: LF CR;
// FOSSIL: CR LF).
void CommSendLine(const std::string& text);
// The next received character. REQUIRES: CommCharWaiting() returned true.
char CommReadChar();
// FOSSIL: waits until the output is sent. UART: discards received bytes.
void CommFlush();
// True when the node has a port: a speed other than 0 and driver 1 or 2.
bool CommPortInUse();
// FOSSIL: presence check; ends the program when no driver answers.
void CommCheckDriver();
void CommOpen();
void CommClose();
void CommHangUp();

}  // namespace vellomar
