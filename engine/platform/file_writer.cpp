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
    for (Job& job : queue_)
      if (job.path == path) {
        job.bytes = std::move(bytes);
        job.backup = std::move(backup);
        replaced = true;
        break;
      }
    if (!replaced) queue_.push_back({path, std::move(bytes), std::move(backup)});
    if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
  }
  wake_.notify_one();
}

void FileWriter::flush() {
  std::unique_lock lock(mutex_);
  idle_.wait(lock, [this] { return queue_.empty() && !busy_; });
}

std::string FileWriter::takeFailure(const std::filesystem::path& path) {
  std::lock_guard lock(mutex_);
  auto it = failures_.find(path);
  if (it == failures_.end()) return {};
  std::string failure = std::move(it->second);
  failures_.erase(it);
  return failure;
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
  const std::string failure = writeFileKeepingBackup(job.path, job.bytes, job.backup);
  std::function<void(const std::filesystem::path&)> written;
  {
    std::lock_guard lock(mutex_);
    if (failure.empty()) {
      failures_.erase(job.path);
      ++completed_;
      written = written_;
    } else {
      failures_[job.path] = failure;
    }
  }
  if (written) written(job.path);
}

void FileWriter::run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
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

std::string writeFileKeepingBackup(const std::filesystem::path& path, std::string_view bytes,
                                   const std::filesystem::path& backup) {
  std::error_code ec;
  if (!backup.empty() && std::filesystem::exists(path, ec)) {
    // The backup is a link to the old file: the file itself stays in place the whole time.
    if (const std::string err = keepCopy(path, backup); !err.empty())
      return "cannot keep the backup: " + err;
  }
  return writeFileAtomically(path, bytes);
}

}  // namespace eng
