// A program run beside the game, its standard output read as it comes: it
// starts from a list of arguments (no shell reads them), the game looks at
// it once a frame and never waits for it, and one still running when its
// owner goes is stopped. In the browser a program is a script the page runs
// in a worker; a page that cannot, and a build that cannot start programs,
// say so from start().
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace eng {

class ChildProcess {
 public:
  /// Starts `program` with `args`; its standard error is dropped, or read
  /// with its output when `withErrors`. Returns null and says why in `why`
  /// when it cannot start.
  static std::unique_ptr<ChildProcess> start(const std::filesystem::path& program,
                                             const std::vector<std::string>& args, std::string& why,
                                             bool withErrors = false);
  /// This program's own file, to start another of itself (empty where unknown).
  static std::filesystem::path self();
  /// The cores this process may run on (its affinity, as taskset sets it).
  static int usableCores();
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  /// Takes what it printed since the last look; true once it has ended
  /// (and everything it printed has been read).
  bool poll();
  const std::string& output() const { return output_; }
  /// Its exit status once poll() said it ended (-1 when killed by a signal).
  int exitCode() const { return exitCode_; }

 private:
  ChildProcess() = default;
  // Unused where programs cannot be started (the browser build).
  [[maybe_unused]] int pid_ = -1;
  [[maybe_unused]] int pipe_ = -1;
  [[maybe_unused]] bool ended_ = false;
  int exitCode_ = -1;
  std::string output_;
};

}  // namespace eng
