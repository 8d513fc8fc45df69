#include "game/save/config_manager.h"

#include <stdexcept>

#include "engine/core/log.h"
#include "engine/platform/files.h"
#include "game/save/string_manager.h"
#include "game/save/text_codec.h"

namespace crumble {

namespace {
constexpr const char* kAccountFile = "Account.dat";

/// Empty when the bytes are a readable archive of the group `groupKey`.
std::string checkArchive(const DataManager& data, const std::optional<std::string>& bytes,
                         const std::string& groupKey) {
  if (!bytes) return "missing";
  std::string error;
  auto item = data.ReadArchive(*bytes, &error);
  if (!item) return error;
  if (item->mKey != groupKey)
    return "holds the group \"" + item->mKey + "\", not \"" + groupKey + "\"";
  return {};
}
}  // namespace

bool LoadArchiveWithRecovery(DataManager& data, const std::string& groupKey,
                             const std::string& file, const std::function<void()>& createDefaults) {
  const std::filesystem::path path = DataManager::SaveFolder() / file;
  const std::filesystem::path backup = path.string() + ".bak";
  const auto backupBytes = eng::readFile(backup);
  const bool backupGood = checkArchive(data, backupBytes, groupKey).empty();

  if (!data.IsFileExist(file)) {
    if (backupGood) {
      eng::Log::error(path.string() + " is missing; restored it from " + backup.string());
      eng::writeFileAtomically(path, *backupBytes);
    } else {
      createDefaults();
    }
  } else if (const std::string problem = checkArchive(data, eng::readFile(path), groupKey);
             !problem.empty()) {
    const std::filesystem::path aside =
        path.string() + ".damaged-" + StringManager::getDateString();
    std::error_code ec;
    std::filesystem::rename(path, aside, ec);
    if (backupGood) {
      eng::Log::error(path.string() + " cannot be read (" + problem + "); kept it as " +
                      aside.string() + " and restored the backup " + backup.string());
      eng::writeFileAtomically(path, *backupBytes);
    } else {
      eng::Log::error(path.string() + " cannot be read (" + problem + "); kept it as " +
                      aside.string() + " and, with no readable backup, started with new data");
      createDefaults();
    }
  }
  const std::string error = data.LoadDataItem(groupKey, file);
  if (!error.empty()) {
    eng::Log::error("cannot load " + groupKey + ": " + error);
    return false;
  }
  return true;
}

// ---------------------------------------------------------------- AccountConfig

void AccountConfig::OnLoadedConverter() {
  eng::Log::info("Path : " + DataManager::SaveFolder().parent_path().string());
  CreateAccount();
}

std::unique_ptr<DataManager::DataItem> AccountConfig::DefaultAccount() {
  auto account = std::make_unique<DataManager::DataItem>("Account", "", "");
  account->mIsDataGroup = true;
  auto add = [&](const std::string& key, const std::string& value) {
    account->mItemList.push_back(std::make_unique<DataManager::DataItem>(key, value, ""));
  };
  add("ID", StringManager::getAccountID());
  add("CreateTime", StringManager::getDateString());
  add("LaunchCount", "1");
  add("VibrateOn", "True");
  add("Money", "500");
  add("Level", "0");
  add("LevelIndex", "1");
  add("OpenBoxNeedStars", "0");
  add("Stars", "0");
  add("Constant", "0");
  add("Ray", "2");
  add("Cannon", "0");
  add("Diamond", "0");
  add("BattleCout", "0");
  add("first_count", "1");
  add("finish_battle_count", "0");
  add("mUnlockedIndex", "0");
  add("CurrentCannonId", "0");
  for (int i = 1; i <= 5; ++i) add("UnlockedPAO" + std::to_string(i), "false");
  for (int i = 2; i <= 5; ++i) add("LookAdPAO" + std::to_string(i), "false");
  for (int i = 1; i <= 5; ++i) add("UsedPAO" + std::to_string(i), "false");
  return account;
}

void AccountConfig::CreateAccount() {
  DataManager* data = DataManager::mInstance;
  if (!data) {
    eng::Log::error("CreateAccount: there is no DataManager");
    return;
  }
  LoadArchiveWithRecovery(*data, "Account", kAccountFile, [data] {
    DataManager::AddDataItem(DefaultAccount(), data->mData);
    data->SaveDataItem("Account", kAccountFile);
  });
}

// ---------------------------------------------------------------- ConfigManager

void ConfigManager::awake() {
  // Converters may add converters: re-read the length before each step.
  for (size_t i = 0; i < mCSVConverterList.size(); ++i) {
    CSVConverter* converter = mCSVConverterList[i].get();
    if (!converter) continue;
    try {
      converter->OnLoadedConverter();
    } catch (const std::exception& e) {
      eng::Log::error(std::string("configuration pass stopped: ") + e.what());
      return;
    }
  }
}

void ConfigManager::SaveAccount() {
  if (DataManager::mInstance) DataManager::mInstance->SaveDataItem("Account", kAccountFile);
}

std::string ConfigManager::Compress(const std::string& data) {
  return GzipCompress(data);
}

std::string ConfigManager::Decompress(const std::string& data) {
  return GzipDecompress(data);
}

std::string ConfigManager::CompressString(const std::string& str) {
  return Base64Encode(Compress(str));
}

std::string ConfigManager::DecompressString(const std::string& str) {
  const auto bytes = Base64Decode(str);
  if (!bytes) throw std::runtime_error("The input is not a valid Base-64 string");
  return Decompress(*bytes);
}

}  // namespace crumble
