/*
 * Collects actions under a mutex and runs them in batches.
 */
#include "engine/core/main_thread_queue.h"

namespace eng {

void MainThreadQueue::push(Action action) {
  std::lock_guard lock(mutex_);
  pending_.push_back(std::move(action));
}

int MainThreadQueue::drain() {
  std::vector<Action> batch;
  {
    std::lock_guard lock(mutex_);
    // Taking the batch out lets actions run unlocked, so they can push more without deadlock.
    batch.swap(pending_);
  }
  for (Action& a : batch) a();
  return static_cast<int>(batch.size());
}

bool MainThreadQueue::empty() const {
  std::lock_guard lock(mutex_);
  return pending_.empty();
}

}  // namespace eng
