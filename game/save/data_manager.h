// The save-data tree: named text values addressed by dotted keys
// ("Account.Level"), with each top-level group saved to one archive file in
// the data folder's "Save" folder. An archive is the UTF-8 byte-order mark
// followed by the Base64 of the DES-encrypted, pretty-printed JSON of the group.
#pragma once

#include <cstddef>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/fault_log.h"
#include "engine/core/single_instance.h"
#include "engine/scene/component.h"

namespace eng {
class FileWriter;
struct WriteResult;
}  // namespace eng

namespace crumble {

class DataManager : public eng::Behaviour<DataManager>, public eng::SingleInstance<DataManager> {
 public:
  struct DataItem {
    DataItem(std::string key, std::string value, std::string info)
        : mKey(std::move(key)), mValue(std::move(value)), mInfo(std::move(info)) {}
    std::string mKey;
    bool mIsDataGroup = false;
    std::string mValue;
    std::string mInfo;
    std::vector<std::unique_ptr<DataItem>> mItemList;
  };
  using DataList = std::vector<std::unique_ptr<DataItem>>;

  DataManager() = default;
  DataManager(const DataManager& other);

  DataList mData;
  /// The archive key; the build setting unless a tool passes another.
  std::string mArchiveKey;

  void AddData(const std::string& key_whit_dot, const std::string& value, const std::string& info);
  static void AddDataItem(std::unique_ptr<DataItem> dataItem, DataList& toDataList);
  static DataItem* getDataItem(const std::string& key, const DataList* items);
  static DataItem* getDataItemInList(const std::string& key, const DataItem* items);
  static DataItem* GetDataItemInList(const std::string& key, const DataItem* items) {
    return getDataItemInList(key, items);
  }
  DataItem* getDataItemDeep(const std::string& key_whit_dot) const;
  static void DeleteDataItem(const DataItem* dataItem, DataItem* from_dataItem);

  /// Saves the subtree at the key to Save/`file_save`, keeping the file it
  /// replaces as `file_save`.bak. The text is made now; the durable write
  /// happens on the writer thread. Returns an empty text on success (or when
  /// the key does not resolve), else the failure: a value that cannot be
  /// written (the file stays unchanged), a group whose saves are blocked, or
  /// the failure of an earlier write of this file that did not reach the
  /// disk. A failed write is tried again later (after 2 s, then twice as long
  /// each time, up to a minute) until one reaches the disk.
  std::string SaveDataItem(const std::string& key_whit_dot, const std::string& file_save);
  /// SaveDataItem, then waits for the write: returns its failure (tools).
  std::string SaveDataItemNow(const std::string& key_whit_dot, const std::string& file_save);
  /// Stops every save of the top-level group `group` for this run: its
  /// archive (or its backup) is on disk but could not be loaded, and a save
  /// would write what this run made up over it.
  void BlockSaves(const std::string& group, const std::string& reason);
  /// Vouches for Save/`file_name` as it is now (it was read whole): the next
  /// save may keep it as the backup.
  void TrustArchive(const std::string& file_name) const;
  /// Hears at once how the writes finished so far went (the game does this
  /// twice a second).
  void CheckSaves();
  /// Empty while every save works; else what the player should hear: that
  /// progress cannot be saved, where, and why.
  std::string SaveTrouble() const;
  /// What the platform says about the storage behind the save folder (the
  /// browser's, which takes a copy after each write): empty while it takes
  /// the copies, else what the player should read. Reported by SaveTrouble.
  void SetStorageTrouble(const std::string& text);
  /// Loads Save/`file_read` and merges it into the tree. Returns an empty text
  /// on success, else the failure (the tree is then unchanged). A file that
  /// cannot be read just now is read again a few times first.
  std::string LoadDataItem(const std::string& key_whit_dot, const std::string& file_read);
  /// Merges the archive `bytes` (read from `source`) into the tree, as
  /// LoadDataItem does with a file's. Returns an empty text, or the failure.
  std::string MergeArchive(const std::string& key_whit_dot, const std::string& bytes,
                           const std::string& source);
  bool IsFileExist(const std::string& file_name) const;

