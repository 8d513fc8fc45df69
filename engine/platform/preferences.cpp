/*
 * Keeps typed settings in memory and stores them as a JSON object in which each key holds a type
 * and a value. The constructor loads the file, the getters and setters work on values_ alone, and
 * save() writes the whole table when dirty_ is set. When writable_ is false the settings live in
 * memory only, which protects a file that could not be read or kept aside. saveIfDue() is meant
 * for repeated calls and spaces out its tries after a failure.
 */
#include "engine/platform/preferences.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include <nlohmann/json.hpp>

#include "engine/core/log.h"
#include "engine/platform/files.h"

namespace eng {

namespace {
/// One entry into `out`; returns why not when it is bad.
std::string readEntry(const nlohmann::json& entry, std::variant<int, float, std::string>& out) {
  // Each check guards the next one, and out is assigned only once the value has passed, so a
  // refused entry leaves it alone.
  if (!entry.is_object()) return "is not an entry";
  const auto type = entry.find("type");
  const auto value = entry.find("value");
  if (type == entry.end() || !type->is_string() || value == entry.end())
    return "has no type or value";
  const std::string kind = type->get<std::string>();
  if (kind == "int") {
    // Only whole numbers that fit: 1e300 or 2^40 is not an integer preference.
    if (!value->is_number_integer()) return "is not a whole number";
    // The library stores non-negative whole numbers as unsigned, and these are compared as such,
    // because one above the signed 64-bit range would turn negative if read as signed. 3000000000
    // is refused here, being above 2147483647; 3.0 was already refused above as not an integer.
    if (value->is_number_unsigned()
            ? value->get<std::uint64_t>() > std::numeric_limits<int>::max()
            : (value->get<std::int64_t>() > std::numeric_limits<int>::max() ||
               value->get<std::int64_t>() < std::numeric_limits<int>::min()))
      return "is out of the range of an integer";
    out = value->get<int>();
  } else if (kind == "float") {
    // Whole numbers are accepted too: 3 is read as 3.0.
    if (!value->is_number()) return "is not a number";
    const double v = value->get<double>();
    // The range is checked before the cast, since converting a double beyond the float range is
    // undefined. 1e39 is refused, the largest float being about 3.4e38.
    if (!std::isfinite(v) || std::fabs(v) > std::numeric_limits<float>::max())
      return "is out of the range of a float";
    out = static_cast<float>(v);
  } else if (kind == "string") {
    if (!value->is_string()) return "is not text";
    out = value->get<std::string>();
  } else {
    return "has the unknown type \"" + kind + "\"";
  }
  return {};
}

}  // namespace

Preferences::Preferences(std::filesystem::path file, bool readOnly)
    : file_(std::move(file)),
      readOnly_(readOnly),
      fault_("saving the preferences " + file_.string()) {
  // This must come before load(), which may clear writable_ but never sets it again.
  if (readOnly_) writable_ = false;
  load();
}

void Preferences::load() {
  // Under a name of its own: a second damage never overwrites the first copy.
  // An unreadable file moves there; one with bad entries is copied and rewritten.
  auto keepAside = [&](const std::string& why, bool move) {
    // A read-only instance only logs the trouble: it neither moves nor copies the file.
    if (readOnly_) {
      Log::warning("preferences " + file_.string() + ": " + why);
      return;
    }
    const std::filesystem::path aside = freeFileName(file_.string() + ".damaged");
    std::error_code ec;
    if (move)
      std::filesystem::rename(file_, aside, ec);
    else
      std::filesystem::copy_file(file_, aside, ec);
    if (ec) {
      // Nowhere to keep it: leave it where it is and write nothing over it.
      writable_ = false;
      Log::error("preferences " + file_.string() + ": " + why + "; it cannot be kept aside (" +
                 ec.message() +
                 "), so it stays as it is and this run keeps its preferences in "
                 "memory only");
      return;
    }
    Log::error("preferences " + file_.string() + ": " + why + "; the file is kept as " +
               aside.string());
  };
  // The bound is 1048576 bytes; a larger file comes back as TooLarge and is moved aside below.
  FileRead read = readFileStatus(file_, 1u << 20);
  // No file yet is the normal first start: the table stays empty and a later save may create the
  // file.
  if (read.status == FileRead::Status::Missing) return;
  if (read.status == FileRead::Status::Failed) {
    // Not damage: the file may read at the next start. Nothing goes over it.
    writable_ = false;
    Log::error("preferences " + file_.string() + ": " + read.error +
               "; it stays as it is, and this run keeps its preferences in memory only");
    return;
  }
  if (!read.read()) {
    // What is left here is a path that is not a regular file, or a file over the bound. Moving it
    // away frees the name for the next save.
    keepAside("cannot be read (" + read.error + "), starting empty", true);
    return;
  }
  const std::optional<std::string> text = std::move(read.bytes);
  nlohmann::json doc;
  try {
    doc = nlohmann::json::parse(*text);
  } catch (const std::exception& e) {
    keepAside(std::string("cannot be read (") + e.what() + "), starting empty", true);
    return;
  }
  if (!doc.is_object()) {
    keepAside("is not a table of keys, starting empty", true);
    return;
  }
  // Every valid entry is kept; each bad one is logged with its key and dropped.
  int bad = 0;
  for (const auto& [key, entry] : doc.items()) {
    Value v;
    const std::string why = readEntry(entry, v);
    if (why.empty()) {
      values_[key] = std::move(v);
      continue;
    }
    Log::warning("preferences " + file_.string() + ": key \"" + key + "\" " + why + ", skipped");
    ++bad;
  }
  // A copy is kept, not a move, so the original with its good entries stays in place until a save
  // replaces it. If the copy failed, writable_ is now false and the dirty_ set below leads to no
  // write.
  if (bad > 0) {
    keepAside(std::to_string(bad) + " bad entr" + (bad == 1 ? "y" : "ies") + " left out", false);
    dirty_ = true;  // the next save writes the good entries only
  }
}

// The stored type must match exactly, here and in the two getters below. A key set with setInt to
// 5 gives getFloat its fallback, not 5.0.
int Preferences::getInt(const std::string& key, int fallback) const {
  auto it = values_.find(key);
  if (it == values_.end()) return fallback;
  if (auto* v = std::get_if<int>(&it->second)) return *v;
  return fallback;
}

float Preferences::getFloat(const std::string& key, float fallback) const {
  auto it = values_.find(key);
  if (it == values_.end()) return fallback;
  if (auto* v = std::get_if<float>(&it->second)) return *v;
  return fallback;
}

std::string Preferences::getString(const std::string& key, const std::string& fallback) const {
  auto it = values_.find(key);
  if (it == values_.end()) return fallback;
  if (auto* v = std::get_if<std::string>(&it->second)) return *v;
  return fallback;
}

// The setters replace whatever the key held, even a value of another type, and mark the table
// dirty even when the value is the same.
void Preferences::setInt(const std::string& key, int value) {
  values_[key] = value;
  dirty_ = true;
}

void Preferences::setFloat(const std::string& key, float value) {
  values_[key] = value;
  dirty_ = true;
}

void Preferences::setString(const std::string& key, const std::string& value) {
  values_[key] = value;
  dirty_ = true;
}

void Preferences::deleteKey(const std::string& key) {
  // Removing an absent key needs no save, and the |= keeps a change that is already waiting.
  dirty_ |= values_.erase(key) != 0;
}

void Preferences::deleteAll() {
  // Emptiness is checked before the clear; afterwards the table would always look empty and the
  // deletion would not be saved.
  dirty_ |= !values_.empty();
  values_.clear();
}

bool Preferences::save() {
  // true means that no write failed, not that the values are on disk: a memory-only run also
  // returns it, with dirty_ still set.
  if (!dirty_ || !writable_) return true;
  nlohmann::json doc = nlohmann::json::object();
  for (const auto& [key, value] : values_) {
    if (auto* i = std::get_if<int>(&value))
      doc[key] = {{"type", "int"}, {"value", *i}};
    else if (auto* f = std::get_if<float>(&value))
      doc[key] = {{"type", "float"}, {"value", *f}};
    else
      doc[key] = {{"type", "string"}, {"value", std::get<std::string>(value)}};
  }
  const std::string err = writeFileAtomically(file_, doc.dump(2));
  if (!err.empty()) {
    // dirty_ stays set, so the same changes are tried again by the next save.
    fault_.failed(err);
    return false;
  }
  fault_.succeeded();
  dirty_ = false;
  ++saves_;
  return true;
}

void Preferences::saveIfDue(double now) {
  // The wait applies only here; a direct call of save() tries at once.
  if (!dirty_ || now < retryAt_) return;
  if (save()) {
    retryDelay_ = 1.0;
    return;
  }
  // With a delay of 1, a failure at 10 sets the next try for 11; failing then sets 13, and then
  // 17. Doubling stops at 60, so 32 is followed by 60, not 64. The first success brings the delay
  // back to 1.
  retryAt_ = now + retryDelay_;
  retryDelay_ = std::min(retryDelay_ * 2.0, 60.0);
}

}  // namespace eng
