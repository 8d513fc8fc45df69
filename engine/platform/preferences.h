// Key-value preferences (integers, floats, text) kept in "prefs.json" in the
// data folder. Changes are written atomically at the end of the frame that
// made them (and on save()), and read back on the next run.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <variant>

#include "engine/core/fault_log.h"

namespace eng {

class Preferences {
 public:
  /// Reads the file now; a missing file is an empty store. Every valid entry
  /// is kept; a bad entry (a wrong type, a number out of range) is logged
  /// with its key and left out; a file that cannot be read at all starts
  /// empty. Either way the damaged file is kept under a name of its own
  /// (prefs.json.damaged, then prefs.json.damaged-2, ...). A file that
  /// exists but cannot be read just now (an I/O error) is no damaged file: it
  /// is left as it is, and this run keeps its preferences in memory only.
  /// A read-only store (a tool that looks) never writes nor moves anything.
  explicit Preferences(std::filesystem::path file, bool readOnly = false);

  int getInt(const std::string& key, int fallback = 0) const;
  float getFloat(const std::string& key, float fallback = 0.0f) const;
  std::string getString(const std::string& key, const std::string& fallback = "") const;
  bool hasKey(const std::string& key) const { return values_.count(key) != 0; }
  void setInt(const std::string& key, int value);
  void setFloat(const std::string& key, float value);
  void setString(const std::string& key, const std::string& value);
  void deleteKey(const std::string& key);
  void deleteAll();

  /// Writes if anything changed. Returns false when the write failed: the
  /// first failure of a run of them is logged with its reason, the repeats
  /// are counted, and the first success after them says so. A store whose
  /// file could not be read nor kept aside is never written (the file may
  /// still hold what a later run can read).
  bool save();
  /// The end of a frame: saves what changed, but after a failed write waits
  /// (1 s, then twice as long each time, up to a minute) before the next try.
  /// `now` is in seconds on any steady clock.
  void saveIfDue(double now);
  bool dirty() const { return dirty_; }
  /// Saves that reached the disk so far (the browser copies its files to
  /// lasting storage after each).
  std::uint64_t saves() const { return saves_; }
  const std::filesystem::path& file() const { return file_; }

 private:
  using Value = std::variant<int, float, std::string>;
  void load();
  std::filesystem::path file_;
  std::map<std::string, Value> values_;
  bool dirty_ = false;
  bool writable_ = true;
  bool readOnly_ = false;
  std::uint64_t saves_ = 0;
  FaultLog fault_;
  double retryAt_ = 0.0;
  double retryDelay_ = 1.0;
};

}  // namespace eng
