// Failing one file operation on purpose: a watcher on the DOS file layer that
// lets every operation of a door run through and records it, or fails the Nth one
// (an error, a disk full on a write, a short read), and keeps what came after the
// failure, so that a test can say what the door did once its file went wrong.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/dos/dos.h"

namespace vellomar {

namespace faults {

// How the chosen operation goes wrong.
enum class Fault {
  kError,      // the operation fails: open 5 (access denied), read 100, write 101 (disk full), close 5
  kShortRead,  // a read gives half of what was asked (nothing when one byte was)
};

// One file operation as the door made it.
struct Op {
  pc::DosCall::Kind kind;
  std::string path;  // the DOS path (for a rename: the old name)
  size_t size = 0;
};

// The error a failed operation of `kind` gives.
inline int ErrorFor(pc::DosCall::Kind kind) {
  switch (kind) {
    case pc::DosCall::kRead: return pc::kDosReadPastEnd;
    case pc::DosCall::kWrite:
    case pc::DosCall::kCommit: return pc::kDosDiskWrite;
    case pc::DosCall::kLock: return pc::kDosLockViolation;  // another node holds it
    default: return pc::kDosAccessDenied;
  }
}

inline const char* KindName(pc::DosCall::Kind kind) {
  switch (kind) {
    case pc::DosCall::kOpen: return "open";
    case pc::DosCall::kRead: return "read";
    case pc::DosCall::kWrite: return "write";
    case pc::DosCall::kClose: return "close";
    case pc::DosCall::kRename: return "rename";
    case pc::DosCall::kCreateNew: return "create new";
    case pc::DosCall::kDelete: return "delete";
    case pc::DosCall::kCommit: return "commit";
    case pc::DosCall::kLock: return "lock";
    case pc::DosCall::kUnlock: return "unlock";
  }
  return "?";
}

// Installed for one door run; removed again when it goes.
class FaultWatcher {
 public:
  // `fail_at` 0: nothing fails, every operation is recorded.
  // `on_failure` runs as the chosen operation fails (before it returns).
  FaultWatcher(int fail_at, Fault fault, std::function<void()> on_failure = nullptr)
      : fail_at_(fail_at), fault_(fault), on_failure_(std::move(on_failure)) {
    pc::SetDosCallWatcher([this](pc::DosCall* call) { return See(call); });
  }
  ~FaultWatcher() { pc::SetDosCallWatcher(nullptr); }
  FaultWatcher(const FaultWatcher&) = delete;
  FaultWatcher& operator=(const FaultWatcher&) = delete;

  // Every operation seen, the failed one included, in order.
  const std::vector<Op>& ops() const { return ops_; }
  // Whether the chosen operation came, and what it was.
  bool failed() const { return failed_; }
  const Op& failed_op() const { return ops_[static_cast<size_t>(fail_at_ - 1)]; }
  int error() const { return error_; }
  // The operations after the failed one.
  std::vector<Op> After() const {
    if (!failed_) return {};
    return std::vector<Op>(ops_.begin() + fail_at_, ops_.end());
  }
  // How many bytes the successful writes put into files whose path ends with
  // `name`: all that such a file may hold afterwards, nothing more or less.
  size_t BytesWrittenTo(const std::string& name) const { return Written(name); }

 private:
  int See(pc::DosCall* call) {
    ops_.push_back({call->kind, call->path, call->size});
    const bool chosen = static_cast<int>(ops_.size()) == fail_at_;
    if (!chosen) {
      if (call->kind == pc::DosCall::kWrite) written_.push_back({call->path, call->size});
      return pc::kDosOk;
    }
    failed_ = true;
    if (on_failure_) on_failure_();
    if (fault_ == Fault::kShortRead) {
      call->size /= 2;
      return pc::kDosOk;
    }
    error_ = ErrorFor(call->kind);
    return error_;
  }
  size_t Written(const std::string& name) const {
    size_t n = 0;
    for (const auto& [path, size] : written_)
      if (path.size() >= name.size() && path.compare(path.size() - name.size(), name.size(), name) == 0) n += size;
    return n;
  }

  int fail_at_;
  Fault fault_;
  std::function<void()> on_failure_;
  std::vector<Op> ops_;
  std::vector<std::pair<std::string, size_t>> written_;
  bool failed_ = false;
  int error_ = pc::kDosOk;
};

}  // namespace faults

}  // namespace vellomar
