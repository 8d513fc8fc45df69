/*
 * Reads and writes whole files through POSIX calls and reports failures as text instead of
 * throwing them. Both readFile() forms rest on readFileStatus(), and keepLink() falls back on
 * readFile() and writeFileAtomically() when a hard link cannot be made. An empty string from the
 * writing functions means success. The chosen data folder is the one setting kept between calls,
 * and it outranks the environment in dataFolder().
 */
#include "engine/platform/files.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace eng {

namespace {
std::filesystem::path& chosenFolder() {
  static std::filesystem::path folder;
  return folder;
}

std::string errnoText(const char* what, const std::filesystem::path& path,
                      const char* step = nullptr) {
  // The reason is taken first, since building the strings below may allocate and change errno.
  // Callers likewise call this before they close or unlink anything.
  const std::string reason = std::strerror(errno);
  return std::string(what) + " " + path.string() + (step ? std::string(" ") + step : "") + ": " +
         reason;
}

// write() may take only part of the bytes. Of 10000 bytes, a first call that takes 4096 moves p
// forward by 4096 and leaves 5904 for the next round. A call interrupted by a signal is simply
// repeated.
bool writeAll(int fd, std::string_view bytes) {
  const char* p = bytes.data();
  size_t left = bytes.size();
  while (left > 0) {
    const ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
  return true;
}
}  // namespace

std::optional<std::string> readFile(const std::filesystem::path& path) {
  std::string error;
  return readFile(path, std::numeric_limits<std::size_t>::max() - 1, error);
}

std::optional<std::string> readFile(const std::filesystem::path& path, std::size_t maxBytes,
                                    std::string& error) {
  FileRead r = readFileStatus(path, maxBytes);
  if (!r.read()) {
    // error is set only on failure; after a good read it still holds what the caller had in it.
    error = r.error;
    return std::nullopt;
  }
  return std::move(r.bytes);
}

FileRead readFileStatus(const std::filesystem::path& path, std::size_t maxBytes) {
  // The status starts as Failed, so the returns after a failed fstat or read need not set it.
  FileRead r;
  // Not blocking: a pipe without a writer would hold the open for ever.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    // ENOTDIR means that a part of the path is a file and not a folder, so nothing can exist under
    // that name: it counts as missing, not as failed.
    r.status =
        errno == ENOENT || errno == ENOTDIR ? FileRead::Status::Missing : FileRead::Status::Failed;
    r.error = errnoText("cannot open", path);
    return r;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    r.error = errnoText("cannot read", path);
    ::close(fd);
    return r;
  }
  // The check is made on the open descriptor and not on the path, so the file that was checked is
  // the one that is read, even if the name is replaced in between.
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    r.status = FileRead::Status::NotAFile;
    r.error = path.string() + " is not a regular file";
    return r;
  }
  char chunk[65536];
  for (;;) {
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n < 0) {
      if (errno == EINTR) continue;
      r.error = errnoText("cannot read", path);
      ::close(fd);
      r.bytes.clear();
      return r;
    }
    if (n == 0) break;
    // r.bytes never exceeds maxBytes, so the subtraction cannot wrap, while adding n to the size
    // could with a huge bound. With a bound of 100000, a first chunk of 65536 leaves 34464, and a
    // following chunk of 40000 is refused. A file of exactly maxBytes passes.
    if (static_cast<std::size_t>(n) > maxBytes - r.bytes.size()) {
      ::close(fd);
      r.status = FileRead::Status::TooLarge;
      r.error = path.string() + " is larger than " + std::to_string(maxBytes) + " bytes";
      r.bytes.clear();
      return r;
    }
    r.bytes.append(chunk, static_cast<std::size_t>(n));
  }
  ::close(fd);
  r.status = FileRead::Status::Read;
  return r;
}

