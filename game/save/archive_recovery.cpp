#include "game/save/archive_recovery.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <optional>
#include <thread>

#include <sys/stat.h>

#include "engine/core/log.h"
#include "engine/scene/engine.h"
#include "game/save/data_manager.h"
#include "game/save/string_manager.h"

namespace crumble {

namespace {

/// Empty when the bytes are a readable archive of the group `groupKey`.
std::string checkArchive(const DataManager& data, const std::string& bytes,
                         const std::string& groupKey) {
  std::string error;
  auto item = data.ReadArchive(bytes, &error);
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

/// What a read of a file says of its content: empty when it is a good
/// archive of the group, else why not.
std::string problemOf(const DataManager& data, const eng::FileRead& read,
                      const std::string& groupKey) {
  return read.read() ? checkArchive(data, read.bytes, groupKey) : read.error;
}

}  // namespace

eng::FileRead ReadArchiveFile(const std::filesystem::path& path) {
  auto wait = std::chrono::milliseconds(25);
  for (int attempt = 1;; ++attempt) {
    eng::FileRead read = eng::readFileStatus(path, DataManager::kMaxArchiveBytes);
    if (read.status != eng::FileRead::Status::Failed || attempt == kArchiveReadAttempts) {
      if (read.status == eng::FileRead::Status::Failed)
        read.error += " (" + std::to_string(attempt) + " tries)";
      return read;
    }
    std::this_thread::sleep_for(wait);
    wait *= 2;
  }
}

bool LoadArchiveWithRecovery(DataManager& data, const std::string& groupKey,
                             const std::string& file, const std::function<void()>& createDefaults) {
  const eng::Engine* engine = eng::Engine::current();
  const bool readOnly = engine && engine->readOnly();
  // Only the folder's owner clears what a killed write left (a reader might
  // remove a running game's temporary between its write and its rename).
  if (!readOnly) DataManager::RemoveStaleTemporaries();
  const std::filesystem::path path = DataManager::SaveFolder() / file;
  const std::filesystem::path backup = path.string() + ".bak";
  data.Flush();  // a save of this file may still be on its way to the disk
  const eng::FileRead backupRead = ReadArchiveFile(backup);
  const std::string backupProblem = problemOf(data, backupRead, groupKey);
  const bool backupGood = backupProblem.empty();
  // A backup that could not be read just now may hold the progress: it is
  // never set aside or written over in this run.
  const bool backupUnknown = backupRead.status == eng::FileRead::Status::Failed;
  const eng::FileRead read = ReadArchiveFile(path);

  // Plays this run without saving: on the backup's progress when it reads,
  // else on new data in memory. Nothing on disk changes.
  auto playWithoutSaving = [&](const std::string& reason) {
    data.BlockSaves(groupKey, reason + "; what was saved before stays as it was");
    if (backupGood) {
      DataManager::AddDataItem(data.ReadArchive(backupRead.bytes, nullptr), data.mData);
      eng::Log::error(reason + "; this run plays on the backup " + backup.string() +
                      " and saves nothing, so both stay as they are");
    } else {
      createDefaults();
      eng::Log::error(reason + "; this run plays on new data and saves nothing" +
                      (backupUnknown ? " (the backup " + backup.string() +
                                           " cannot be read either: " + backupRead.error + ")"
                                     : std::string()));
    }
    return true;
  };

  // A new start: the defaults, saved, then read back as any archive is.
  auto startAnew = [&] {
    createDefaults();
    if (readOnly) return true;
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
      return false;
    }
    data.TrustArchive(file);
    return true;
  };

  if (read.status == eng::FileRead::Status::Failed)
    return playWithoutSaving(path.string() + " cannot be read just now (" + read.error + ")");

  std::string problem;
  const bool exists = read.status != eng::FileRead::Status::Missing;
  if (exists) {
    problem = problemOf(data, read, groupKey);
  } else if (backupGood && newestSetAside(path) > modifiedAt(backup)) {
    // No archive, but a damaged one set aside after the backup was made: a
    // recovery was cut short (killed, or its write failed) after the damaged
    // file went and before the backup took its place. Finish it.
    eng::Log::error(path.string() +
                    " is missing after a recovery that did not finish; "
                    "restoring the backup " +
                    backup.string());
    problem = "missing after a recovery that did not finish";
  } else if (backupUnknown) {
    return playWithoutSaving(path.string() + " is missing and its backup " + backup.string() +
                             " cannot be read just now (" + backupRead.error + ")");
  } else {
    // A deleted archive means a new start (a new account ID, all defaults);
    // an old backup is set aside, never deleted.
    std::string note;
    std::error_code ec;
    if (!readOnly && std::filesystem::exists(backup, ec)) {
      const std::filesystem::path aside =
          eng::freeFileName(backup.string() + ".old-" + StringManager::getDateString());
      std::filesystem::rename(backup, aside, ec);
      note = "; the backup of the old one is kept as " + aside.string();
    }
    eng::Log::warning(path.string() + " does not exist: starting with new data" + note);
    return startAnew();
  }

