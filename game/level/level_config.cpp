#include "game/level/level_config.h"

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdlib>

#include "engine/core/log.h"
#include "game/save/string_manager.h"

namespace crumble {

namespace {
bool isSpace(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

}  // namespace

bool ParseIntField(const std::string& text, int& out) {
  size_t b = 0, e = text.size();
  while (b < e && isSpace(text[b])) ++b;
  while (e > b && isSpace(text[e - 1])) --e;
  if (b == e) return false;
  const std::string core = text.substr(b, e - b);
  for (size_t i = 0; i < core.size(); ++i)
    if (!(std::isdigit(static_cast<unsigned char>(core[i])) ||
          (i == 0 && (core[i] == '-' || core[i] == '+'))))
      return false;
  if (core.size() == 1 && (core[0] == '-' || core[0] == '+')) return false;
  errno = 0;
  const long long v = std::strtoll(core.c_str(), nullptr, 10);
  if (errno == ERANGE || v < INT32_MIN || v > INT32_MAX) return false;
  out = static_cast<int>(v);
  return true;
}

void LevelConfig::ReadConfig() {
  mLevels.clear();
  const std::vector<std::string> lines = StringManager::getAllLine(mLevelConfig.text);
  for (size_t n = 0; n < lines.size(); ++n) {
    const std::string& line = lines[n];
    if (line.rfind("//", 0) == 0) continue;
    if (line.size() <= 10) continue;
    const std::vector<std::string> fields = SplitFields(line, ',');
    auto malformed = [&](const std::string& why) {
      eng::Log::error("level table " + mLevelConfig.name + " line " + std::to_string(n + 1) + ": " +
                      why + ", row skipped: \"" + Printable(line) + "\"");
    };
    if (fields.size() < 5) {
      malformed("fewer than five fields");
      continue;
    }
    auto row = std::make_shared<Levels>();
    if (!ParseIntField(fields[0], row->mLevelIndex)) {
      malformed("the level number is not an integer");
      continue;
    }
    row->mTowerName = fields[1];
    row->mBackgroundColor = fields[2];
    row->mGroundColor = fields[3];
    if (fields[4].empty() || fields[4] == "\r") {
      row->mTowerTemplate = -1;
    } else if (!ParseIntField(fields[4], row->mTowerTemplate)) {
      malformed("the template index is not an integer");
      continue;
    }
    mLevels.push_back(std::move(row));
  }
}

}  // namespace crumble
