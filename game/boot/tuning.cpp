#include "game/boot/tuning.h"

#include "engine/core/log.h"
#include "engine/core/parse.h"
#include "engine/scene/engine.h"
#include "game/save/string_manager.h"

namespace crumble {

Tuning::Tuning(const std::string& text, const std::string& source) : source_(source) {
  ForEachKeyValue(text, source_,
                  [this](const std::string& key, const std::string& value, int line) {
                    entries_[key] = {Trim(value), line};
                  });
}

Tuning Tuning::Load(eng::Engine& engine) {
  return Tuning(engine.resources().loadText("tuning.txt").value_or(""), "tuning.txt");
}

const Tuning::Entry* Tuning::Find(const std::string& key) const {
  const auto it = entries_.find(key);
  if (it == entries_.end()) return nullptr;
  return &it->second;
}

void Tuning::Bad(const Entry& e, const std::string& key, const std::string& why) const {
  eng::Log::error(source_ + " line " + std::to_string(e.line) + ": " + key + " = \"" +
                  Printable(e.value) + "\" " + why + "; the default stays");
}

void Tuning::Apply(const std::string& key, float& field, float lo, float hi) const {
  const Entry* e = Find(key);
  if (!e) return;
  const auto v = eng::parseFloat(e->value);
  if (!v || *v < lo || *v > hi)
    Bad(*e, key, "is not a number from " + eng::formatNumber(lo) + " to " + eng::formatNumber(hi));
  else
    field = *v;
}

void Tuning::Apply(const std::string& key, int& field, int lo, int hi) const {
  const Entry* e = Find(key);
  if (!e) return;
  const auto v = eng::parseInteger(e->value, lo, hi);
  if (!v)
    Bad(*e, key, "is not a whole number from " + std::to_string(lo) + " to " + std::to_string(hi));
  else
    field = static_cast<int>(*v);
}

void Tuning::Apply(const std::string& key, bool& field) const {
  const Entry* e = Find(key);
  if (!e) return;
  if (e->value == "true" || e->value == "True")
    field = true;
  else if (e->value == "false" || e->value == "False")
    field = false;
  else
    Bad(*e, key, "is not true or false");
}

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
