// The FOSSIL driver: the door's adapter to a resident FOSSIL driver (revision 5)
// on software interrupt 14h, for nodes that do not drive the UART themselves.
// Every function takes the door's port number (1 = COM1) and passes the driver its
// own numbering (COM1 = 0). Results of setting parameters, sending, DTR and flush
// are not checked: a FOSSIL error does not stop the door.
#pragma once

#include <cstdint>
#include <string>

namespace vellomar {

// Presence check (service 04h). Returns only when a driver answered; otherwise the
// local screen shows that the BBS closed because no FOSSIL driver is loaded, and
// the program ends with exit code 1, closing and writing nothing else.
void FossilInit(uint16_t port);

// The FOSSIL parameter byte for the line settings (speed code, word length, parity,
// stop bits).
uint8_t FossilParameterByte(uint16_t speed, uint8_t data_bits, char parity, uint8_t stop_bits);
// Sets the line parameters (service 00h); a speed of 0 calls nothing.
void FossilSetParams(uint16_t port, uint16_t speed, uint8_t data_bits, char parity, uint8_t stop_bits);

// Sends one character, waiting for room in the driver's buffer (service 01h).
// When the driver's wait gives way (AH bit 7), the door's held send
// (comm/held_send.h) watches the keys and the bound and calls again; once the call
// is ending, a character the driver has no room for is dropped.
void FossilSendChar(uint16_t port, char c);
void FossilSendText(uint16_t port, const std::string& text);
// The text, then CR LF.
void FossilSendLine(uint16_t port, const std::string& text);
// Waits for and takes the next received character (service 02h).
char FossilReceive(uint16_t port);
// DCD as the driver reports it (service 03h, AL bit 7).
bool FossilCarrier(uint16_t port);
// True when a received character waits (service 0Ch); the character stays.
bool FossilCharWaiting(uint16_t port);
// True when the next waiting character is CR, the start of the modem's ring
// message; the character stays.
bool FossilRing(uint16_t port);
// Raises or lowers DTR (service 06h).
void FossilSetDtr(uint16_t port, bool raise);
// Returns once the driver's output buffer has been sent (service 08h); a wait
// that gives way is a held send, as for FossilSendChar.
void FossilFlushOutput(uint16_t port);
// Drops DTR for 600 ms; if the carrier stays, up to three rounds of "+++" and
// "ATH0" with 3-second pauses. True when the carrier is gone afterwards.
bool FossilHangUp(uint16_t port);

}  // namespace vellomar
