// The web seat's connection to one door's console socket, speaking the seat
// protocol (platform/terminal/seat_protocol.h) as the attach program does: it
// reads the door's frames as fast as they come and keeps only the newest one, so
// the door never waits for a browser; the browsers take that frame when they can.
// Keys go to the door only from the hub, after the browser's input was checked.
//
// Before anything of the door is shown or a key is sent, the kernel is asked who
// serves the socket (SO_PEERCRED): only this user's doors (or root's) are taken; a
// socket another user put into the directory never gets the sysop's keys.
//
// A door whose seat another sysop holds (vellomar-console) answers "busy": the
// bridge keeps the listing it sent and asks again every few seconds.
#pragma once

#include <utility>  // before Asio: Boost 1.74 lacks it under C++20

#include <boost/asio.hpp>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "platform/terminal/seat_protocol.h"

namespace web {

class DoorBridge {
 public:
  enum class State { kConnecting, kLive, kBusy, kEnded };
  struct Events {
    std::function<void()> frame;    // a newer screen came
    std::function<void()> changed;  // the state or the listing changed
    std::function<void()> ended;    // the door is gone (or never answered)
  };

  DoorBridge(boost::asio::io_context& io, uint32_t id, std::string path, Events events);
  ~DoorBridge();

  void Start();
  // Sends keys to the door (after the checks); dropped when too many wait.
  void Type(const std::vector<uint16_t>& keys);

  uint32_t id() const { return id_; }
  const std::string& path() const { return path_; }
  State state() const { return state_; }
  const pc::SeatListing& listing() const { return listing_; }
  int rows() const { return frame_.empty() ? 25 : frame_[40]; }
  // The newest whole frame (kSeatFrameSize bytes); empty before the first.
  const std::vector<uint8_t>& frame() const { return frame_; }
  uint64_t frames_seen() const { return frames_seen_; }
  // True when the door refused the web seat, or its socket is served by a
  // process of another user (the kernel's word, SO_PEERCRED): no key goes there.
  bool refused() const { return refused_; }
  // The process serving the socket, as the kernel reported it at the connect
  // (0 before), and its program's name.
  int pid() const { return pid_; }
  const std::string& program() const { return program_; }
  // When the screen last changed, on the steady clock (ms; 0 before the first).
  int64_t changed_ms() const { return changed_ms_; }
  // Seconds since the caller's or the sysop's last key as of now (the door's word
  // in its last frame, plus the time since): -1 when the door says nothing.
  int IdleSecondsNow() const;

 private:
  void Connect();
  bool PeerAllowed();
  void Read();
  void Take(size_t got);
  void End();
  void Retry();
  void Write();

  boost::asio::io_context& io_;
  uint32_t id_;
  std::string path_;
  Events events_;
  boost::asio::local::stream_protocol::socket socket_;
  boost::asio::steady_timer retry_;
  State state_ = State::kConnecting;
  pc::SeatListing listing_;
  std::vector<uint8_t> in_;     // bytes not yet a whole message
  std::vector<uint8_t> frame_;  // the newest frame
  uint64_t frames_seen_ = 0;
  std::vector<uint8_t> read_buf_;
  std::vector<uint8_t> out_, writing_;
  bool refused_ = false;
  int pid_ = 0;
  std::string program_;
  int64_t changed_ms_ = 0;
  int64_t last_input_ms_ = -1;  // the last key's moment on the steady clock, as the door told it
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace web
