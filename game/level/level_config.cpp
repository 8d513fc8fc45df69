/*
 * Turns the level text into shared row objects, one line at a time. A row is appended only after
 * its fields have passed the checks, so a bad line never leaves a half-filled entry.
 */
#include "game/level/level_config.h"

#include "engine/core/log.h"
#include "engine/core/parse.h"
#include "game/save/string_manager.h"

namespace crumble {

std::vector<std::shared_ptr<Levels>> ReadLevelTable(const eng::TextAsset& table) {
  std::vector<std::shared_ptr<Levels>> rows;
  const std::vector<std::string> lines = StringManager::getAllLine(table.text);
  for (size_t n = 0; n < lines.size(); ++n) {
    const std::string& line = lines[n];
    if (line.rfind("//", 0) == 0) continue;
    // Short lines, blank ones included, are dropped here without a log entry; the checks below do
    // report.
    if (line.size() <= 10) continue;
    const std::vector<std::string> fields = SplitFields(line, ',');
    auto malformed = [&](const std::string& why) {
      // Skipped lines count in n as well, and the + 1 makes the reported number start at 1.
      eng::Log::error("level table " + table.name + " line " + std::to_string(n + 1) + ": " + why +
                      ", row skipped: \"" + Printable(line) + "\"");
    };
    if (fields.size() < 5) {
      malformed("fewer than five fields");
      continue;
    }
    auto row = std::make_shared<Levels>();
    if (const auto number = eng::parseInt32(fields[0])) {
      row->mLevelIndex = *number;
    } else {
      malformed("the level number is not a 32-bit integer");
      continue;
    }
    row->mTowerName = fields[1];
    row->mBackgroundColor = fields[2];
    row->mGroundColor = fields[3];
    // A line ending in "\r\n" can leave "\r" as the last field, which counts as empty and gives
    // -1.
    if (fields[4].empty() || fields[4] == "\r") {
      row->mTowerTemplate = -1;
    } else if (const auto index = eng::parseInt32(fields[4])) {
      row->mTowerTemplate = *index;
    } else {
      malformed("the template index is not a 32-bit integer");
      continue;
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

eng::TextAsset LevelTableAsset(const eng::Resources& resources) {
  // A missing file becomes empty text, which yields a table without rows.
  return {"levels.txt", resources.loadText("levels/levels.txt").value_or("")};
}

}  // namespace crumble
