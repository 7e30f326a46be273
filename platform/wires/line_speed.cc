// Kept apart from the rest of the serial wire: the kernel's line structures
// (termios2, BOTHER) and those of <termios.h> share names and can't meet in one
// file.
#include "platform/wires/line_speed.h"

#include <asm/termbits.h>
#include <sys/ioctl.h>

namespace pc {

bool SetLineAtExactSpeed(int fd, uint32_t cflag, uint32_t bits_per_second) {
  termios2 line;
  if (ioctl(fd, TCGETS2, &line) != 0) return false;
  // BOTHER: the speed is the number in c_ospeed; the input speed bits left 0
  // make the input speed the same.
  line.c_cflag = (cflag & ~(CBAUD | CIBAUD)) | BOTHER;
  line.c_ispeed = bits_per_second;
  line.c_ospeed = bits_per_second;
  return ioctl(fd, TCSETS2, &line) == 0;
}

uint32_t LineSpeed(int fd) {
  termios2 line;
  if (ioctl(fd, TCGETS2, &line) != 0) return 0;
  return line.c_ospeed;
}

}  // namespace pc
