// Actions pushed from any thread, run on the main thread when the frame
// driver drains the queue (once per frame).
#pragma once

#include <functional>
#include <mutex>
#include <vector>

namespace eng {

class MainThreadQueue {
 public:
  using Action = std::function<void()>;
  /// Thread-safe.
  void push(Action action);
  /// Main thread: runs every action queued before the call, in order. Actions
  /// queued while draining run on the next drain. Returns how many ran.
  int drain();
  bool empty() const;

 private:
  mutable std::mutex mutex_;
  std::vector<Action> pending_;
};

}  // namespace eng
