// A fault that may go on for a while (a full disk, a read-only folder) in
// the log without flooding it: one line when it starts, with its reason;
// the repeats counted, not logged; one line when it clears, with the count.
// For one owner on one thread.
#pragma once

#include <string>

#include "engine/core/log.h"

namespace eng {

class FaultLog {
 public:
  /// `what` names the thing that fails, as in "saving Save/Account.dat".
  explicit FaultLog(std::string what, LogLevel level = LogLevel::Error)
      : what_(std::move(what)), level_(level) {}

  /// Another failure. Returns true when it starts the fault (and was logged).
  bool failed(const std::string& reason) {
    ++count_;
    if (count_ > 1) return false;
    reason_ = reason;
    Log::write(level_, what_ + " failed: " + reason +
                           " (until it works again, repeats are counted, not logged)");
    return true;
  }
  /// It worked: ends a fault that was on, with one line.
  void succeeded() {
    if (count_ == 0) return;
    Log::write(level_ == LogLevel::Error ? LogLevel::Warning : level_,
               what_ + " works again, after " + std::to_string(count_) + " failure" +
                   (count_ == 1 ? "" : "s"));
    count_ = 0;
    reason_.clear();
  }
  bool active() const { return count_ > 0; }
  int count() const { return count_; }
  /// The reason the fault started with (empty while none is on).
  const std::string& reason() const { return reason_; }

 private:
  std::string what_;
  LogLevel level_;
  int count_ = 0;
  std::string reason_;
};

}  // namespace eng
