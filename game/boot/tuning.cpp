/*
 * Lets a text file override the game's tunable numbers. The constructor turns the text into
 * entries that remember their line, and each Apply() overload looks one up, checks it and writes
 * it into the caller's field. The scalar overloads first write the shipped value, so a missing or
 * bad entry falls back to that. The list of known keys is checked from both sides: against what
 * the file contains and against what the code asks for.
 */
#include "game/boot/tuning.h"

#include <mutex>
#include <set>

#include "engine/core/log.h"
#include "engine/core/parse.h"
#include "engine/scene/engine.h"
#include "game/save/string_manager.h"

namespace crumble {

namespace {

/// Every key the game applies. A key in the file that is none of these is a
/// typo or a leftover, and a designer should hear of it.
const std::set<std::string>& KnownKeys() {
  // A key newly passed to Apply() must be added here, or Find() logs an error on each lookup and a
  // file that sets the key is told it changes nothing.
  static const std::set<std::string> keys = {
      "AdManager.mAdsCD",
      "AudioManager.mCollisionAudioCD",
      "AudioManager.mGlassBreakAudioCD",
      "Ball.mass",
      "Ball.radius",
      "BattleController.mDelayTime",
      "BattleController.mDestroyOffset",
      "BattleController.mDestroyRate",
      "BattleController.mJudgeOnHeight",
      "BattleController.mLevelCount",
      "GameController.mCubeMass",
      "LoadGame.mLoadUISpeed",
      "PlayerController.mConstantRate",
      "PlayerController.mExplodeForce",
      "PlayerController.mExplodeRadius",
      "PlayerController.mJumpPower",
      "PlayerController.mRate",
      "PlayerController.mTime",
  };
  return keys;
}

}  // namespace

const std::map<std::string, std::string>& ShippedTuning() {
  // Kept as text so that the values pass through the same number parsers as the file's. A known
  // key may be absent, as BattleController.mLevelCount is: its field then keeps what it held
  // unless the file sets it.
  static const std::map<std::string, std::string> values = {
      {"AdManager.mAdsCD", "30"},
      {"AudioManager.mCollisionAudioCD", "0.1"},
      {"AudioManager.mGlassBreakAudioCD", "0.1"},
      {"Ball.mass", "10"},
      {"Ball.radius", "0.45"},
      {"BattleController.mDelayTime", "1.2"},
      {"BattleController.mDestroyOffset", "1.0"},
      {"BattleController.mDestroyRate", "0.5"},
      {"BattleController.mJudgeOnHeight", "true"},
      {"GameController.mCubeMass", "1"},
      {"LoadGame.mLoadUISpeed", "1"},
      {"PlayerController.mConstantRate", "20"},
      {"PlayerController.mExplodeForce", "500"},
      {"PlayerController.mExplodeRadius", "100"},
      {"PlayerController.mJumpPower", "2"},
      {"PlayerController.mRate", "17"},
      {"PlayerController.mTime", "1"},
  };
  return values;
}

// When a key is reported more than once, the last value and its line replace the earlier ones.
Tuning::Tuning(const std::string& text, const std::string& source) : source_(source) {
  ForEachKeyValue(text, source_,
                  [this](const std::string& key, const std::string& value, int line) {
                    entries_[key] = {Trim(value), line};
                  });
  // The file is read for each scene that is built: each unknown key is said once a run.
  static std::mutex mutex;
  // Shared by all Tuning objects, hence the mutex; a per-object set would repeat the warnings at
  // each load.
  static std::set<std::string> said;
  for (const auto& [key, entry] : entries_) {
    if (KnownKeys().count(key)) continue;
    std::lock_guard lock(mutex);
    // The source is part of the entry, so the same unknown key in two sources is reported for
    // both. insert() yields false in `second` when the pair was already there.
    if (!said.insert(source_ + "\n" + key).second) continue;
    eng::Log::warning(source_ + " line " + std::to_string(entry.line) + ": unknown key \"" +
                      Printable(key) + "\"; it changes nothing");
  }
}

Tuning Tuning::Load(eng::Engine& engine) {
  // A file that cannot be loaded becomes empty text, which gives no entries, so the shipped values
  // apply.
  return Tuning(engine.resources().loadText("tuning.txt").value_or(""), "tuning.txt");
}

// Returns nullptr when the file does not set the key. The pointer leads into entries_, so it must
// not outlive this object. An unlisted key is reported but still looked up.
const Tuning::Entry* Tuning::Find(const std::string& key) const {
  if (!KnownKeys().count(key))
    eng::Log::error("tuning key \"" + key + "\" is applied but not listed as known");
  const auto it = entries_.find(key);
  if (it == entries_.end()) return nullptr;
  return &it->second;
}

// Its closing words hold only because callers leave the field alone after a failed check; keep
// that when adding an overload.
void Tuning::Bad(const Entry& e, const std::string& key, const std::string& why) const {
  eng::Log::error(source_ + " line " + std::to_string(e.line) + ": " + key + " = \"" +
                  Printable(e.value) + "\" " + why + "; the default stays");
}

namespace {
/// The shipped value of `key` (nullptr for a key without one).
const std::string* Shipped(const std::string& key) {
  const auto it = ShippedTuning().find(key);
  return it == ShippedTuning().end() ? nullptr : &it->second;
}
}  // namespace

// Both bounds are allowed values. For Ball.radius with bounds 0.1 and 1, the field first becomes
// 0.45; a file value of 0.6 then replaces it, while 5 is logged and 0.45 stays.
void Tuning::Apply(const std::string& key, float& field, float lo, float hi) const {
  // Done before the lookup, so the field is reset to the shipped value even when the file does not
  // mention the key.
  if (const std::string* v = Shipped(key))
    if (const auto f = eng::parseFloat(*v)) field = *f;
  const Entry* e = Find(key);
  if (!e) return;
  const auto v = eng::parseFloat(e->value);
  if (!v || *v < lo || *v > hi)
    Bad(*e, key, "is not a number from " + eng::formatNumber(lo) + " to " + eng::formatNumber(hi));
  else
    field = *v;
}

void Tuning::Apply(const std::string& key, int& field, int lo, int hi) const {
  if (const std::string* v = Shipped(key))
    if (const auto i = eng::parseInteger(*v, lo, hi)) field = static_cast<int>(*i);
  const Entry* e = Find(key);
  if (!e) return;
  // The bounds are ints themselves, so a value accepted within them fits the cast below.
  const auto v = eng::parseInteger(e->value, lo, hi);
  if (!v)
    Bad(*e, key, "is not a whole number from " + std::to_string(lo) + " to " + std::to_string(hi));
  else
    field = static_cast<int>(*v);
}

void Tuning::Apply(const std::string& key, bool& field) const {
  if (const std::string* v = Shipped(key)) field = *v == "true" || *v == "True";
  const Entry* e = Find(key);
  if (!e) return;
  // Only these spellings count; "1" or "TRUE" is reported and the field keeps its value.
  if (e->value == "true" || e->value == "True")
    field = true;
  else if (e->value == "false" || e->value == "False")
    field = false;
  else
    Bad(*e, key, "is not true or false");
}

// All or nothing: the numbers are gathered in a local list and the field is replaced only when
// each part and the count are right. With count 3, "4,5,6" is taken, while "4,x,6" and "4,5" leave
// the field as it was. No shipped value is applied here, so the fallback is whatever the caller
// had in the field.
void Tuning::Apply(const std::string& key, std::vector<int>& field, int lo, int hi,
                   std::size_t count) const {
  const Entry* e = Find(key);
  if (!e) return;
  std::vector<int> values;
  for (const std::string& part : SplitFields(e->value, ',')) {
    const auto v = eng::parseInteger(part, lo, hi);
    if (!v) {
      Bad(*e, key,
          "has \"" + Printable(part) + "\", not a whole number from " + std::to_string(lo) +
              " to " + std::to_string(hi));
      return;
    }
    values.push_back(static_cast<int>(*v));
  }
  if (values.size() != count) {
    Bad(*e, key, "has " + std::to_string(values.size()) + " entries, not " + std::to_string(count));
    return;
  }
  field = values;
}

}  // namespace crumble
