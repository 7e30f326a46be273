// The middle of the web seat: the doors found in the socket directory (one
// DoorBridge each) and the browsers connected over WebSocket (Viewers), who sees
// what, and who sits at which node. One sysop types at a node at a time: the
// first browser to sit there; any other browser watches only. A door whose
// console another sysop holds (vellomar-console) shows as taken by the console.
//
// The doors' sockets are held only while a browser is connected (and a few
// seconds after the last one left, for a reload): with no browser there, the
// seat at each door is free for vellomar-console.
//
// The hub only tells viewers that something changed; each viewer fetches the
// newest state when its browser can take more (ws_session.h), so a slow browser
// costs nobody else anything.
#pragma once

#include <utility>  // before Asio: Boost 1.74 lacks it under C++20

#include <boost/asio.hpp>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "tools/web/door_bridge.h"

namespace web {

class Viewer {
 public:
  virtual ~Viewer() = default;
  virtual void NodesChanged() = 0;             // the list of nodes or a seat
  virtual void FrameChanged(uint32_t id) = 0;  // node `id` has a newer screen
  virtual std::string address() const { return ""; }  // the browser's, for the log
};

class WebHub {
 public:
  WebHub(boost::asio::io_context& io, std::string where);

  // Looks at the socket directory now and then from now on.
  void Start();
  void Stop();

  void Join(Viewer* v);
  void Leave(Viewer* v);  // its seat is free again

  // Takes the seat at node `id` for `v` (leaving any other); false with *why.
  bool Sit(Viewer* v, uint32_t id, std::string* why);
  void Stand(Viewer* v);
  // Keys from `v` to node `id`: only from the one who sits there.
  bool Type(Viewer* v, uint32_t id, const std::vector<uint16_t>& keys, std::string* why);

  const DoorBridge* Door(uint32_t id) const;
  // The ids of the nodes the page lists (the door answered), in order.
  std::vector<uint32_t> ShownIds() const;
  // The nodes as the page lists them, for `v` (JSON: {"t":"nodes","nodes":[...]}).
  std::string NodesJson(const Viewer* v) const;
  size_t door_count() const { return doors_.size(); }

 private:
  void Scan();
  void Forget(uint32_t id);
  void LetGo();  // no browser left: every door's socket closed

  boost::asio::io_context& io_;
  std::string where_;
  std::string place_problem_;
  boost::asio::steady_timer scan_timer_, idle_timer_;
  bool stopped_ = false;
  uint32_t next_id_ = 1;
  std::map<uint32_t, std::unique_ptr<DoorBridge>> doors_;
  std::map<std::string, uint32_t> by_path_;
  std::set<std::string> refused_paths_;  // not asked again while the socket is there
  std::map<uint32_t, Viewer*> seats_;  // node id -> the viewer that types there
  std::set<Viewer*> viewers_;
};

}  // namespace web
