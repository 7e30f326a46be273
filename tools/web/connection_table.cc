/*
 * Keeps three maps in step: open connections by id, idle ones by sequence number, and a count per
 * address. Open, SetBusy and Close change them together, so idle_ names only open connections that
 * are idle, the longest waiting first. Open may forget a connection to make room, and the caller
 * must then close that one.
 */
#include "tools/web/connection_table.h"

namespace web {

uint64_t ConnectionTable::LongestIdleOf(const std::string& address) const {
  for (const auto& [stamp, id] : idle_)
    if (address.empty() || open_.at(id).address == address) return id;
  return 0;
}

uint64_t ConnectionTable::LongestIdle() const { return idle_.empty() ? 0 : idle_.begin()->second; }

size_t ConnectionTable::from(const std::string& address) const {
  auto it = per_address_.find(address);
  return it == per_address_.end() ? 0 : it->second;
}

uint64_t ConnectionTable::Open(const std::string& address, std::vector<uint64_t>* give_way) {
  if (from(address) >= max_per_address_) {
    const uint64_t own = LongestIdleOf(address);
    if (own == 0) return 0;
    give_way->push_back(own);
    Close(own);
  }
  if (open_.size() >= max_total_) {
    // Only addresses with an idle connection compete: if one holds 5, all busy, and another 3 with
    // one idle, the second gives way.
    std::string biggest;
    size_t most = 0;
    for (const auto& [a, n] : per_address_)
      if (n > most && LongestIdleOf(a) != 0) biggest = a, most = n;
    const uint64_t victim = most > 0 ? LongestIdleOf(biggest) : 0;
    if (victim == 0) return 0;
    give_way->push_back(victim);
    Close(victim);
  }
  const uint64_t id = next_id_++;
  Entry e;
  e.address = address;
  e.idle_since = next_stamp_++;
  idle_[e.idle_since] = id;
  open_[id] = std::move(e);
  ++per_address_[address];
  return id;
}

void ConnectionTable::SetBusy(uint64_t id, bool busy) {
  auto it = open_.find(id);
  // Setting idle twice keeps the old stamp, so it does not move the connection back in the line.
  if (it == open_.end() || it->second.busy == busy) return;
  Entry& e = it->second;
  e.busy = busy;
  if (busy) {
    idle_.erase(e.idle_since);
  } else {
    e.idle_since = next_stamp_++;
    idle_[e.idle_since] = id;
  }
}

void ConnectionTable::Close(uint64_t id) {
  auto it = open_.find(id);
  if (it == open_.end()) return;
  if (!it->second.busy) idle_.erase(it->second.idle_since);
  auto a = per_address_.find(it->second.address);
  if (a != per_address_.end() && --a->second == 0) per_address_.erase(a);
  open_.erase(it);
}

}  // namespace web
