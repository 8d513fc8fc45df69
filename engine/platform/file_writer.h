// Durable writes off the main thread. The game hands over the bytes of a
// file; one writer thread puts them on disk atomically (temporary file,
// fsync, rename, fsync of the folder), optionally keeping the file it
// replaces as a backup (by a hard link, so the file itself always exists).
// Writes of the same file coalesce: while one is queued, a newer one takes
// its place (the last one wins, and the order per file is kept). A kill at
// any moment loses at most what is still queued, never the file. A build
// without threads writes in place, at once.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>

namespace eng {

class Engine;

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
  /// before this write is kept there first (when there is one).
  void write(const std::filesystem::path& path, std::string bytes,
             std::filesystem::path backup = {});
  /// Blocks until everything queued so far is on disk (or has failed).
  void flush();
  /// The failure of the latest write of `path` that failed, if no write of
  /// it succeeded since; empty when none. Asking clears it.
  std::string takeFailure(const std::filesystem::path& path);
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
  std::map<std::filesystem::path, std::string> failures_;
  bool busy_ = false;
  bool stopping_ = false;
  std::uint64_t completed_ = 0;
  std::function<void(const std::filesystem::path&)> written_;
  std::thread thread_;  // started by the first write
};

/// Writes `bytes` to `path` atomically and durably, keeping the file it
/// replaces as `backup` when one is named and the file exists. Returns an
/// empty text on success, else what went wrong (the file is then unchanged).
std::string writeFileKeepingBackup(const std::filesystem::path& path, std::string_view bytes,
                                   const std::filesystem::path& backup);

}  // namespace eng