  std::optional<std::string> bytes = read.read() ? std::optional(read.bytes) : std::nullopt;
  if (!problem.empty()) {
    if (backupGood && readOnly) {
      // What a start would do, in memory: the backup's progress.
      bytes = backupRead.bytes;
    } else if (backupGood) {
      // The damaged file stays where it is (and is kept aside by a link)
      // until a good one replaces it: at no moment is there no archive at all.
      const std::filesystem::path aside = exists ? keepDamaged(path) : std::filesystem::path();
      const std::string kept = aside.empty() ? "" : "; kept it as " + aside.string();
      const std::string err = eng::writeFileAtomically(path, backupRead.bytes);
      if (!err.empty()) {
        // The backup's bytes are in memory: play on them. Neither file is
        // touched; saves write the archive (never rotating the damaged one
        // into the backup) once the disk takes them.
        DataManager::AddDataItem(data.ReadArchive(backupRead.bytes, nullptr), data.mData);
        eng::Log::error(path.string() + " cannot be read (" + problem + ")" + kept +
                        "; the backup " + backup.string() + " could not be put in its place (" +
                        err +
                        "), so this run plays on the backup's progress and the backup "
                        "stays as it is");
        return true;
      }
      eng::Log::error(path.string() + " cannot be read (" + problem + ")" + kept +
                      " and restored the backup " + backup.string());
      bytes = backupRead.bytes;
    } else if (backupUnknown) {
      // The archive is damaged, and whether the backup is is not known: keep
      // both as they are for a later start.
      return playWithoutSaving(path.string() + " cannot be read (" + problem + ") and its backup " +
                               backup.string() + " cannot be read just now (" + backupRead.error +
                               ")");
    } else {
      if (!readOnly && backupRead.read()) {
        // Both are damaged: the backup is kept aside too, not written over.
        const std::filesystem::path backupAside =
            eng::freeFileName(backup.string() + ".damaged-" + StringManager::getDateString());
        std::error_code ec;
        std::filesystem::rename(backup, backupAside, ec);
        eng::Log::error("the backup " + backup.string() + " cannot be read either (" +
                        backupProblem + "); kept it as " + backupAside.string());
      }
      const std::filesystem::path aside =
          exists && !readOnly ? keepDamaged(path) : std::filesystem::path();
      eng::Log::error(path.string() + " cannot be read (" + problem + ")" +
                      (aside.empty() ? "" : "; kept it as " + aside.string()) +
                      " and, with no readable backup, started with new data");
      return startAnew();
    }
  }

  const std::string error = data.MergeArchive(groupKey, *bytes, path.string());
  if (!error.empty()) {
    eng::Log::error("cannot load " + groupKey + ": " + error);
    data.BlockSaves(groupKey, path.string() + " could not be loaded (" + error + ")");
    return false;
  }
  if (readOnly) return true;
  // The archive on disk read well: the writer may keep it as the backup, and
  // it is the backup now, in a file of its own (damage written into the
  // archive in place later in this run cannot reach it).
  data.TrustArchive(file);
  if (!(backupRead.read() && backupRead.bytes == *bytes))
    if (const std::string err = eng::writeFileAtomically(backup, *bytes); !err.empty())
      eng::Log::warning("no backup of " + path.string() + ": " + err);
  return true;
}

// ---------------------------------------------------------------- DataManager's reads

std::string DataManager::MergeArchive(const std::string& key_whit_dot, const std::string& bytes,
                                      const std::string& source) {
  eng::Log::info("LoadDataItem:" + key_whit_dot);
  std::string error;
  std::unique_ptr<DataItem> item = ReadArchive(bytes, &error);
  if (!item) return source + ": " + error;
  AddDataItem(std::move(item), mData);
  return {};
}

std::string DataManager::LoadDataItem(const std::string& key_whit_dot,
                                      const std::string& file_read) {
  Flush();  // a save of this file may still be on its way to the disk
  const std::filesystem::path file = SaveFolder() / file_read;
  const eng::FileRead read = ReadArchiveFile(file);
  if (!read.read()) {
    eng::Log::info("LoadDataItem:" + key_whit_dot);
    return read.error;
  }
  return MergeArchive(key_whit_dot, read.bytes, file.string());
}

bool DataManager::IsFileExist(const std::string& file_name) const {
  Flush();
  std::error_code ec;
  return std::filesystem::exists(SaveFolder() / file_name, ec);
}

void DataManager::RemoveStaleTemporaries() {
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(SaveFolder(), ec)) {
    const std::string name = entry.path().filename().string();
    const bool temp =
        (name.size() > 1 && name[0] == '.' && name.find(".tmp") != std::string::npos) ||
        name.ends_with(".tmp-link");
    if (!temp) continue;
    std::filesystem::remove(entry.path(), ec);
    eng::Log::warning("removed " + entry.path().string() + ", left by a write that was cut short");
  }
}

}  // namespace crumble
