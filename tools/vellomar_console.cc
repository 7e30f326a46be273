// vellomar-console: the sysop's seat on a headless node. A door started with
// DOOR_CONSOLE=socket:PATH serves its local screen on the socket at PATH;
//
//   vellomar-console PATH        attaches to it: the door's screen is drawn in this
//                                terminal as the `tty` console draws it, and the keys
//                                typed here are the door's local keys (the leader
//                                key Ctrl-\ included). Ctrl-] detaches; the door goes
//                                on as if nobody had looked.
//   vellomar-console DIRECTORY   lists the doors serving a socket there,
//   vellomar-console 'DIR/node%n.sock'
//                                or those whose socket fits the pattern (%n the
//                                node): node, caller's handle and time left.
//
// Exit codes: 0 detached or the door ended; 1 the door cannot be reached or
// refused the seat (another sysop types there, another user's door).
#include <errno.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "door/startup.h"
#include "platform/host/cp437.h"
#include "platform/terminal/seat_directory.h"
#include "platform/terminal/seat_protocol.h"
#include "platform/host/terminal_guard.h"
#include "platform/terminal/tty_front_end.h"

using namespace vellomar;

namespace {

constexpr uint8_t kDetachByte = 0x1D;  // Ctrl-]
constexpr int kListWaitMs = 1000;      // for one door's first header when listing

uint64_t NowMs() {
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                   std::chrono::steady_clock::now().time_since_epoch())
                                   .count());
}

void Say(const std::string& text) { std::fprintf(stderr, "vellomar-console: %s\n", text.c_str()); }

int Connect(const std::string& path, std::string* error) {
  sockaddr_un addr{};
  if (path.size() >= sizeof addr.sun_path) {
    *error = "the path is too long";
    return -1;
  }
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0 || connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    *error = std::strerror(errno);
    if (fd >= 0) close(fd);
    return -1;
  }
  return fd;
}

// Reads exactly `size` bytes, waiting at most `wait_ms` in all (-1: as long as it
// takes). False at the end of the connection or the time.
bool ReadAll(int fd, uint8_t* out, size_t size, int wait_ms) {
  const uint64_t end = NowMs() + static_cast<uint64_t>(wait_ms < 0 ? 0 : wait_ms);
  size_t got = 0;
  while (got < size) {
    int left = wait_ms < 0 ? -1 : static_cast<int>(end > NowMs() ? end - NowMs() : 0);
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, left) <= 0) {
      if (errno == EINTR) continue;
      return false;
    }
    ssize_t n = recv(fd, out + got, size - got, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    got += static_cast<size_t>(n);
  }
  return true;
}

// A busy or refused message's text, after its header.
std::string ReadText(int fd, const pc::SeatHeader& header) {
  std::string text(header.text_length, '\0');
  if (!ReadAll(fd, reinterpret_cast<uint8_t*>(text.data()), text.size(), kListWaitMs)) return "";
  return pc::Cp437ToUtf8(text);
}

// ---- Listing ----

struct Found {
  std::string path;
  pc::SeatHeader header;
  bool reached = false;
};

// A listing the kernel (or a door, for another user) refuses is "permission
// denied", never "No door is running": the doors may well be there.
int List(const std::string& where) {
  std::vector<Found> found;
  bool dir_denied = false;
  int denied = 0;  // sockets the kernel or their door refused to this user
  for (const std::string& path : pc::SeatSockets(where, &dir_denied)) {
    std::string error;
    int fd = Connect(path, &error);
    if (fd < 0) {
      if (errno == EACCES || errno == EPERM) ++denied;
      continue;  // else a socket left behind: no door there
    }
    Found f;
    f.path = path;
    uint8_t header[pc::kSeatHeaderSize];
    f.reached = ReadAll(fd, header, sizeof header, kListWaitMs) && pc::DecodeSeatHeader(header, &f.header);
    close(fd);
    if (f.reached && f.header.kind == pc::kSeatRefused) ++denied;
    if (f.reached && f.header.kind != pc::kSeatRefused) found.push_back(f);
  }
  if (dir_denied) {
    Say(where + ": permission denied (list it as the BBS's user, who runs the doors)");
    return 1;
  }
  if (denied > 0 && found.empty()) {
    Say(where + ": permission denied for " + std::to_string(denied) +
        (denied == 1 ? " door's socket" : " doors' sockets") + " (list them as the BBS's user, who runs the doors)");
    return 1;
  }
  std::sort(found.begin(), found.end(),
            [](const Found& a, const Found& b) { return a.header.listing.node < b.header.listing.node; });
  if (found.empty()) {
    std::printf("No door is running at %s.\n", where.c_str());
    return 0;
  }
  if (denied > 0) Say("permission denied for " + std::to_string(denied) + " more socket(s) at " + where);
  std::printf("Node  Caller                          Time left  Socket\n");
  for (const Found& f : found) {
    const pc::SeatListing& l = f.header.listing;
    std::string handle = l.handle.empty() ? "-" : pc::Cp437ToUtf8(l.handle);
    std::string pad(l.handle.empty() ? 29 : 30 - std::min<size_t>(l.handle.size(), 30), ' ');
    std::string left = l.minutes_left < 0 ? "-" : std::to_string(l.minutes_left) + " min";
    std::printf("%4d  %s%s  %9s  %s%s\n", l.node, handle.c_str(), pad.c_str(), left.c_str(), f.path.c_str(),
                f.header.kind == pc::kSeatBusy ? " (a sysop is attached)" : "");
  }
  return 0;
}

// ---- Attaching ----

