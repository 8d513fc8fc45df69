#include "engine/platform/files.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>

#include <fcntl.h>
#include <unistd.h>

namespace eng {

namespace {
std::filesystem::path& chosenFolder() {
  static std::filesystem::path folder;
  return folder;
}

std::string errnoText(const char* what, const std::filesystem::path& path) {
  return std::string(what) + " " + path.string() + ": " + std::strerror(errno);
}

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
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::optional<std::string> readFile(const std::filesystem::path& path, std::size_t maxBytes,
                                    std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "cannot open " + path.string();
    return std::nullopt;
  }
  std::string out;
  char chunk[65536];
  while (in) {
    in.read(chunk, sizeof chunk);
    out.append(chunk, static_cast<std::size_t>(in.gcount()));
    if (out.size() > maxBytes) {
      error = path.string() + " is larger than " + std::to_string(maxBytes) + " bytes";
      return std::nullopt;
    }
  }
  return out;
}

std::string writeFileAtomically(const std::filesystem::path& path, std::string_view bytes) {
  std::error_code ec;
  const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : ".";
  std::filesystem::create_directories(folder, ec);
  if (ec) return "cannot create folder " + folder.string() + ": " + ec.message();

  static thread_local std::mt19937 rng(std::random_device{}());
  const std::filesystem::path temp =
      folder / ("." + path.filename().string() + ".tmp" + std::to_string(rng() % 1000000));
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return errnoText("cannot create", temp);
  if (!writeAll(fd, bytes) || ::fsync(fd) != 0) {
    const std::string err = errnoText("cannot write", temp);
    ::close(fd);
    ::unlink(temp.c_str());
    return err;
  }
  if (::close(fd) != 0) {
    const std::string err = errnoText("cannot close", temp);
    ::unlink(temp.c_str());
    return err;
  }
  if (::rename(temp.c_str(), path.c_str()) != 0) {
    const std::string err = errnoText("cannot rename over", path);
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

std::filesystem::path freeFileName(const std::filesystem::path& wanted) {
  std::error_code ec;
  if (!std::filesystem::exists(wanted, ec)) return wanted;
  for (int n = 2;; ++n) {
    std::filesystem::path candidate = wanted.string() + "-" + std::to_string(n);
    if (!std::filesystem::exists(candidate, ec)) return candidate;
  }
}

std::string keepCopy(const std::filesystem::path& path, const std::filesystem::path& link) {
  const std::filesystem::path temp = link.string() + ".tmp-link";
  std::error_code ec;
  std::filesystem::remove(temp, ec);
  if (::link(path.c_str(), temp.c_str()) == 0) {
    if (::rename(temp.c_str(), link.c_str()) == 0) {
      // When the copy already was this very file (kept twice with no write
      // between), rename leaves both names in place: the spare one goes.
      ::unlink(temp.c_str());
      return {};
    }
    const std::string err = errnoText("cannot rename over", link);
    ::unlink(temp.c_str());
    return err;
  }
  // No hard links on this file system: copy instead.
  const auto bytes = readFile(path);
  if (!bytes) return "cannot read " + path.string();
  return writeFileAtomically(link, *bytes);
}

std::filesystem::path dataFolder() {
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
