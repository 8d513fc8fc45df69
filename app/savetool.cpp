// savetool: support and content work on save archives.
//   savetool decode FILE [--key KEY]        prints the plain JSON of an archive
//   savetool encode JSONFILE OUT [--key KEY] writes an archive of a JSON file
//   savetool new DIR                        creates the default account and audio archives
//   savetool churn DIR [N]                  starts the account as the game does and saves it
//                                           N times (for ever without N), raising
//                                           "Account.Level" each time: the kill-loop's target
//   savetool level DIR                      prints the account's level after a start as the game's
//   savetool value DIR KEY                  prints any account value after such a start
//                                           ("Account.LevelIndex": the level count)
//   savetool set DIR KEY VALUE              sets an account value after such a start and saves
// The key defaults to the build's archive key; --key takes another 8-character one.
// The reading commands (decode, level, value) only look: they write, move or
// remove nothing, so they may read a folder a game is playing on. The
// writing ones (new, churn, set) take the folder as a game does, and refuse
// while a game has it.
#include <cstdio>
#include <string>
#include <vector>

#include "engine/core/log.h"
#include "engine/core/parse.h"
#include "engine/platform/files.h"
#include "engine/platform/folder_lock.h"
#include "engine/scene/engine.h"
#include "game/save/config_manager.h"
#include "game/save/data_manager.h"

namespace {

int usage() {
  std::fputs(
      "usage: savetool decode FILE [--key KEY]\n"
      "       savetool encode JSONFILE OUT [--key KEY]\n"
      "       savetool new DIR\n"
      "       savetool churn DIR [N]\n"
      "       savetool level DIR\n"
      "       savetool value DIR KEY\n"
      "       savetool set DIR KEY VALUE\n",
      stderr);
  return 2;
}

int fail(const std::string& message) {
  std::fprintf(stderr, "savetool: %s\n", message.c_str());
  return 1;
}

/// Empty when this tool may write in `dir` (no game has it), else why not.
std::string takeFolder(const eng::FolderLock& lock) {
  if (lock.busy()) return "a game is open with " + lock.folder().string() + "; close it first";
  return {};
}

int churn(const std::string& dir, long long count) {
  const eng::FolderLock lock(dir);
  if (const std::string why = takeFolder(lock); !why.empty()) return fail(why);
  eng::Engine engine(eng::EngineConfig{dir, {}});
  crumble::DataManager* data = crumble::StartSaveServices(engine);
  if (!data) return fail("the account did not load in " + dir);
  int level = eng::parseInt32(data->getDataItemDeep("Account.Level")->mValue).value_or(0);
  for (long long i = 0; count < 0 || i < count; ++i) {
    level = eng::saturatingAdd(level, 1);
    data->AddData("Account.Level", std::to_string(level), "");
    const std::string err = data->SaveDataItem("Account", "Account.dat");
    if (!err.empty()) return fail(err);
    engine.step(1.0 / 60.0);
  }
  data->Flush();
  std::printf("saved up to level %d\n", level);
  return 0;
}

int value(const std::string& dir, const std::string& key) {
  // What a start would read, looked at only.
  eng::Engine engine(eng::EngineConfig{dir, {}, true});
  crumble::DataManager* data = crumble::StartSaveServices(engine);
  if (!data) return fail("the account did not load in " + dir);
  const auto* item = data->getDataItemDeep(key);
  if (!item) return fail("the account has no " + key);
  std::printf("%s\n", item->mValue.c_str());
  return 0;
}

int set(const std::string& dir, const std::string& key, const std::string& text) {
  const eng::FolderLock lock(dir);
  if (const std::string why = takeFolder(lock); !why.empty()) return fail(why);
  eng::Engine engine(eng::EngineConfig{dir, {}});
  crumble::DataManager* data = crumble::StartSaveServices(engine);
  if (!data) return fail("the account did not load in " + dir);
  if (key.rfind("Account.", 0) != 0 || !data->getDataItemDeep(key))
    return fail("the account has no " + key);
  data->AddData(key, text, "");
  if (const std::string err = data->SaveDataItemNow("Account", "Account.dat"); !err.empty())
    return fail(err);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args;
  std::string key;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--key") {
      if (i + 1 >= argc) return fail("--key needs a value");
      key = argv[++i];
      if (key.size() != 8) return fail("--key wants exactly 8 characters");
    } else {
      args.push_back(a);
    }
  }
  if (args.empty()) return usage();
  eng::Log::setEchoLevel(eng::LogLevel::Warning);
  crumble::DataManager data;
  data.mArchiveKey = key;

  if (args[0] == "decode" && args.size() == 2) {
    std::string why;
    const auto bytes = eng::readFile(args[1], crumble::DataManager::kMaxArchiveBytes, why);
    if (!bytes) return fail(why);
    std::string error;
    const auto item = data.ReadArchive(*bytes, &error);
    if (!item) return fail(args[1] + ": " + error);
    std::printf("%s\n", crumble::DataManager::ToJson(*item).c_str());
    return 0;
  }
  if (args[0] == "encode" && args.size() == 3) {
    std::string error;
    const auto item = crumble::DataManager::LoadDataItemFullPath("", args[1], &error);
    if (!item) return fail(args[1] + ": " + error);
    std::string archive;
    if (std::string err = data.TryWriteArchive(*item, archive); !err.empty()) return fail(err);
    const std::string err = eng::writeFileAtomically(args[2], archive);
    if (!err.empty()) return fail(err);
    return 0;
  }
  if (args[0] == "new" && args.size() == 2) {
    const eng::FolderLock lock(args[1]);
    if (const std::string why = takeFolder(lock); !why.empty()) return fail(why);
    const std::filesystem::path save = std::filesystem::path(args[1]) / "Save";
    auto account = crumble::AccountConfig::DefaultAccount();
    crumble::DataManager::DataItem audio("Audio", "", "");
    audio.mIsDataGroup = true;
    audio.mItemList.push_back(
        std::make_unique<crumble::DataManager::DataItem>("AudioOn", "True", ""));
    for (const auto& [file, item] :
         {std::pair{"Account.dat", account.get()}, std::pair{"Audio.dat", &audio}}) {
      const std::string err = eng::writeFileAtomically(save / file, data.WriteArchive(*item));
      if (!err.empty()) return fail(err);
      std::printf("wrote %s\n", (save / file).c_str());
    }
    return 0;
  }
  if (args[0] == "churn" && (args.size() == 2 || args.size() == 3)) {
    long long count = -1;
    if (args.size() == 3) {
      const auto n = eng::parseInteger(args[2], 0, 1000000000);
      if (!n) return fail("churn wants a count from 0 to 1000000000");
      count = *n;
    }
    return churn(args[1], count);
  }
  if (args[0] == "level" && args.size() == 2) return value(args[1], "Account.Level");
  if (args[0] == "value" && args.size() == 3) return value(args[1], args[2]);
  if (args[0] == "set" && args.size() == 4) return set(args[1], args[2], args[3]);
  return usage();
}
