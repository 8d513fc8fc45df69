/*
 * Sends each line to stderr and to the registered sinks, with one mutex guarding the sink list and
 * the echo settings. LogCapture is such a sink: it copies lines into its own list under a second
 * mutex, so they can be read while other threads log.
 */
#include "engine/core/log.h"

#include <cstdio>

namespace eng {

Log::State& Log::state() {
  static State s;
  return s;
}

void Log::write(LogLevel level, std::string_view text) {
  State& s = state();
  std::lock_guard lock(s.mutex);
  if (s.echo && level >= s.echoLevel) {
    const char* tag = level == LogLevel::Info      ? "info"
                      : level == LogLevel::Warning ? "warning"
                                                   : "error";
    std::fprintf(stderr, "[%s] %.*s\n", tag, static_cast<int>(text.size()), text.data());
  }
  if (s.sinks.empty()) return;
  const LogLine line{level, std::string(text)};
  // Sinks run with the mutex held, so a sink that logs or adds or removes sinks would lock it
  // again and deadlock.
  for (auto& [id, sink] : s.sinks) sink(line);
}

int Log::addSink(Sink sink) {
  State& s = state();
  std::lock_guard lock(s.mutex);
  const int id = s.nextId++;
  s.sinks.emplace_back(id, std::move(sink));
  return id;
}

void Log::removeSink(int id) {
  State& s = state();
  // Waits for a write in progress, so the sink is not called again after this returns.
  std::lock_guard lock(s.mutex);
  std::erase_if(s.sinks, [id](const auto& p) { return p.first == id; });
}

void Log::setEchoLevel(LogLevel level) {
  State& s = state();
  std::lock_guard lock(s.mutex);
  s.echoLevel = level;
}

void Log::setEchoEnabled(bool on) {
  State& s = state();
  std::lock_guard lock(s.mutex);
  s.echo = on;
}

LogCapture::LogCapture()
    : sinkId_(Log::addSink([this](const LogLine& line) {
        std::lock_guard lock(mutex_);
        lines_.push_back(line);
      })) {}

LogCapture::~LogCapture() {
  // Must happen while mutex_ and lines_ still exist, because the sink uses both through `this`.
  Log::removeSink(sinkId_);
}

std::vector<LogLine> LogCapture::lines() const {
  std::lock_guard lock(mutex_);
  return lines_;
}

bool LogCapture::contains(LogLevel level, std::string_view fragment) const {
  std::lock_guard lock(mutex_);
  for (const LogLine& l : lines_)
    if (l.level == level && l.text.find(fragment) != std::string::npos) return true;
  return false;
}

int LogCapture::count(LogLevel level) const {
  std::lock_guard lock(mutex_);
  int n = 0;
  for (const LogLine& l : lines_) n += l.level == level;
  return n;
}

void LogCapture::clear() {
  std::lock_guard lock(mutex_);
  lines_.clear();
}

}  // namespace eng