  void ArchiveEncryption(std::string& mText) const;
  /// Returns false (and leaves `mText` unchanged) when the text is not an archive for this key.
  bool ArchiveDecryption(std::string& mText) const;

  /// Writes the encrypted archive of `dataItem` to exactly `file_save` (the folder is not created).
  std::string SaveDataItem(const DataItem* dataItem, const std::filesystem::path& file_save) const;
  /// Parses a plain JSON file of a DataItem (no decryption, no merge).
  static std::unique_ptr<DataItem> LoadDataItemFullPath(const std::string& key_whit_dot,
                                                        const std::filesystem::path& file_read,
                                                        std::string* error = nullptr);

  /// Decrypts and parses archive bytes (byte-order mark optional) into a node.
  std::unique_ptr<DataItem> ReadArchive(const std::string& bytes, std::string* error) const;
  /// The file layout of an archive of `dataItem`. Throws when a text is not UTF-8.
  std::string WriteArchive(const DataItem& dataItem) const;
  /// WriteArchive into `archive`; returns an empty text, or why it cannot.
  std::string TryWriteArchive(const DataItem& dataItem, std::string& archive) const;
  /// A play that must leave no trace (a tower tried from the workshop): the
  /// tree as it is now is kept, and every save does nothing and says so
  /// until EndSandbox, which puts the kept tree back. A second Begin keeps
  /// the first tree.
  void BeginSandbox();
  /// Puts back the tree kept by BeginSandbox; saves write again.
  void EndSandbox();
  bool Sandboxed() const { return mSandbox.has_value(); }
  /// The tree the saves keep: the one BeginSandbox kept while a sandbox is
  /// on (what a quit now leaves on disk), else the tree itself.
  const DataList& Kept() const { return mSandbox ? *mSandbox : mData; }
  /// Saves asked for (and not made) since BeginSandbox.
  int SandboxedSaves() const { return mSandboxedSaves; }
  /// Waits until every queued save is on disk (exit, going to the background).
  void Flush() const;
  /// Removes temporary files that a killed write left in the save folder.
  static void RemoveStaleTemporaries();
  /// The largest archive read (an account is a few kilobytes).
  static constexpr std::size_t kMaxArchiveBytes = 1u << 20;

  /// The data folder's "Save" folder.
  static std::filesystem::path SaveFolder();

  static std::string ToJson(const DataItem& item);
  static std::unique_ptr<DataItem> FromJson(const std::string& text, std::string* error);

 private:
  const std::string& key() const;
  eng::FileWriter* Writer() const;
  /// A file's save state: how its last writes went, and what to try again.
  struct FileState {
    explicit FileState(const std::string& name)
        : fault("saving " + name),
          backup("keeping the backup of " + name, eng::LogLevel::Warning) {}
    eng::FaultLog fault;
    eng::FaultLog backup;
    double retryAt = 0.0;  ///< when to write the group again after a failure
    double retryDelay = 2.0;
    bool linkSaid = false;  ///< the file was found to be a link, and that was said
  };
  FileState& StateOf(const std::string& file_save);
  /// Hears how a write went: logs the start and the end of faults.
  void Note(FileState& state, const eng::WriteResult& result);
  void update() override;

  std::map<std::string, FileState> mFiles;            // per archive file name
  std::map<std::string, std::string> mBlockedGroups;  // group -> why its saves stop
  std::string mStorageTrouble;
  std::filesystem::path mMadeFolder;  // the save folder already made
  double mNextCheck = 0.0;
  std::optional<DataList> mSandbox;  // the tree BeginSandbox kept
  int mSandboxedSaves = 0;
};

}  // namespace crumble
