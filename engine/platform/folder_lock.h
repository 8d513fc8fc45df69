// One owner per data folder: a game holds an advisory lock on a file in its
// data folder for as long as it runs, so a second game started on the same
// folder (a double launch) can tell, and plays nothing it could not save.
// The kernel lets the lock go when its holder ends, however it ends (a kill
// leaves no stale lock behind). Where the platform has no such locks (the
// browser), every lock is taken.
#pragma once

#include <filesystem>
#include <string>

namespace eng {

class FolderLock {
 public:
  /// The name of the lock file in the folder.
  static constexpr const char* kFileName = "crumble.lock";

  /// Tries to take the lock of `folder` (made when missing); never waits.
  explicit FolderLock(const std::filesystem::path& folder);
  ~FolderLock();
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

  /// This process owns the folder.
  bool held() const { return fd_ >= 0; }
  /// Why the lock is not held: another process holds it (`busy`), or the
  /// lock file could not be made (the reason, naming the file).
  bool busy() const { return busy_; }
  const std::string& error() const { return error_; }
  const std::filesystem::path& folder() const { return folder_; }

 private:
  std::filesystem::path folder_;
  int fd_ = -1;
  bool busy_ = false;
  std::string error_;
};

}  // namespace eng