std::string writeFileAtomically(const std::filesystem::path& path, std::string_view bytes) {
  std::error_code ec;
  // A bare file name has no parent path, so the current folder stands in for it.
  const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : ".";
  std::filesystem::create_directories(folder, ec);
  if (ec) return "cannot create folder " + folder.string() + ": " + ec.message();

  // Failures name the file being written, never the temporary one (its name
  // changes at every try, and the reason is the same).
  static thread_local std::mt19937 rng(std::random_device{}());
  // The temporary file sits beside its target because rename() works only within one file system.
  const std::filesystem::path temp =
      folder / ("." + path.filename().string() + ".tmp" + std::to_string(rng() % 1000000));
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return errnoText("cannot write", path, "(making its temporary file)");
  // The bytes must reach the disk before the rename. In the other order, a power cut could leave
  // the new name on a file whose content was never stored.
  if (!writeAll(fd, bytes) || ::fsync(fd) != 0) {
    const std::string err = errnoText("cannot write", path);
    ::close(fd);
    ::unlink(temp.c_str());
    return err;
  }
  if (::close(fd) != 0) {
    const std::string err = errnoText("cannot write", path, "(closing its temporary file)");
    ::unlink(temp.c_str());
    return err;
  }
  // Until this call the old file is untouched, so the failures above lose only the temporary file.
  // Readers that already have the old file open keep reading the old content.
  if (::rename(temp.c_str(), path.c_str()) != 0) {
    const std::string err = errnoText("cannot replace", path);
    ::unlink(temp.c_str());
    return err;
  }
  // Make the rename itself durable.
  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return {};
}

std::string appendWhole(const std::filesystem::path& path, std::string_view bytes) {
  // Never through a link: what it points to is not this file to grow.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0 && errno == ELOOP)
    return "cannot append to " + path.string() +
           ": it is a link, and nothing is written through a link";
  if (fd < 0) return errnoText("cannot append to", path);
  struct stat st {};
  // The size before the write is the point to cut back to; -1 means it is unknown, and then
  // nothing is cut.
  const off_t before = ::fstat(fd, &st) == 0 ? st.st_size : -1;
  const ssize_t n = ::write(fd, bytes.data(), bytes.size());
  std::string err;
  // If 120 bytes of a 200-byte record fit after 500 existing ones, the file is cut back from 620
  // to 500 bytes and the text reports 120 of 200.
  if (n != static_cast<ssize_t>(bytes.size())) {
    err = n < 0 ? errnoText("cannot append to", path)
                : "cannot append to " + path.string() + ": only " + std::to_string(n) + " of " +
                      std::to_string(bytes.size()) + " bytes fitted";
    if (n > 0 && before >= 0 && ::ftruncate(fd, before) != 0)
      err += "; the partial record could not be taken back";
  }
  ::close(fd);
  return err;
}

std::filesystem::path freeFileName(const std::filesystem::path& wanted) {
  std::error_code ec;
  if (!std::filesystem::exists(wanted, ec)) return wanted;
  // With a.txt and a.txt-2 present, the result is a.txt-3: the number follows the whole name,
  // extension included.
  for (int n = 2;; ++n) {
    std::filesystem::path candidate = wanted.string() + "-" + std::to_string(n);
    if (!std::filesystem::exists(candidate, ec)) return candidate;
  }
}

std::string keepLink(const std::filesystem::path& path, const std::filesystem::path& link) {
  const std::filesystem::path temp = link.string() + ".tmp-link";
  std::error_code ec;
  // A run that was stopped midway may have left this name behind, and link() refuses a name that
  // exists.
  std::filesystem::remove(temp, ec);
  // Since link() cannot replace a file, the new link is made under a spare name and renamed over
  // the old one, so link never goes missing in between.
  if (::link(path.c_str(), temp.c_str()) == 0) {
    if (::rename(temp.c_str(), link.c_str()) == 0) {
      // When the link already was this very file (kept twice with no write
      // between), rename leaves both names in place: the spare one goes.
      ::unlink(temp.c_str());
      return {};
    }
    const std::string err = errnoText("cannot replace", link);
    ::unlink(temp.c_str());
    return err;
  }
  // No hard links on this file system: copy instead.
  std::string why;
  const auto bytes = readFile(path, std::numeric_limits<std::size_t>::max() - 1, why);
  // link() also fails when path itself cannot be reached; the copy then fails too, and its reason
  // is the one returned.
  if (!bytes) return why;
  return writeFileAtomically(link, *bytes);
}

std::filesystem::path dataFolder() {
  // A variable that is set but empty counts as unset in the checks below. With none of them
  // usable, the folder lies in the system's temporary directory.
  if (!chosenFolder().empty()) return chosenFolder();
  if (const char* env = std::getenv("CRUMBLE_DATA_DIR"); env && *env) return env;
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg)
    return std::filesystem::path(xdg) / "Crumble";
  if (const char* home = std::getenv("HOME"); home && *home)
    return std::filesystem::path(home) / ".local" / "share" / "Crumble";
  return std::filesystem::temp_directory_path() / "Crumble";
}

void setDataFolder(const std::filesystem::path& folder) {
  chosenFolder() = folder;
}

void resetDataFolder() {
  chosenFolder().clear();
}

}  // namespace eng
