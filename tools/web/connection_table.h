// The web seat's open HTTP connections, counted so that nobody can use up the
// server's descriptors: at most so many in all and from one address. A
// connection is idle while it waits for a request (a half-sent one included) and
// busy while its request is answered. When a new connection would go over a
// limit, the one idle longest gives way (of the new one's address when that
// address is over its own limit, else of the address holding the most), so a
// flood of half-open connections only ever pushes out its own kind and a new
// browser is still served; when every connection is busy the new one is refused.
// Bookkeeping only: the server closes what this names.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace web {

class ConnectionTable {
 public:
  ConnectionTable(size_t max_total, size_t max_per_address)
      : max_total_(max_total), max_per_address_(max_per_address) {}

  // A new connection from `address`, idle: its id (never 0), after the ids in
  // *give_way (to be closed by the caller, already forgotten here); 0 when it
  // cannot be taken.
  uint64_t Open(const std::string& address, std::vector<uint64_t>* give_way);
  void SetBusy(uint64_t id, bool busy);
  void Close(uint64_t id);
  // The connection idle longest (0: none), for a descriptor when none is left.
  uint64_t LongestIdle() const;

  size_t size() const { return open_.size(); }
  size_t from(const std::string& address) const;
  size_t max_total() const { return max_total_; }
  size_t max_per_address() const { return max_per_address_; }

 private:
  struct Entry {
    std::string address;
    bool busy = false;
    uint64_t idle_since = 0;  // a sequence number: smaller is longer ago
  };
  // The idle connection of `address` (any when empty) idle longest; 0: none.
  uint64_t LongestIdleOf(const std::string& address) const;

  size_t max_total_, max_per_address_;
  uint64_t next_id_ = 1, next_stamp_ = 1;
  std::map<uint64_t, Entry> open_;
  std::map<uint64_t, uint64_t> idle_;  // idle_since -> id
  std::map<std::string, size_t> per_address_;
};

}  // namespace web
