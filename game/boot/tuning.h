// The values a designer tunes (battle thresholds, speeds, masses, unlock
// levels, the level count), read from content/tuning.txt when a scene is
// built, so tuning needs no rebuild. Lines are "Key = value", "#" starts a
// comment. A value that is missing keeps the built-in default; one that is
// malformed, out of its range or of an unknown key is logged with the file,
// line and key, and the default is kept. The built-in defaults are the
// shipped game's values (ShippedTuning, which tuning.txt repeats: a test
// holds the two equal), so "the default stays" means the designed game.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace eng {
class Engine;
}

namespace crumble {

/// The shipped value of every tuned key, as tuning.txt writes it. The level
/// count has none: it follows the level table unless the file sets it.
const std::map<std::string, std::string>& ShippedTuning();

class Tuning {
 public:
  /// Reads `text` (named `source` in log lines).
  Tuning(const std::string& text, const std::string& source);
  /// The game's tuning file from the content folder (empty when there is none).
  static Tuning Load(eng::Engine& engine);

  /// Applies the value of `key` to `field` when it is a number in [lo, hi].
  void Apply(const std::string& key, float& field, float lo, float hi) const;
  void Apply(const std::string& key, int& field, int lo, int hi) const;
  void Apply(const std::string& key, bool& field) const;
  /// Whether the file gives `key` a value (good or bad).
  bool Has(const std::string& key) const { return entries_.count(key) != 0; }
  /// A list of whole numbers ("0, 5, 10"), each in [lo, hi], of exactly `count` entries.
  void Apply(const std::string& key, std::vector<int>& field, int lo, int hi,
             std::size_t count) const;

 private:
  struct Entry {
    std::string value;
    int line = 0;
  };
  const Entry* Find(const std::string& key) const;
  void Bad(const Entry& e, const std::string& key, const std::string& why) const;
  std::map<std::string, Entry> entries_;
  std::string source_;
};

}  // namespace crumble
