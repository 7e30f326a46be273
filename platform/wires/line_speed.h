// A serial line's speed as the kernel keeps it, for the speeds a PC UART can be
// programmed to that have no B-constant of <termios.h> (14400, 28800, 7200...):
// the kernel's own line settings take any speed as a number.
#pragma once

#include <cstdint>

namespace pc {

// Sets the line of terminal `fd` to the control flags `cflag` (size, parity,
// stop bits and the rest, as in termios' c_cflag; its speed bits are replaced)
// at exactly `bits_per_second` both ways, in one call. False when the line
// refuses it (the line is then unchanged).
bool SetLineAtExactSpeed(int fd, uint32_t cflag, uint32_t bits_per_second);

// The output speed of terminal `fd` in bits per second as the kernel keeps it,
// or 0 when it can't be read.
uint32_t LineSpeed(int fd);

}  // namespace pc
