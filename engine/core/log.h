// The engine log: info, warning and error lines to stderr and to any number
// of sinks (tests capture lines through one). Safe to call from any thread.
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace eng {

enum class LogLevel { Info, Warning, Error };

struct LogLine {
  LogLevel level;
  std::string text;
};

class Log {
 public:
  using Sink = std::function<void(const LogLine&)>;

  static void info(std::string_view text) { write(LogLevel::Info, text); }
  static void warning(std::string_view text) { write(LogLevel::Warning, text); }
  static void error(std::string_view text) { write(LogLevel::Error, text); }
  static void write(LogLevel level, std::string_view text);

  /// Adds a sink; returns an id for removeSink.
  static int addSink(Sink sink);
  static void removeSink(int id);
  /// Lowest level echoed to stderr (Info by default; tests raise it to keep output short).
  static void setEchoLevel(LogLevel level);
  /// Echoes nothing to stderr at all (fuzzing); sinks still get every line.
  static void setEchoEnabled(bool on);

 private:
  struct State {
    std::mutex mutex;
    std::vector<std::pair<int, Sink>> sinks;
    int nextId = 1;
    LogLevel echoLevel = LogLevel::Info;
    bool echo = true;
  };
  static State& state();
};

/// Collects every line while alive. For tests and tools.
class LogCapture {
 public:
  LogCapture();
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;
  std::vector<LogLine> lines() const;
  /// True when some line of `level` contains `fragment`.
  bool contains(LogLevel level, std::string_view fragment) const;
  int count(LogLevel level) const;
  void clear();

 private:
  mutable std::mutex mutex_;
  std::vector<LogLine> lines_;
  int sinkId_;
};

}  // namespace eng
