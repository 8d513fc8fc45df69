// The start-up configuration pass, the account archive and the
// compressed-text codec of the tower files.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/core/single_instance.h"
#include "engine/scene/component.h"
#include "game/save/archive_recovery.h"
#include "game/save/data_manager.h"

namespace crumble {

/// A converter the configuration pass runs once at start-up.
class CSVConverter : public eng::Behaviour<CSVConverter> {
 public:
  /// Runs once in the configuration pass; false stops the pass there.
  virtual bool OnLoadedConverter() { return true; }
};

/// Creates the account archive on the first run and loads it.
class AccountConfig : public eng::Behaviour<AccountConfig, CSVConverter> {
 public:
  bool OnLoadedConverter() override;
  /// Creates the archive when it is missing and loads it; false when it cannot be loaded.
  static bool CreateAccount();
  /// The "Account" group with the 32 keys and their defaults, in order.
  static std::unique_ptr<DataManager::DataItem> DefaultAccount();
};

class ConfigManager : public eng::Behaviour<ConfigManager>,
                      public eng::SingleInstance<ConfigManager> {
 public:
  std::vector<eng::Ref<CSVConverter>> mCSVConverterList;

  /// Saves the "Account" group to "Account.dat".
  void SaveAccount();

  /// Base64 of the gzip stream of the UTF-8 bytes of `str`.
  static std::string CompressString(const std::string& str);
  /// Text of the gzip stream in the Base64 text `str`. Throws std::runtime_error
  /// with the underlying message when `str` is not Base64 or not gzip.
  static std::string DecompressString(const std::string& str);
  static std::string Compress(const std::string& data);
  static std::string Decompress(const std::string& data);

 protected:
  void awake() override;
};

/// Adds the save services to `services`: the data manager and the
/// configuration pass with its account converter. The pass loads the account
/// when the ConfigManager wakes, so callers add them between
/// suspendAwakes() and resumeAwakes() to have them wake together.
DataManager& AddSaveServices(eng::Object& services);
/// A "Services" object with the save services, woken at once: the account of
/// the engine's data folder, loaded as the game loads it. nullptr when no
/// account could be read or made.
DataManager* StartSaveServices(eng::Engine& engine);

}  // namespace crumble
