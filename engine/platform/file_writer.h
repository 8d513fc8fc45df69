// Durable writes off the main thread. The game hands over the bytes of a
// file; one writer thread puts them on disk atomically (temporary file,
// fsync, rename, fsync of the folder), optionally keeping the file it
// replaces as a backup. Writes of the same file coalesce: while one is
// queued, a newer one takes its place (the last one wins, and the order per
// file is kept). A kill at any moment loses at most what is still queued,
// never the file. A build without threads writes in place, at once.
//
// The file a write replaces becomes the backup only when it is known to be
// good: one this writer wrote, or one its owner vouched for (trust()). A file
// found damaged is never rotated into the backup, so the backup keeps what
// it holds until a good file replaces the damaged one.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>

namespace eng {

class Engine;

/// What became of a write: `error` when the file was not replaced,
/// `backupError` when it was but the file it replaced could not be kept.
struct WriteResult {
  std::string error;
  std::string backupError;
  bool ok() const { return error.empty() && backupError.empty(); }
};

class FileWriter {
 public:
  /// One per engine: engine.service<FileWriter>().
  explicit FileWriter(Engine&) {}
  FileWriter() = default;
  /// Writes whatever is still queued, then stops the thread.
  ~FileWriter();
  FileWriter(const FileWriter&) = delete;
  FileWriter& operator=(const FileWriter&) = delete;

  /// Queues `bytes` to replace `path`. With a `backup` path, the file on disk
  /// before this write is kept there first (when there is one and it is
  /// trusted).
  void write(const std::filesystem::path& path, std::string bytes,
             std::filesystem::path backup = {});
  /// Vouches for the file now at `path` (it was read and found good): the
  /// next write may keep it as the backup.
  void trust(const std::filesystem::path& path);
  /// Blocks until everything queued so far is on disk (or has failed).
  void flush();
  /// How the latest write of `path` that finished since the last asking went
  /// (nullopt when none finished). Asking clears it.
  std::optional<WriteResult> takeNews(const std::filesystem::path& path);
  /// The failure of that write, if it failed (empty otherwise).
  std::string takeFailure(const std::filesystem::path& path) {
    const auto news = takeNews(path);
    return news ? news->error : std::string();
  }
  /// Writes put on disk so far (tests and benchmarks).
  std::uint64_t completed() const;
  /// Called after each write that reached the disk, with its path (on the
  /// writer's thread): the browser copies its files to lasting storage then.
  void setWrittenHook(std::function<void(const std::filesystem::path&)> hook);

 private:
  struct Job {
    std::filesystem::path path;
    std::string bytes;
    std::filesystem::path backup;
  };
  void run();
  /// Writes `job` and records how it went; called without the lock held.
  void perform(const Job& job);

  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable idle_;
  std::deque<Job> queue_;
  std::map<std::filesystem::path, WriteResult> news_;
  std::set<std::filesystem::path> trusted_;
  bool busy_ = false;
  bool stopping_ = false;
  std::uint64_t completed_ = 0;
  std::function<void(const std::filesystem::path&)> written_;
  std::thread thread_;  // started by the first write
};

/// Writes `bytes` to `path` atomically and durably, first keeping the file it
/// replaces as `backup` (a link to it: the new file is a new file) when a
/// backup is named and the file exists. A backup that cannot be kept does not
/// stop the write; the result says both.
WriteResult writeFileKeepingBackup(const std::filesystem::path& path, std::string_view bytes,
                                   const std::filesystem::path& backup);

}  // namespace eng
