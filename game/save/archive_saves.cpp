// The saves of the save-data tree: each top-level group to its archive file
// through the durable writer (the frame serialises and encrypts; the writer
// thread keeps the backup and replaces the file atomically), with the faults
// of those writes heard, told to the player and tried again.
#include <algorithm>

#include "engine/core/log.h"
#include "engine/platform/file_writer.h"
#include "engine/platform/files.h"
#include "engine/scene/engine.h"
#include "game/save/data_manager.h"

namespace crumble {

std::string DataManager::SaveDataItem(const DataItem* dataItem,
                                      const std::filesystem::path& file_save) const {
  if (!dataItem) return {};
  std::error_code ec;
  if (!file_save.parent_path().empty() &&
      !std::filesystem::is_directory(file_save.parent_path(), ec))
    return "folder " + file_save.parent_path().string() + " does not exist";
  std::string archive;
  if (std::string err = TryWriteArchive(*dataItem, archive); !err.empty()) return err;
  return eng::writeFileAtomically(file_save, archive);
}

eng::FileWriter* DataManager::Writer() const {
  eng::Engine* e = eng::Engine::current();
  return e ? &e->service<eng::FileWriter>() : nullptr;
}

void DataManager::Flush() const {
  if (eng::FileWriter* w = Writer()) w->flush();
}

DataManager::FileState& DataManager::StateOf(const std::string& file_save) {
  auto it = mFiles.find(file_save);
  if (it == mFiles.end())
    it = mFiles.try_emplace(file_save, (SaveFolder() / file_save).string()).first;
  return it->second;
}

void DataManager::Note(FileState& state, const eng::WriteResult& result) {
  if (!result.error.empty()) {
    state.fault.failed(result.error);
    return;
  }
  if (state.fault.active()) {
    state.fault.succeeded();
    state.retryAt = 0.0;
    state.retryDelay = 2.0;
  }
  if (result.backupError.empty())
    state.backup.succeeded();
  else
    state.backup.failed(result.backupError);
}

std::string DataManager::SaveDataItem(const std::string& key_whit_dot,
                                      const std::string& file_save) {
  const DataItem* node = getDataItemDeep(key_whit_dot);
  if (!node) return {};
  const std::string group = key_whit_dot.substr(0, key_whit_dot.find('.'));
  if (const eng::Engine* e = eng::Engine::current(); e && e->readOnly())
    return "the data folder is only read here: nothing is saved";
  if (mSandbox) {
    ++mSandboxedSaves;
    return {};  // a sandboxed play keeps nothing, by design: no failure to report
  }
  if (const auto blocked = mBlockedGroups.find(group); blocked != mBlockedGroups.end())
    return "saves of " + group + " are stopped for this run: " + blocked->second;
  const std::filesystem::path folder = SaveFolder();
  if (folder != mMadeFolder) {  // once per folder, not at every save
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    mMadeFolder = folder;
  }
  const std::filesystem::path file = folder / file_save;
  FileState& state = StateOf(file_save);
  // A save never writes through a link (into a sync folder, say): the
  // writer's rename puts a file of its own in the link's place, and the
  // player hears it once.
  std::error_code linkError;
  if (!state.linkSaid && std::filesystem::is_symlink(file, linkError)) {
    state.linkSaid = true;
    eng::Log::warning(file.string() + " is a link to " +
                      std::filesystem::read_symlink(file, linkError).string() +
                      ": saves replace the link with a file of their own, and what it points "
                      "to stays as it was");
  }
  // The frame's part: serialise and encrypt. The durable part (the backup
  // link, the atomic write, the fsyncs) is the writer thread's.
  std::string archive;
  if (std::string err = TryWriteArchive(*node, archive); !err.empty()) {
    eng::Log::error("SaveDataItem " + key_whit_dot + ": " + err + "; " + file.string() +
                    " is unchanged");
    return err;
  }
  const std::filesystem::path backup = file.string() + ".bak";
  eng::FileWriter* writer = Writer();
  if (!writer) {
    const eng::WriteResult result = eng::writeFileKeepingBackup(file, archive, backup);
    Note(state, result);
    return result.error;
  }
  // An earlier write's failure reaches the log (once while it repeats) and this caller.
  const auto earlier = writer->takeNews(file);
  if (earlier) Note(state, *earlier);
  writer->write(file, std::move(archive), backup);
  return earlier ? earlier->error : std::string();
}

std::string DataManager::SaveDataItemNow(const std::string& key_whit_dot,
                                         const std::string& file_save) {
  if (std::string err = SaveDataItem(key_whit_dot, file_save); !err.empty()) return err;
  eng::FileWriter* writer = Writer();
  if (!writer) return {};
  writer->flush();
  const auto news = writer->takeNews(SaveFolder() / file_save);
  if (news) Note(StateOf(file_save), *news);
  return news ? news->error : std::string();
}

void DataManager::BlockSaves(const std::string& group, const std::string& reason) {
  mBlockedGroups[group] = reason;
  eng::Log::error("saves of " + group + " are stopped for this run: " + reason);
}

void DataManager::TrustArchive(const std::string& file_name) const {
  if (eng::FileWriter* writer = Writer()) writer->trust(SaveFolder() / file_name);
}

void DataManager::SetStorageTrouble(const std::string& text) {
  if (text == mStorageTrouble) return;
  if (!text.empty())
    eng::Log::error(text);
  else
    eng::Log::info("the browser's storage takes the saves again");
  mStorageTrouble = text;
}

std::string DataManager::SaveTrouble() const {
  for (const auto& [group, why] : mBlockedGroups) return "Progress cannot be saved: " + why;
  if (!mStorageTrouble.empty()) return mStorageTrouble;
  for (const auto& [name, state] : mFiles)
    if (state.fault.active())
      return "Progress cannot be saved in " + SaveFolder().string() + " (" + state.fault.reason() +
             ")";
  return {};
}

void DataManager::CheckSaves() {
  eng::FileWriter* writer = Writer();
  if (!writer) return;
  for (auto& [name, state] : mFiles)
    if (const auto news = writer->takeNews(SaveFolder() / name)) Note(state, *news);
}

void DataManager::update() {
  // Twice a second: hear how the writes went, and write again what failed.
  const double now = engine().time().unscaledTime;
  if (now < mNextCheck) return;
  mNextCheck = now + 0.5;
  eng::FileWriter* writer = Writer();
  if (!writer) return;
  CheckSaves();
  for (auto& [name, state] : mFiles) {
    const std::filesystem::path file = SaveFolder() / name;
    if (!state.fault.active()) continue;
    if (state.retryAt == 0.0) state.retryAt = now + state.retryDelay;
    if (now < state.retryAt) continue;
    // The tree still holds the progress: write the group's archive again.
    state.retryAt = now + (state.retryDelay = std::min(state.retryDelay * 2.0, 60.0));
    const std::string group = name.substr(0, name.find('.'));
    const DataItem* node = getDataItemDeep(group);
    std::string archive;
    if (!node || mBlockedGroups.count(group) || !TryWriteArchive(*node, archive).empty()) continue;
    writer->write(file, std::move(archive), file.string() + ".bak");
  }
}

}  // namespace crumble
