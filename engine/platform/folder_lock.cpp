#include "engine/platform/folder_lock.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

#if !defined(__EMSCRIPTEN__)
#include <sys/file.h>
#endif

namespace eng {

FolderLock::FolderLock(const std::filesystem::path& folder) : folder_(folder) {
#if defined(__EMSCRIPTEN__)
  fd_ = 0;  // one page is one process: nothing to share the folder with here
#else
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  const std::filesystem::path file = folder / kFileName;
  // Not truncated and never removed: removing a lock file races with the
  // next owner's open of it.
  const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0) {
    error_ = "cannot open " + file.string() + ": " + std::strerror(errno);
    return;
  }
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    busy_ = errno == EWOULDBLOCK;
    error_ = busy_ ? folder.string() + " is in use by another game"
                   : "cannot lock " + file.string() + ": " + std::strerror(errno);
    ::close(fd);
    return;
  }
  // The owner's process id, for a person who looks (nothing reads it).
  const std::string pid = std::to_string(::getpid()) + "\n";
  if (::ftruncate(fd, 0) == 0) {
    [[maybe_unused]] const ssize_t n = ::write(fd, pid.data(), pid.size());
  }
  fd_ = fd;
#endif
}

FolderLock::~FolderLock() {
#if !defined(__EMSCRIPTEN__)
  if (fd_ >= 0) ::close(fd_);  // closing the last descriptor lets the lock go
#endif
}

}  // namespace eng
