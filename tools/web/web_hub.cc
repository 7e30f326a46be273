/*
 * Polls the socket directory, opens a DoorBridge for each new socket while a browser is there, and
 * passes the bridges' events on to the viewers. Scan registers a door under a fresh id in doors_
 * and by_path_; Forget takes it out again once its bridge reports the end. Seats are a map from
 * door id to viewer, which Sit and Stand change and Type checks before keys go through. Viewers
 * are held as plain pointers, so each must call Leave before it is destroyed. Everything runs from
 * the io_context without locks, so calls must not overlap.
 */
#include "tools/web/web_hub.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "platform/host/cp437.h"
#include "platform/terminal/seat_directory.h"
#include "tools/web/web_log.h"

namespace web {
namespace {

constexpr auto kScanEvery = std::chrono::milliseconds(250);
constexpr auto kHoldAfterLastViewer = std::chrono::seconds(5);

}  // namespace

WebHub::WebHub(boost::asio::io_context& io, std::string where)
    : io_(io), where_(std::move(where)), scan_timer_(io), idle_timer_(io) {}

void WebHub::Start() { Scan(); }

// stopped_ is set first: cancelling the timer still runs its handler, which would otherwise scan
// again and set a new wait.
void WebHub::Stop() {
  stopped_ = true;
  scan_timer_.cancel();
  idle_timer_.cancel();
  doors_.clear();
  by_path_.clear();
  seats_.clear();
}

void WebHub::Scan() {
  if (stopped_) return;
  // A directory that became unsafe since the start (another user may put a
  // socket there) gets no new connections; the ones made stand.
  const std::string problem = pc::SeatPlaceProblem(where_);
  // Logged only when the problem changes, not at each scan four times a second.
  if (problem != place_problem_ && !problem.empty()) LogLine(problem + ": no new doors are taken from there");
  place_problem_ = problem;
  const std::vector<std::string> sockets =
      problem.empty() ? pc::SeatSockets(where_) : std::vector<std::string>{};
  // A refusal is forgotten once its socket is gone, so a later door at the same path is tried.
  // binary_search needs the paths in ascending order, so SeatSockets has to return them sorted.
  // While the directory has a problem the list is empty, and every refusal is dropped.
  std::erase_if(refused_paths_, [&](const std::string& p) {
    return !std::binary_search(sockets.begin(), sockets.end(), p);
  });
  for (const std::string& path : sockets) {
    if (viewers_.empty()) break;  // nobody looks: the seats stay free
    if (by_path_.count(path) || refused_paths_.count(path)) continue;
    // Each connection gets a new id, even at a path seen before, so a late Forget for an old
    // bridge does not hit its successor. Ids start at 1; the sessions use 0 for no node.
    const uint32_t id = next_id_++;
    DoorBridge::Events events;
    events.frame = [this, id] {
      for (Viewer* v : viewers_) v->FrameChanged(id);
    };
    events.changed = [this] {
      for (Viewer* v : viewers_) v->NodesChanged();
    };
    // Not inside the bridge's own handler: it is deleted a moment later.
    events.ended = [this, id] { boost::asio::post(io_, [this, id] { Forget(id); }); };
    auto bridge = std::make_unique<DoorBridge>(io_, id, path, std::move(events));
    DoorBridge* b = bridge.get();
    // Entered in both maps before Start, so an event raised during Start would already find the
    // door.
    doors_[id] = std::move(bridge);
    by_path_[path] = id;
    b->Start();
  }
  scan_timer_.expires_after(kScanEvery);
  // Cancelled when the first browser comes: then it looks at once.
  scan_timer_.async_wait([this](const boost::system::error_code&) {
    // Both Join and Stop cancel this wait, so stopped_, not the error code, decides whether to go
    // on.
    if (!stopped_) Scan();
  });
}

void WebHub::Forget(uint32_t id) {
  auto it = doors_.find(id);
  // The door may have gone between the post and this call, through LetGo or Stop.
  if (it == doors_.end()) return;
  // A door still connecting was not in anyone's list, so its end changes nothing on the page. Read
  // now, as the bridge is deleted below.
  const bool was_shown = it->second->state() != DoorBridge::State::kConnecting;
  by_path_.erase(it->second->path());
  if (it->second->refused()) refused_paths_.insert(it->second->path());
  if (auto seat = seats_.find(id); seat != seats_.end())
    LogLine("seat at node " + std::to_string(it->second->listing().node) + " given up by " + seat->second->address() +
            " (the door ended)");
  doors_.erase(it);
  seats_.erase(id);
  if (was_shown)
    for (Viewer* v : viewers_) v->NodesChanged();
}

void WebHub::Join(Viewer* v) {
  viewers_.insert(v);
  // A browser back within the 5 seconds, as after a reload, finds the doors still connected.
  idle_timer_.cancel();
  if (viewers_.size() == 1) scan_timer_.cancel();
}

void WebHub::LetGo() {
  // The scan goes on without viewers but opens nothing; with by_path_ empty, the next viewer gets
  // all doors connected anew. Refused paths are kept.
  doors_.clear();
  by_path_.clear();
  seats_.clear();
}

void WebHub::Leave(Viewer* v) {
  // Out of viewers_ before Stand runs, so a session on its way out is not itself told of the freed
  // seat.
  viewers_.erase(v);
  if (viewers_.empty() && !stopped_) {
    idle_timer_.expires_after(kHoldAfterLastViewer);
    idle_timer_.async_wait([this](const boost::system::error_code& ec) {
      // A wait that had already run out when Join cancelled it still arrives without an error, so
      // the viewers are looked at as well.
      if (!ec && viewers_.empty()) LetGo();
    });
  }
  Stand(v);  // a seat it held is free for the others
}

bool WebHub::Sit(Viewer* v, uint32_t id, std::string* why) {
  const DoorBridge* d = Door(id);
  if (d == nullptr || d->state() == DoorBridge::State::kConnecting) {
    *why = "That node is not there.";
    return false;
  }
  const std::string node = std::to_string(d->listing().node);
  if (d->state() == DoorBridge::State::kBusy) {
    *why = "Another sysop is attached to node " + node + " (vellomar-console); you cannot watch it here.";
    return false;
  }
  auto it = seats_.find(id);
  if (it != seats_.end() && it->second != v) {
    *why = "Another browser has the seat at node " + node + "; you watch only.";
    return false;
  }
  // Gives up any seat held so far, so a viewer has one at most. It comes after the checks: a
  // refused request leaves the old seat as it was.
  Stand(v);
  seats_[id] = v;
  LogLine("seat at node " + node + " taken by " + v->address());
  for (Viewer* other : viewers_) other->NodesChanged();
  return true;
}

void WebHub::Stand(Viewer* v) {
  bool freed = false;
  for (auto it = seats_.begin(); it != seats_.end();) {
    if (it->second == v) {
      // The seat may outlast its door for a moment, hence the "?" in the log.
      const DoorBridge* d = Door(it->first);
      LogLine("seat at node " + (d ? std::to_string(d->listing().node) : std::string("?")) + " given up by " +
              v->address());
      it = seats_.erase(it);
      freed = true;
    } else {
      ++it;
    }
  }
  if (freed)
    for (Viewer* other : viewers_) other->NodesChanged();
}

bool WebHub::Type(Viewer* v, uint32_t id, const std::vector<uint16_t>& keys, std::string* why) {
  auto it = seats_.find(id);
  if (it == seats_.end() || it->second != v) {
    *why = "You watch only: take the seat to type.";
    return false;
  }
  auto d = doors_.find(id);
  if (d == doors_.end()) {
    *why = "That node is not there.";
    return false;
  }
  d->second->Type(keys);
  return true;
}

const DoorBridge* WebHub::Door(uint32_t id) const {
  auto it = doors_.find(id);
  return it == doors_.end() ? nullptr : it->second.get();
}

std::vector<uint32_t> WebHub::ShownIds() const {
  std::vector<uint32_t> ids;
  for (const auto& [id, d] : doors_)
    if (d->state() == DoorBridge::State::kLive || d->state() == DoorBridge::State::kBusy) ids.push_back(id);
  return ids;
}

std::string WebHub::NodesJson(const Viewer* v) const {
  nlohmann::json nodes = nlohmann::json::array();
  // The map runs in ascending id order, so nodes keep their places in the list from one update to
  // the next.
  for (const auto& [id, d] : doors_) {
    if (d->state() == DoorBridge::State::kConnecting || d->state() == DoorBridge::State::kEnded) continue;
    const pc::SeatListing& l = d->listing();
    std::string seat = "free";
    if (d->state() == DoorBridge::State::kBusy) {
      seat = "console";
    } else if (auto s = seats_.find(id); s != seats_.end()) {
      seat = s->second == v ? "you" : "browser";
    }
    // The index is masked with 3 below, which keeps it inside these four entries.
    static const char* const kActivity[] = {"", "displaying", "prompt", "chat"};
    // With the activity unknown the rest of the status is not used: the line is sent empty and the
    // speed as 0.
    const bool told = l.status.activity != pc::SeatActivity::kUnknown;
    // Only the part after the last slash is sent; without a slash, npos + 1 wraps to 0 and the
    // whole name goes.
    const std::string& path = d->path();
    nodes.push_back({{"id", id},
                     {"node", l.node},
                     {"handle", pc::Cp437ToUtf8(l.handle)},
                     {"left", l.minutes_left},
                     {"rows", d->rows()},
                     {"seat", seat},
                     {"door", d->program()},
                     {"pid", d->pid()},
                     {"socket", path.substr(path.rfind('/') + 1)},
                     {"activity", kActivity[static_cast<int>(l.status.activity) & 3]},
                     {"line", !told ? "" : l.status.local ? "local" : l.status.carrier ? "connected" : "waiting"},
                     {"speed", told && !l.status.local ? static_cast<int64_t>(l.status.speed) : 0},
                     {"idle", d->IdleSecondsNow()}});
  }
  return nlohmann::json{{"t", "nodes"}, {"nodes", nodes}}.dump();
}

}  // namespace web
