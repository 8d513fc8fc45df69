#include "game/save/config_manager.h"

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <stdexcept>

#include <sys/stat.h>
#include <unistd.h>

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

/// Seconds since the epoch of a file's last change, or -1.
long long modifiedAt(const std::filesystem::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? static_cast<long long>(st.st_mtime) : -1;
}

/// The time of the newest "<file>.damaged-<stamp>" beside `path` (seconds
/// since the epoch; -1 when there is none).
long long newestSetAside(const std::filesystem::path& path) {
  const std::string prefix = path.filename().string() + ".damaged-";
  long long newest = -1;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(path.parent_path(), ec)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind(prefix, 0) != 0 || name.size() < prefix.size() + 14) continue;
    std::tm tm{};
    if (!strptime(name.substr(prefix.size(), 14).c_str(), "%Y%m%d%H%M%S", &tm)) continue;
    tm.tm_isdst = -1;
    newest = std::max(newest, static_cast<long long>(std::mktime(&tm)));
  }
  return newest;
}

/// The damaged archive `path` kept aside under a name of its own, as a link
/// (it stays in place until the backup has replaced it). Returns the name, or
/// empty when it could not be kept.
std::filesystem::path keepDamaged(const std::filesystem::path& path) {
  const std::filesystem::path aside =
      eng::freeFileName(path.string() + ".damaged-" + StringManager::getDateString());
  if (const std::string err = eng::keepLink(path, aside); !err.empty()) {
    eng::Log::warning("the damaged " + path.string() + " could not be kept aside: " + err);
    return {};
  }
  return aside;
}
}  // namespace

bool LoadArchiveWithRecovery(DataManager& data, const std::string& groupKey,
                             const std::string& file, const std::function<void()>& createDefaults) {
  DataManager::RemoveStaleTemporaries();
  const std::filesystem::path path = DataManager::SaveFolder() / file;
  const std::filesystem::path backup = path.string() + ".bak";
  std::string why;
  const auto backupBytes = eng::readFile(backup, DataManager::kMaxArchiveBytes, why);
  const std::string backupProblem = checkArchive(data, backupBytes, groupKey);
  const bool backupGood = backupProblem.empty();
  std::error_code ec;
  data.Flush();  // a save of this file may still be on its way to the disk
  const bool exists = std::filesystem::exists(path, ec) || std::filesystem::is_symlink(path, ec);
  std::optional<std::string> bytes;
  std::string problem;
  if (exists && ::access(path.c_str(), R_OK) != 0 && (errno == EACCES || errno == EPERM)) {
    // Not ours to read (another user's file, say): nothing is written over
    // it. The backup's progress, or new data, is played from memory.
    const std::string reason = path.string() + " may not be read by this user";
    data.BlockSaves(groupKey, reason);
    if (backupGood) {
      DataManager::AddDataItem(data.ReadArchive(*backupBytes, nullptr), data.mData);
      eng::Log::error(reason + "; this run plays on the backup " + backup.string());
    } else {
      createDefaults();
      eng::Log::error(reason + "; this run plays on new data");
    }
    return true;
  }
  if (exists) {
    bytes = eng::readFile(path, DataManager::kMaxArchiveBytes, why);
    problem = bytes ? checkArchive(data, bytes, groupKey) : why;
  } else if (backupGood && newestSetAside(path) > modifiedAt(backup)) {
    // No archive, but a damaged one set aside after the backup was made: a
    // recovery was cut short (killed, or its write failed) after the damaged
    // file went and before the backup took its place. Finish it.
    eng::Log::error(path.string() +
                    " is missing after a recovery that did not finish; "
                    "restoring the backup " +
                    backup.string());
    problem = "missing after a recovery that did not finish";
  } else {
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
  }

  if (!problem.empty()) {
    // The damaged file stays where it is (and is kept aside by a link) until
    // a good one replaces it: at no moment is there no archive at all.
    const std::filesystem::path aside = exists ? keepDamaged(path) : std::filesystem::path();
    const std::string kept = aside.empty() ? "" : "; kept it as " + aside.string();
    if (backupGood) {
      const std::string err = eng::writeFileAtomically(path, *backupBytes);
      if (err.empty()) {
        eng::Log::error(path.string() + " cannot be read (" + problem + ")" + kept +
                        " and restored the backup " + backup.string());
        bytes = backupBytes;
      } else {
        // The backup's bytes are in memory: play on them. Neither file is
        // touched; saves write the archive (never rotating the damaged one
        // into the backup) once the disk takes them.
        auto item = data.ReadArchive(*backupBytes, nullptr);
        DataManager::AddDataItem(std::move(item), data.mData);
        eng::Log::error(path.string() + " cannot be read (" + problem + ")" + kept +
                        "; the backup " + backup.string() + " could not be put in its place (" +
                        err +
                        "), so this run plays on the backup's progress and the backup "
                        "stays as it is");
        return true;
      }
    } else {
      if (backupBytes) {
        // Both are damaged: the backup is kept aside too, not written over.
        const std::filesystem::path backupAside =
            eng::freeFileName(backup.string() + ".damaged-" + StringManager::getDateString());
        std::filesystem::rename(backup, backupAside, ec);
        eng::Log::error("the backup " + backup.string() + " cannot be read either (" +
                        backupProblem + "); kept it as " + backupAside.string());
      }
      eng::Log::error(path.string() + " cannot be read (" + problem + ")" + kept +
                      " and, with no readable backup, started with new data");
      createDefaults();
      bytes.reset();
    }
  }

  const std::string error = data.LoadDataItem(groupKey, file);
  if (!error.empty()) {
    if (data.getDataItemDeep(groupKey)) {
      // The defaults just made are in memory, only not on disk yet: play on
      // them; saves write them once the disk takes them.
      eng::Log::error("cannot load " + groupKey + ": " + error +
                      "; playing on new data that is not saved yet");
      return true;
    }
    eng::Log::error("cannot load " + groupKey + ": " + error);
    std::error_code any;
    if (std::filesystem::exists(path, any) || std::filesystem::exists(backup, any))
      data.BlockSaves(groupKey, path.string() + " could not be loaded (" + error + ")");
    return false;
  }
  // The archive on disk read well: the writer may keep it as the backup, and
  // it is the backup now, in a file of its own (damage written into the
  // archive in place later in this run cannot reach it).
  data.TrustArchive(file);
  if (bytes && !(backupBytes && *backupBytes == *bytes))
    if (const std::string err = eng::writeFileAtomically(backup, *bytes); !err.empty())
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
