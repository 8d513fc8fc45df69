// Checks a data folder after the autoplay player has won `levels` levels
// from a fresh start in `runs` starts of the game: the account (level id,
// level count, stock, stars, chest level, skin flags) and the analytics log
// (one ready event per start; per level, in order: the tower generated, the
// first aim, hits, the finish, the frame rate).
//   e2e_check DIR LEVELS LEVEL_ID RUNS
#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/log.h"
#include "engine/core/parse.h"
#include "engine/scene/engine.h"
#include "game/save/config_manager.h"
#include "game/save/data_manager.h"

namespace {

int failures = 0;

void expect(bool ok, const std::string& what) {
  std::printf("%s %s\n", ok ? "ok  " : "FAIL", what.c_str());
  failures += !ok;
}

struct Event {
  std::string name;
  std::map<std::string, std::string> params;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: e2e_check DIR LEVELS LEVEL_ID RUNS\n");
    return 2;
  }
  const std::string dir = argv[1];
  const int levels = eng::parseInt32(argv[2]).value_or(-1);
  const int levelId = eng::parseInt32(argv[3]).value_or(-1);
  const int runs = eng::parseInt32(argv[4]).value_or(-1);
  eng::Log::setEchoLevel(eng::LogLevel::Error);

  // The account, loaded as the game loads it.
  eng::Engine engine(eng::EngineConfig{dir, {}});
  crumble::DataManager* data = crumble::StartSaveServices(engine);
  if (!data) {
    std::printf("FAIL the account in %s does not load\n", dir.c_str());
    return 1;
  }
  auto value = [&](const std::string& key) {
    const auto* item = data->getDataItemDeep("Account." + key);
    return item ? item->mValue : std::string("<missing>");
  };
  auto number = [&](const std::string& key) { return eng::parseInt32(value(key)).value_or(-1); };
  const int count = levels + 1;  // the level count shown after `levels` wins
  expect(number("LevelIndex") == count,
         "Account.LevelIndex " + value("LevelIndex") + " == " + std::to_string(count));
  expect(number("Level") == levelId,
         "Account.Level " + value("Level") + " == " + std::to_string(levelId));
  expect(number("Stars") >= 0 && number("Stars") <= 3 * levels, "Account.Stars " + value("Stars"));
  expect(number("OpenBoxNeedStars") >= 0 && number("OpenBoxNeedStars") <= 4,
         "Account.OpenBoxNeedStars " + value("OpenBoxNeedStars") + " is a chest level");
  expect(number("Constant") >= 0 && number("Ray") >= 0,
         "the stock " + value("Constant") + " bursts, " + value("Ray") + " rays");
  const auto flag = [&](const std::string& key) { return value(key) == "True"; };
  expect(flag("UnlockedPAO1") == (count > 4), "UnlockedPAO1 " + value("UnlockedPAO1"));
  const int thresholds[] = {0, 5, 10, 15, 20, 25};
  for (int k = 2; k <= 5; ++k)
    expect(flag("LookAdPAO" + std::to_string(k)) == (count >= thresholds[k]),
           "LookAdPAO" + std::to_string(k) + " " + value("LookAdPAO" + std::to_string(k)));

  // The analytics log.
  std::vector<Event> events;
  std::ifstream in(dir + "/analytics.jsonl");
  for (std::string line; std::getline(in, line);) {
    // A last line with no line end is an event cut short (a full disk, a
    // kill): readers skip it.
    if (in.eof()) break;
    const auto j = nlohmann::json::parse(line, nullptr, false);
    if (j.is_discarded()) {
      expect(false, "an analytics line reads as JSON: " + line);
      continue;
    }
    Event e{j.value("name", ""), {}};
    for (const auto& [k, v] : j["params"].items()) e.params[k] = v.get<std::string>();
    events.push_back(e);
  }
  int ready = 0, finishes = 0;
  for (const Event& e : events) {
    ready += e.name == "qtbx_progress_ready";
    finishes += e.name == "qtbx_progress_finish";
  }
  expect(ready == runs,
         std::to_string(ready) + " ready events for " + std::to_string(runs) + " starts");
  expect(finishes == levels, std::to_string(finishes) + " finish events");
  // Per level: generated, first aim, at least one hit, finish, frame rate, in that order.
  bool order = true;
  std::string broken;
  for (int stage = 1; stage <= levels && order; ++stage) {
    const std::string s = std::to_string(stage);
    const char* sequence[] = {"qtbx_progress_generate", "qtbx_progress_start", "qtbx_progress_hit",
                              "qtbx_progress_finish", "qtbx_progress_fps"};
    size_t at = 0;
    int step = 0;
    for (; at < events.size() && step < 5; ++at) {
      const auto it = events[at].params.find("Stage");
      if (it != events[at].params.end() && it->second == s && events[at].name == sequence[step])
        ++step;
    }
    if (step < 5) {
      order = false;
      broken = "level " + s + " lacks " + sequence[step] + " in its place";
    }
  }
  expect(order, broken.empty() ? "every level's events in order" : broken);
  std::printf("%d checks failed\n", failures);
  return failures == 0 ? 0 : 1;
}
