#include "engine/platform/preferences.h"

#include <nlohmann/json.hpp>

#include "engine/core/log.h"
#include "engine/platform/files.h"

namespace eng {

Preferences::Preferences(std::filesystem::path file) : file_(std::move(file)) {
  load();
}

void Preferences::load() {
  const auto text = readFile(file_);
  if (!text) return;
  try {
    const nlohmann::json doc = nlohmann::json::parse(*text);
    for (const auto& [key, entry] : doc.items()) {
      const std::string type = entry.at("type").get<std::string>();
      if (type == "int")
        values_[key] = entry.at("value").get<int>();
      else if (type == "float")
        values_[key] = entry.at("value").get<float>();
      else if (type == "string")
        values_[key] = entry.at("value").get<std::string>();
      else
        Log::warning("preferences " + file_.string() + ": key \"" + key + "\" has unknown type \"" +
                     type + "\", skipped");
    }
  } catch (const std::exception& e) {
    std::error_code ec;
    const std::filesystem::path aside = file_.string() + ".damaged";
    std::filesystem::rename(file_, aside, ec);
    Log::error("preferences " + file_.string() + " cannot be read (" + e.what() + "); kept as " +
               aside.string() + ", starting empty");
    values_.clear();
  }
}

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
  dirty_ |= values_.erase(key) != 0;
}

void Preferences::deleteAll() {
  dirty_ |= !values_.empty();
  values_.clear();
}

bool Preferences::save() {
  if (!dirty_) return true;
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
    Log::error("preferences not saved: " + err);
    return false;
  }
  dirty_ = false;
  return true;
}

}  // namespace eng
