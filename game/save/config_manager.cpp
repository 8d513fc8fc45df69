#include "game/save/config_manager.h"

#include <stdexcept>

#include "engine/core/log.h"
#include "engine/platform/files.h"
#include "engine/scene/engine.h"
#include "engine/scene/object.h"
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
  DataManager::RemoveStaleTemporaries();
  const std::filesystem::path path = DataManager::SaveFolder() / file;
  const std::filesystem::path backup = path.string() + ".bak";
  std::string why;
  const auto backupBytes = eng::readFile(backup, DataManager::kMaxArchiveBytes, why);
  const bool backupGood = checkArchive(data, backupBytes, groupKey).empty();
  std::error_code ec;

  if (!data.IsFileExist(file)) {
    // A deleted archive means a new start (a new account ID, all defaults);
    // an old backup is set aside, never deleted.
    std::string note;
    if (std::filesystem::exists(backup, ec)) {
      const std::filesystem::path aside =
          eng::freeFileName(backup.string() + ".old-" + StringManager::getDateString());
      std::filesystem::rename(backup, aside, ec);
      note = "; the backup of the old one is kept as " + aside.string();
    }
    eng::Log::warning(path.string() + " does not exist: starting with new data" + note);
    createDefaults();
  } else if (const std::string problem =
                 [&] {
                   const auto bytes = eng::readFile(path, DataManager::kMaxArchiveBytes, why);
                   return bytes ? checkArchive(data, bytes, groupKey) : why;
                 }();
             !problem.empty()) {
    const std::filesystem::path aside =
        eng::freeFileName(path.string() + ".damaged-" + StringManager::getDateString());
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
  // The archive read well: it is the backup from now on, so damage later in
  // this run can be recovered from at the next start.
  if (const std::string err = eng::keepCopy(path, backup); !err.empty())
    eng::Log::warning("no backup of " + path.string() + ": " + err);
  return true;
}

// ---------------------------------------------------------------- AccountConfig

bool AccountConfig::OnLoadedConverter() {
  eng::Log::info("Path : " + DataManager::SaveFolder().parent_path().string());
  return CreateAccount();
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

bool AccountConfig::CreateAccount() {
  DataManager* data = DataManager::mInstance;
  if (!data) {
    eng::Log::error("CreateAccount: there is no DataManager");
    return false;
  }
  return LoadArchiveWithRecovery(*data, "Account", kAccountFile, [data] {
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
    // A failing converter ends the pass: later ones would build on what it left undone.
    try {
      if (!converter->OnLoadedConverter()) {
        eng::Log::error("configuration pass stopped: converter " + std::to_string(i + 1) + " of " +
                        std::to_string(mCSVConverterList.size()) + " on \"" +
                        converter->object().name + "\" failed");
        return;
      }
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

DataManager& AddSaveServices(eng::Object& services) {
  auto* data = services.addComponent<DataManager>();
  auto* config = services.addComponent<ConfigManager>();
  config->mCSVConverterList.emplace_back(services.addComponent<AccountConfig>());
  return *data;
}

DataManager* StartSaveServices(eng::Engine& engine) {
  eng::Object* services = engine.createObject("Services");
  engine.suspendAwakes();
  DataManager& data = AddSaveServices(*services);
  engine.resumeAwakes();
  return data.getDataItemDeep("Account.Level") ? &data : nullptr;
}

}  // namespace crumble
