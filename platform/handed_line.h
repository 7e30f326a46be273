// The caller's line as another BBS hands it to the door: the descriptor of an
// open serial line or of the caller's connected socket (named in the drop file
// or on the command line), or standard input and output when the BBS gives no
// descriptor; put on a COM port while the door starts, before its driver opens
// the port. The door asks for it here and never names a wire or a chip.
//
// A port that has a wire of the sysop's (DOOR_COMn) takes no handed line: the
// sysop's wire beats what the drop file says. Every other port waits for one
// until its driver opens it; without one it is nothing attached, as ever.
//
// The line stays the BBS's: the door works on its own copy of the descriptor and
// leaves the BBS's descriptor open and the connection up when it ends; a
// hang-up (the sysop's key, the supervision) drops the caller as on any line.
//
// A socket's bytes are taken as the setting DOOR_HANDED says: `telnet` (FFh
// doubled on the way out, the caller's telnet commands taken out of the input)
// or `raw` (untouched, for a BBS that has decoded telnet already). Unset, a
// socket is telnet unless the door knows the BBS hands plain bytes. In both the
// door sends no negotiation and answers none: what the BBS agreed with the
// caller stands after the door.
#pragma once

#include <string>

namespace pc {

// The setting that tells how a handed socket's bytes are taken.
extern const char* const kHandedSetting;

enum class HandedLine {
  kSerialLine,  // a serial device or terminal, set up by the BBS
  kSocket,      // a connected socket
};

// How a handed socket's bytes are taken where DOOR_HANDED is not set.
enum class HandedBytes { kTelnet, kPlain };

// True when a socket handed over now is taken raw: DOOR_HANDED, else `unset`.
bool HandedSocketRaw(HandedBytes unset = HandedBytes::kTelnet);

// Attaches descriptor `fd` to COM`com` (1..8). Returns false with a message for
// the sysop when the descriptor is not open for reading and writing, is not of
// that kind (not a terminal; not a connected socket), when the port has a wire
// of the sysop's or is open already. REQUIRES: a machine whose ports were
// attached (AttachComPorts), before the door's driver opens the port.
bool AttachHandedLine(int com, int fd, HandedLine kind, std::string* error,
                      HandedBytes unset = HandedBytes::kTelnet);

// Attaches standard input and output to COM`com`, for a BBS that runs the door
// with the caller there and hands no descriptor. Refused with a message when
// they are the local console's terminal (the sysop's screen and keyboard), or
// when either is not a line at all (not a terminal, socket or pipe: /dev/null, a
// file). Same REQUIRES.
bool AttachStandardIoLine(int com, std::string* error);

// True when `fd` is an open, connected socket: a BBS that calls the line local
// in its drop file yet hands the caller's socket over.
bool IsConnectedSocket(int fd);

// True when DOOR_COM`com` names a wire of the sysop's.
bool PortHasOwnWire(int com);

// True when COM`com`'s line is one the BBS keeps after the door: a line handed
// over here, or a wire of the sysop's on an inherited descriptor or standard
// input and output. The BBS then logs the caller off itself.
bool PortLineIsTheBbss(int com);

// What the line that tells how the run ended says of the caller's line (which
// one was used, and why), or "". Set by the door at its start.
void NoteCallersLine(const std::string& cp437_text);
const std::string& CallersLineNote();

}  // namespace pc
