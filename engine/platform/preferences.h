// Key-value preferences (integers, floats, text) kept in "prefs.json" in the
// data folder. Changes are written atomically at the end of the frame that
// made them (and on save()), and read back on the next run.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <variant>

namespace eng {

class Preferences {
 public:
  /// Reads the file now; a missing file is an empty store. Every valid entry
  /// is kept; a bad entry (a wrong type, a number out of range) is logged
  /// with its key and left out; a file that cannot be read at all starts
  /// empty. Either way a copy of the damaged file is kept under a name of its
  /// own (prefs.json.damaged, then prefs.json.damaged-2, ...).
  explicit Preferences(std::filesystem::path file);

  int getInt(const std::string& key, int fallback = 0) const;
  float getFloat(const std::string& key, float fallback = 0.0f) const;
  std::string getString(const std::string& key, const std::string& fallback = "") const;
  bool hasKey(const std::string& key) const { return values_.count(key) != 0; }
  void setInt(const std::string& key, int value);
  void setFloat(const std::string& key, float value);
  void setString(const std::string& key, const std::string& value);
  void deleteKey(const std::string& key);
  void deleteAll();

  /// Writes if anything changed. Returns false (and logs) when the write failed.
  bool save();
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
  std::uint64_t saves_ = 0;
};

}  // namespace eng
