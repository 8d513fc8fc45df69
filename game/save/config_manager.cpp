/*
 * Runs the start-up pass that loads or makes the account, and packs text as gzip and Base64.
 * AddSaveServices puts the data manager, the pass and the account converter on one object; when
 * the ConfigManager wakes, it runs its converters in list order. The account's converter hands
 * over to LoadArchiveWithRecovery, which works on the tree of DataManager::mInstance, so that
 * instance must exist before the pass starts. A failure is logged and ends the pass, and
 * StartSaveServices tells it from the tree alone.
 */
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
}  // namespace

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
  // PAO numbers run from 1 to 5, but LookAdPAO starts at 2, so there is no "LookAdPAO1" key; the
  // loops add 5 + 4 + 5 = 14 keys to the 18 above.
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
    // The tree is filled before the save: SaveDataItem serialises the node it finds under
    // "Account" and returns without writing when there is none.
    DataManager::AddDataItem(DefaultAccount(), data->mData);
    data->SaveDataItem("Account", kAccountFile);
  });
}

// ---------------------------------------------------------------- ConfigManager

void ConfigManager::awake() {
  // Converters may add converters: re-read the length before each step.
  for (size_t i = 0; i < mCSVConverterList.size(); ++i) {
    // A plain pointer is taken, not a reference to the list's element: a converter that appends to
    // the list can make the vector reallocate.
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
  // Undoes CompressString in reverse order: Base64 first, then gzip.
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
  // Holding the awakes back lets AddSaveServices list the account converter before the
  // ConfigManager wakes; woken earlier, the pass would find an empty list.
  engine.suspendAwakes();
  DataManager& data = AddSaveServices(*services);
  engine.resumeAwakes();
  // awake() returns nothing, so success is read from the tree: a loaded or new account has
  // "Account.Level".
  return data.getDataItemDeep("Account.Level") ? &data : nullptr;
}

}  // namespace crumble
