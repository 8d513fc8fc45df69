/*
 * Hands file writes to one background thread through a queue guarded by mutex_, which also guards
 * the results, the trusted paths and the flags. write() queues or replaces a job and wakes run(),
 * which takes jobs from the front and calls perform() with the lock released, so callers can go on
 * queuing during slow disk work. Results wait in news_ until takeNews() collects them.
 */
#include "engine/platform/file_writer.h"

#include "engine/core/threads.h"
#include "engine/platform/files.h"

namespace eng {

FileWriter::~FileWriter() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  // No thread exists if nothing was ever queued. Otherwise the join lasts until run() has emptied
  // the queue.
  if (thread_.joinable()) thread_.join();
}

void FileWriter::write(const std::filesystem::path& path, std::string bytes,
                       std::filesystem::path backup) {
  if constexpr (!kHasThreads) {
    perform({path, std::move(bytes), std::move(backup)});
    return;
  }
  {
    std::lock_guard lock(mutex_);
    bool replaced = false;
    // A job the thread has already taken is no longer in the queue, so a newer write of that file
    // lines up behind it. A replaced job keeps its place in the queue.
    for (Job& job : queue_)
      if (job.path == path) {
        job.bytes = std::move(bytes);
        job.backup = std::move(backup);
        replaced = true;
        break;
      }
    if (!replaced) queue_.push_back({path, std::move(bytes), std::move(backup)});
    // Started under the lock, so two first writes at once cannot start two threads.
    if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
  }
  wake_.notify_one();
}

void FileWriter::flush() {
  std::unique_lock lock(mutex_);
  // The queue is already empty while the last job is being written; busy_ covers that gap.
  idle_.wait(lock, [this] { return queue_.empty() && !busy_; });
}

std::optional<WriteResult> FileWriter::takeNews(const std::filesystem::path& path) {
  std::lock_guard lock(mutex_);
  auto it = news_.find(path);
  if (it == news_.end()) return std::nullopt;
  WriteResult news = std::move(it->second);
  news_.erase(it);
  return news;
}

void FileWriter::trust(const std::filesystem::path& path) {
  std::lock_guard lock(mutex_);
  trusted_.insert(path);
}

std::uint64_t FileWriter::completed() const {
  std::lock_guard lock(mutex_);
  return completed_;
}

void FileWriter::setWrittenHook(std::function<void(const std::filesystem::path&)> hook) {
  std::lock_guard lock(mutex_);
  written_ = std::move(hook);
}

void FileWriter::perform(const Job& job) {
  bool keepBackup = false;
  {
    std::lock_guard lock(mutex_);
    keepBackup = !job.backup.empty() && trusted_.count(job.path) != 0;
  }
  const WriteResult result = writeFileKeepingBackup(
      job.path, job.bytes, keepBackup ? job.backup : std::filesystem::path());
  // The hook is copied under the lock and called after it is released, so it may call takeNews()
  // or completed() without deadlocking on mutex_.
  std::function<void(const std::filesystem::path&)> written;
  {
    std::lock_guard lock(mutex_);
    if (result.error.empty()) {
      trusted_.insert(job.path);  // a file this writer wrote whole
      ++completed_;
      written = written_;
    }
    news_[job.path] = result;
  }
  if (written) written(job.path);
}

void FileWriter::run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
    // The stop flag alone does not end the loop: jobs still queued are written first.
    if (queue_.empty()) break;  // stopping, and everything is written
    Job job = std::move(queue_.front());
    queue_.pop_front();
    busy_ = true;
    lock.unlock();
    perform(job);
    lock.lock();
    busy_ = false;
    if (queue_.empty()) idle_.notify_all();
  }
  idle_.notify_all();
}

WriteResult writeFileKeepingBackup(const std::filesystem::path& path, std::string_view bytes,
                                   const std::filesystem::path& backup) {
  WriteResult result;
  std::error_code ec;
  if (!backup.empty() && std::filesystem::exists(path, ec))
    if (std::string err = keepLink(path, backup); !err.empty())
      result.backupError = "the backup " + backup.string() + " could not be kept: " + err;
  result.error = writeFileAtomically(path, bytes);
  return result;
}

}  // namespace eng
