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
