#include <fstream>

#include "game/save/config_manager.h"
#include "game/save/text_codec.h"
#include "tests/support/engine_fixture.h"

namespace {

using crumble::AccountConfig;
using crumble::ConfigManager;
using crumble::DataManager;

class AccountTest : public testing_support::EngineTest {
 protected:
  /// Builds the service object as the game's boot scene does and runs the pass.
  DataManager* boot() {
    eng::Object* services = engine->createObject("Services");
    engine->suspendAwakes();
    auto* data = services->addComponent<DataManager>();
    auto* config = services->addComponent<ConfigManager>();
    config->mCSVConverterList.push_back(services->addComponent<AccountConfig>());
    engine->resumeAwakes();
    return data;
  }
  void reboot() {
    restartEngine();
    eng::SingleInstanceRegistry::resetAll();
  }
  std::filesystem::path accountFile() const { return folder / "Save" / "Account.dat"; }
  std::string value(const std::string& key) const {
    auto* item = DataManager::mInstance->getDataItemDeep(key);
    return item ? item->mValue : "<missing>";
  }
  int filesStartingWith(const std::string& prefix) const {
    int n = 0;
    for (auto& e : std::filesystem::directory_iterator(folder / "Save"))
      n += e.path().filename().string().rfind(prefix, 0) == 0;
    return n;
  }
};

TEST_F(AccountTest, FirstRunCreatesTheDefaultAccountAndTheSecondRunReadsIt) {
  eng::LogCapture log;
  boot();
  EXPECT_TRUE(std::filesystem::exists(accountFile()));
  EXPECT_TRUE(log.contains(eng::LogLevel::Info, "Path : " + folder.string()));
  EXPECT_TRUE(log.contains(eng::LogLevel::Info, "LoadDataItem:Account"));
  EXPECT_EQ(value("Account.Level"), "0");
  EXPECT_EQ(value("Account.LevelIndex"), "1");
  EXPECT_EQ(value("Account.Ray"), "2");
  EXPECT_EQ(value("Account.Money"), "500");
  EXPECT_EQ(value("Account.UnlockedPAO1"), "false");
  EXPECT_EQ(value("Account.VibrateOn"), "True");
  EXPECT_EQ(DataManager::mInstance->getDataItemDeep("Account.NoAds"), nullptr);
  const DataManager::DataItem* account = DataManager::mInstance->getDataItemDeep("Account");
  ASSERT_EQ(account->mItemList.size(), 32u);
  EXPECT_EQ(account->mItemList[17]->mKey, "CurrentCannonId");
  EXPECT_EQ(account->mItemList[31]->mKey, "UsedPAO5");
  const std::string id = value("Account.ID");
  ASSERT_EQ(id.size(), 30u);
  EXPECT_EQ(id.substr(0, 14).find_first_not_of("0123456789"), std::string::npos);
  EXPECT_EQ(id.substr(0, 14), value("Account.CreateTime"));
  EXPECT_EQ(log.count(eng::LogLevel::Error), 0);

  DataManager::mInstance->AddData("Account.Level", "6", "");
  ConfigManager::mInstance->SaveAccount();
  reboot();
  boot();
  EXPECT_EQ(value("Account.ID"), id) << "the ID made on the first run";
  EXPECT_EQ(value("Account.Level"), "6");
}

TEST_F(AccountTest, AnArchiveWithoutAKeyLoadsWithoutIt) {
  DataManager writer;
  writer.AddData("Account.Level", "9", "");
  std::filesystem::create_directories(folder / "Save");
  ASSERT_TRUE(writer.SaveDataItem("Account", "Account.dat").empty());
  boot();
  EXPECT_EQ(value("Account.Level"), "9");
  EXPECT_EQ(value("Account.Ray"), "<missing>") << "no default is added to an existing archive";
}

// Each kind of damage: the game starts, the damaged file is kept aside, the
// error is logged, and the account is fresh (no backup) or the backup's.
TEST_F(AccountTest, DamagedArchivesAreKeptAsideAndRecovered) {
  const DataManager cipher;
  auto archiveOf = [&](const std::string& json) {
    std::string text = json;
    cipher.ArchiveEncryption(text);
    return "\xEF\xBB\xBF" + text;
  };
  const std::string good = archiveOf(DataManager::ToJson(*AccountConfig::DefaultAccount()));
  const struct {
    const char* kind;
    std::string bytes;
  } damage[] = {
      {"missing pieces", good.substr(0, good.size() / 2)},
      {"not Base64",
       "\xEF\xBB\xBF"
       "this is *not* base64"},
      {"wrong key",
       "\xEF\xBB\xBF" + crumble::Base64Encode(crumble::DesCbcEncrypt(
                            DataManager::ToJson(*AccountConfig::DefaultAccount()), "Zz9zZz9z"))},
      {"bad padding", "\xEF\xBB\xBF" + crumble::Base64Encode(std::string(16, 'x'))},
      {"not JSON", archiveOf("{\"mKey\": \"Account\", ")},
      {"wrong shape", archiveOf("[1, 2, 3]")},
      {"wrong group",
       archiveOf(R"({"mKey":"Audio","mIsDataGroup":true,"mValue":"","mInfo":"","mItemList":[]})")},
      {"empty file", ""},
  };
  for (const bool withBackup : {false, true}) {
    for (const auto& d : damage) {
      SCOPED_TRACE(std::string(d.kind) + (withBackup ? " with a backup" : " without a backup"));
      std::filesystem::remove_all(folder / "Save");
      std::filesystem::create_directories(folder / "Save");
      if (withBackup) {
        DataManager writer;
        writer.AddData("Account.Level", "12", "");
        writer.AddData("Account.ID", "from-backup", "");
        ASSERT_TRUE(writer.SaveDataItem("Account", "Account.dat").empty());
        writer.AddData("Account.Level", "13", "");
        ASSERT_TRUE(
            writer.SaveDataItem("Account", "Account.dat").empty());  // the first is now the backup
      }
      ASSERT_TRUE(eng::writeFileAtomically(accountFile(), d.bytes).empty());
      reboot();
      eng::LogCapture log;
      boot();
      EXPECT_TRUE(log.contains(eng::LogLevel::Error, "Account.dat cannot be read"));
      EXPECT_EQ(filesStartingWith("Account.dat.damaged-"), 1) << "the damaged file is kept";
      if (withBackup) {
        EXPECT_EQ(value("Account.Level"), "12");
        EXPECT_EQ(value("Account.ID"), "from-backup");
      } else {
        EXPECT_EQ(value("Account.Level"), "0");
        EXPECT_EQ(value("Account.ID").size(), 30u);
      }
      DataManager check;
      EXPECT_NE(check.ReadArchive(eng::readFile(accountFile()).value(), nullptr), nullptr)
          << "a readable archive is in place again";
    }
  }
}

TEST_F(AccountTest, AMissingArchiveIsRestoredFromItsBackup) {
  boot();
  DataManager::mInstance->AddData("Account.Level", "5", "");
  ConfigManager::mInstance->SaveAccount();
  DataManager::mInstance->AddData("Account.Level", "6", "");
  ConfigManager::mInstance->SaveAccount();
  std::filesystem::remove(accountFile());
  reboot();
  eng::LogCapture log;
  boot();
  EXPECT_EQ(value("Account.Level"), "5");
  EXPECT_TRUE(log.contains(eng::LogLevel::Error, "restored it from"));
}

TEST(CompressedTextTest, RoundTripsAndReportsBadInput) {
  for (const std::string t : {"", "Cube,1,2,3", "Würfel — 立方体 🧱\nline2\r\n"}) {
    const std::string packed = ConfigManager::CompressString(t);
    EXPECT_EQ(ConfigManager::DecompressString(packed), t);
    const std::string gz = crumble::Base64Decode(packed).value();
    ASSERT_GE(gz.size(), 2u);
    EXPECT_EQ(static_cast<unsigned char>(gz[0]), 0x1f) << "a gzip stream";
    EXPECT_EQ(static_cast<unsigned char>(gz[1]), 0x8b);
  }
  EXPECT_THROW(ConfigManager::DecompressString("%%%"), std::runtime_error);
  EXPECT_THROW(ConfigManager::DecompressString(crumble::Base64Encode("plain text")),
               std::runtime_error);
  const std::string packed =
      crumble::Base64Decode(ConfigManager::CompressString("some longer text text text")).value();
  EXPECT_THROW(ConfigManager::Decompress(packed.substr(0, packed.size() - 6)), std::runtime_error);
}

}  // namespace