int Attach(const std::string& path) {
  std::string error;
  int fd = Connect(path, &error);
  if (fd < 0) {
    Say("no door serves " + path + ": " + error);
    return 1;
  }
  uint8_t first[pc::kSeatHeaderSize];
  pc::SeatHeader header;
  // The door answers at its next idle moment (a prompt, a wait on the line).
  if (!ReadAll(fd, first, sizeof first, 10000)) {
    Say("the door at " + path + " did not answer within 10 seconds");
    return 1;
  }
  if (!pc::DecodeSeatHeader(first, &header)) {
    Say(path + " is no door's console socket");
    return 1;
  }
  if (header.kind != pc::kSeatFrame) {
    std::string text = ReadText(fd, header);
    Say(text.empty() ? "the door refused the seat" : text);
    return 1;
  }
  std::vector<uint8_t> frame(pc::kSeatFrameSize);
  std::memcpy(frame.data(), first, sizeof first);
  if (!ReadAll(fd, frame.data() + sizeof first, frame.size() - sizeof first, 5000)) {
    Say("the door closed the connection");
    return 1;
  }
  pc::InstallTerminalGuard();
  auto front = pc::TtyFrontEnd::Open(&error, " (vellomar-console draws in a terminal)");
  if (!front) {
    Say(error);
    return 1;
  }
  front->set_stop_byte(kDetachByte);
  pc::VideoState screen;
  pc::DecodeSeatScreen(frame.data(), &screen);
  // The bell rings for tones and BELs from now on, not for those before the attach.
  const uint32_t tones_before = screen.tones, bells_before = screen.bells;
  auto present = [&] {
    pc::VideoState shown = screen;
    shown.tones -= tones_before;
    shown.bells -= bells_before;
    front->Present(shown, NowMs());
  };
  present();
  const int node = header.listing.node;

  std::vector<uint8_t> in;  // bytes from the door not yet a whole message
  std::string end;
  for (;;) {
    const uint64_t now = NowMs();
    const uint64_t wake = front->WakeAtMs();
    int timeout = wake == UINT64_MAX ? -1 : static_cast<int>(wake > now ? std::min<uint64_t>(wake - now, 1000) : 0);
    pollfd p[2] = {{fd, POLLIN, 0}, {front->InputFd(), POLLIN, 0}};
    poll(p, p[1].fd >= 0 ? 2 : 1, timeout);
    // The door's screens: only the newest whole frame is drawn.
    if (p[0].revents) {
      uint8_t buf[65536];
      ssize_t n = recv(fd, buf, sizeof buf, MSG_DONTWAIT);
      if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) {
        end = "the door on node " + std::to_string(node) + " has ended";
        break;
      }
      if (n > 0) in.insert(in.end(), buf, buf + n);
      size_t whole = in.size() / pc::kSeatFrameSize;
      if (whole > 0) {
        const uint8_t* last = in.data() + (whole - 1) * pc::kSeatFrameSize;
        pc::SeatHeader h;
        if (!pc::DecodeSeatHeader(last, &h) || h.kind != pc::kSeatFrame) {
          end = "the door sent something that is no screen";
          break;
        }
        pc::DecodeSeatScreen(last, &screen);
        present();
        in.erase(in.begin(), in.begin() + static_cast<long>(whole * pc::kSeatFrameSize));
      }
    }
    std::deque<uint16_t> keys;
    pc::TtyFrontEnd::Input state = front->PollKeys(NowMs(), &keys);
    std::vector<uint8_t> out;
    for (uint16_t k : keys) pc::AppendSeatKey(k, &out);
    if (!out.empty() && send(fd, out.data(), out.size(), MSG_NOSIGNAL) < 0) {
      end = "the door on node " + std::to_string(node) + " has ended";
      break;
    }
    if (state == pc::TtyFrontEnd::Input::kStopped) {
      end = "detached from node " + std::to_string(node) + "; the door goes on";
      break;
    }
    if (state == pc::TtyFrontEnd::Input::kClosed) break;  // the sysop's terminal is gone
  }
  close(fd);
  front->Restore();
  if (!end.empty()) Say(end);
  return 0;
}

}  // namespace

constexpr char kUsage[] =
    "usage: vellomar-console SOCKET     attach to a door's console (Ctrl-] detaches)\n"
    "       vellomar-console DIRECTORY  list the doors serving a console there\n"
    "       vellomar-console 'DIR/node%n.sock'  the same for a socket pattern\n"
    "       vellomar-console --help | --version\n";

constexpr char kHelpMore[] =
    "\nA door started with DOOR_CONSOLE=socket:PATH serves its local screen at PATH.\n"
    "Attached, the keys typed here are the door's local keys (the leader key\n"
    "Ctrl-\\ included); the door goes on as if nobody had looked.\n\n"
    "Exit codes: 0 detached, the door ended, or the listing shown; 1 the door cannot\n"
    "be reached, refused the seat (another sysop is attached, another user's door),\n"
    "or the listing was refused (permission denied).\n";

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
    std::fputs(kUsage, stdout);
    std::fputs(kHelpMore, stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
  }
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    std::printf("vellomar-console %s\n", kDoorVersion);
    return std::fflush(stdout) == 0 ? 0 : 1;
  }
  if (argc != 2 || argv[1][0] == 0) {
    std::fputs(kUsage, stderr);
    return 1;
  }
  const std::string where = argv[1];
  struct stat st {};
  if (where.find("%n") != std::string::npos || (stat(where.c_str(), &st) == 0 && S_ISDIR(st.st_mode)))
    return List(where);
  return Attach(where);
}
