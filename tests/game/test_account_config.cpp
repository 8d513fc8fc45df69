/*
 * Tests how the player's account is created, saved, recovered and reported on, using real files in
 * the fixture's folder. DataManager holds the data as a tree of keyed items and reads or writes
 * the encrypted archive; ConfigManager runs a list of converters at start-up, among them
 * AccountConfig, which supplies the default account. A typical test prepares files, calls boot,
 * and inspects values, the log and the folder; reboot comes between two boots. Saves may still be
 * pending when the call returns, so Flush comes before a test looks at the file itself. The last
 * test covers the separate gzip and Base64 text packing.
 */
#include <fstream>

#include "game/save/archive_key.h"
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
    // Awakes are held back so that the configuration pass does not start before its converter list
    // is filled. resumeAwakes then runs them, and the account is loaded by the time boot returns.
    engine->suspendAwakes();
    auto* data = services->addComponent<DataManager>();
    auto* config = services->addComponent<ConfigManager>();
    config->mCSVConverterList.push_back(services->addComponent<AccountConfig>());
    engine->resumeAwakes();
    return data;
  }
  // Acts as a restart of the game: the files stay, while the registry of single instances is
  // cleared so that the next boot can register its services anew. Pointers obtained from an
  // earlier boot must not be used afterwards.
  void reboot() {
    restartEngine();
    eng::SingleInstanceRegistry::resetAll();
  }
  std::filesystem::path accountFile() const { return folder / "Save" / "Account.dat"; }
  // Needs a booted DataManager. The marker text keeps an absent key apart from one whose value is
  // empty.
  std::string value(const std::string& key) const {
    auto* item = DataManager::mInstance->getDataItemDeep(key);
    return item ? item->mValue : "<missing>";
  }
  // rfind with position 0 matches only at the start of the name. Names beginning with
  // Account.dat.bak are therefore not counted under the prefix "Account.dat.damaged-". The Save
  // folder has to exist, or the iterator throws.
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
  // The write may still be pending after boot; without this the check for the file could come too
  // early.
  DataManager::mInstance->Flush();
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
  // The size and the two indexed keys pin down the order of the items as well as their number.
  ASSERT_EQ(account->mItemList.size(), 32u);
  EXPECT_EQ(account->mItemList[17]->mKey, "CurrentCannonId");
  EXPECT_EQ(account->mItemList[31]->mKey, "UsedPAO5");
  const std::string id = value("Account.ID");
  // 14 digits equal to CreateTime, followed by 16 more characters.
  ASSERT_EQ(id.size(), 30u);
  EXPECT_EQ(id.substr(0, 14).find_first_not_of("0123456789"), std::string::npos);
  EXPECT_EQ(id.substr(0, 14), value("Account.CreateTime"));
  EXPECT_EQ(log.count(eng::LogLevel::Error), 0);

  // Changes the value in memory only; SaveAccount is what sends it to the archive. No Flush
  // follows, so the restart itself must not lose a pending save.
  DataManager::mInstance->AddData("Account.Level", "6", "");
  ConfigManager::mInstance->SaveAccount();
  reboot();
  boot();
  EXPECT_EQ(value("Account.ID"), id) << "the ID made on the first run";
  EXPECT_EQ(value("Account.Level"), "6");
}

TEST_F(AccountTest, AnArchiveWithoutAKeyLoadsWithoutIt) {
  // A manager of its own, attached to no object, lets the test write an archive before the game
  // has booted.
  DataManager writer;
  writer.AddData("Account.Level", "9", "");
  std::filesystem::create_directories(folder / "Save");
  // SaveDataItem returns an empty string on success and the reason otherwise.
  ASSERT_TRUE(writer.SaveDataItem("Account", "Account.dat").empty());
  writer.Flush();
  boot();
  EXPECT_EQ(value("Account.Level"), "9");
  EXPECT_EQ(value("Account.Ray"), "<missing>") << "no default is added to an existing archive";
}

// Each kind of damage: the game starts, the damaged file is kept aside, the
// error is logged, and the account is fresh (no backup) or the backup's.
TEST_F(AccountTest, DamagedArchivesAreKeptAsideAndRecovered) {
  const DataManager cipher;
  // Builds the content of an archive file: a UTF-8 byte order mark followed by the encrypted text.
  // ArchiveEncryption changes its argument in place, hence the copy.
  auto archiveOf = [&](const std::string& json) {
    std::string text = json;
    cipher.ArchiveEncryption(text);
    return "\xEF\xBB\xBF" + text;
  };
  const std::string good = archiveOf(DataManager::ToJson(*AccountConfig::DefaultAccount()));
  // The rows fail at different stages of reading, from the Base64 text through decryption and JSON
  // to the name of the group. The 16 bytes under "bad padding" are two whole DES blocks, so their
  // length alone gives no reason to refuse them. "wrong group" decrypts and parses well but holds
  // Audio instead of Account.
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
  enum Backup { kNone, kGood, kDamaged };
  // Eight kinds of damage with three states of the backup make 24 starts.
  for (const Backup backup : {kNone, kGood, kDamaged}) {
    const bool withBackup = backup == kGood;
    for (const auto& d : damage) {
      SCOPED_TRACE(std::string(d.kind) + (backup == kGood      ? " with a backup"
                                          : backup == kDamaged ? " with a damaged backup"
                                                               : " without a backup"));
      // Each combination begins with an empty folder; otherwise files set aside by the previous
      // one would upset the counts below.
      std::filesystem::remove_all(folder / "Save");
      std::filesystem::create_directories(folder / "Save");
      if (backup == kDamaged) {
        ASSERT_TRUE(
            eng::writeFileAtomically(folder / "Save" / "Account.dat.bak", "damaged too").empty());
      }
      if (withBackup) {
        DataManager writer;
        writer.AddData("Account.Level", "12", "");
        writer.AddData("Account.ID", "from-backup", "");
        ASSERT_TRUE(writer.SaveDataItem("Account", "Account.dat").empty());
        // Puts the Level 12 archive on disk before the second save replaces it and turns it into
        // the backup.
        writer.Flush();
        writer.AddData("Account.Level", "13", "");
        ASSERT_TRUE(
            writer.SaveDataItem("Account", "Account.dat").empty());  // the first is now the backup
        writer.Flush();
      }
      // Overwrites the Level 13 archive, so after recovery the level has to be 12, the value in
      // the backup.
      ASSERT_TRUE(eng::writeFileAtomically(accountFile(), d.bytes).empty());
      reboot();
      // Opened after the restart, so that it records this boot and not the shutdown before it.
      eng::LogCapture log;
      boot();
      EXPECT_TRUE(log.contains(eng::LogLevel::Error, "Account.dat cannot be read"));
      EXPECT_EQ(filesStartingWith("Account.dat.damaged-"), 1) << "the damaged file is kept";
      if (withBackup) {
        EXPECT_EQ(value("Account.Level"), "12");
        EXPECT_EQ(value("Account.ID"), "from-backup");
      } else {
        // With no usable backup the account is a fresh default one, with a newly made 30 character
        // ID.
        EXPECT_EQ(value("Account.Level"), "0");
        EXPECT_EQ(value("Account.ID").size(), 30u);
      }
      if (backup == kDamaged) {
        EXPECT_EQ(filesStartingWith("Account.dat.bak.damaged-"), 1)
            << "the damaged backup is set aside too, not written over";
        for (const auto& entry : std::filesystem::directory_iterator(folder / "Save")) {
          if (entry.path().filename().string().rfind("Account.dat.bak.damaged-", 0) == 0) {
            EXPECT_EQ(eng::readFile(entry.path()).value(), "damaged too");
          }
        }
      }
      // A separate manager reads the file from disk, which shows that the recovery reached the
      // archive and not just memory. There is no Flush before it, so boot itself has to leave the
      // file in place.
      DataManager check;
      EXPECT_NE(check.ReadArchive(eng::readFile(accountFile()).value(), nullptr), nullptr)
          << "a readable archive is in place again";
    }
  }
}

// Deletion is treated differently from damage: with no archive at all the backup is not restored,
// since that would bring back an account the player removed.
TEST_F(AccountTest, ADeletedArchiveStartsAFreshAccountAndSetsTheOldBackupAside) {
  boot();
  const std::string id = value("Account.ID");
  DataManager::mInstance->AddData("Account.Level", "5", "");
  ConfigManager::mInstance->SaveAccount();
  // A save still pending here could write the file again after it has been removed.
  DataManager::mInstance->Flush();
  std::filesystem::remove(accountFile());
  reboot();
  eng::LogCapture log;
  boot();
  EXPECT_EQ(value("Account.Level"), "0") << "a deleted account is a new account";
  EXPECT_NE(value("Account.ID"), id);
  EXPECT_TRUE(log.contains(eng::LogLevel::Warning, "does not exist: starting with new data"));
  EXPECT_EQ(filesStartingWith("Account.dat.bak.old-"), 1) << "the old backup is kept, not used";
}

TEST_F(AccountTest, AStartThatReadsWellKeepsTheArchiveAsTheBackupSoDamageLaterRecovers) {
  boot();
  DataManager::mInstance->AddData("Account.Level", "7", "");
  ConfigManager::mInstance->SaveAccount();  // one save only: no second save makes a backup
  // The second boot reads the archive successfully, and that is the moment at which the backup is
  // made.
  reboot();
  boot();
  ASSERT_TRUE(std::filesystem::exists(folder / "Save" / "Account.dat.bak"))
      << "kept at start-up, once the archive has read well";
  reboot();
  ASSERT_TRUE(eng::writeFileAtomically(accountFile(),
                                       "\xEF\xBB\xBF"
                                       "damaged")
                  .empty());
  boot();
  // Level 7 can come only from the backup: the archive is damaged, and a default account would
  // have Level 0.
  EXPECT_EQ(value("Account.Level"), "7");
}

TEST_F(AccountTest, ArchivesThatStillReadAndTheBoundsOfAHostileOne) {
  const DataManager cipher;
  auto archiveOf = [&](const std::string& json) {
    std::string text = json;
    cipher.ArchiveEncryption(text);
    return "\xEF\xBB\xBF" + text;
  };
  // A default account with one value changed. The level then tells which file was loaded, because
  // a fresh account would show 0.
  auto withLevel = [](const std::string& level) {
    auto account = AccountConfig::DefaultAccount();
    for (auto& item : account->mItemList)
      if (item->mKey == "Level") item->mValue = level;
    return DataManager::ToJson(*account);
  };
  // What an editor or a copy tool does to a good file: still the same account.
  for (const char* tail : {"\n", "\r\n", "  \n"}) {
    SCOPED_TRACE(std::string("trailing ") + (tail[0] == '\n'   ? "LF"
                                             : tail[0] == '\r' ? "CRLF"
                                                               : "blanks"));
    std::filesystem::remove_all(folder / "Save");
    // The Save folder was just removed, so writeFileAtomically also has to create it. The tail
    // follows the Base64 text, outside the encrypted part.
    ASSERT_TRUE(eng::writeFileAtomically(accountFile(), archiveOf(withLevel("4")) + tail).empty());
    reboot();
    eng::LogCapture log;
    boot();
    EXPECT_EQ(value("Account.Level"), "4");
    // Recovery would log an error, so a count of 0 shows that the archive itself was accepted.
    EXPECT_EQ(log.count(eng::LogLevel::Error), 0);
  }
  // A group nested 20,000 deep (a file of about 700 KB), and a file of 2 MB:
  // refused as damaged, with the backup taking over, instead of a crash on every start.
  std::string deep;
  // Each level takes 24 bytes to open and 2 to close, 520,000 in all, and Base64 adds a third. The
  // brackets are balanced, which leaves the depth as the reason for refusing it.
  for (int i = 0; i < 20000; ++i) deep += R"({"mKey":"","mItemList":[)";
  for (int i = 0; i < 20000; ++i) deep += "]}";
  const struct {
    const char* kind;
    std::string bytes;
    const char* why;
  } hostile[] = {{"nested 20,000 deep", archiveOf(deep), "nested deeper than 64 levels"},
                 {"2 MB", std::string(2u << 20, 'A'), "larger than"}};
  for (const auto& h : hostile) {
    SCOPED_TRACE(h.kind);
    std::filesystem::remove_all(folder / "Save");
    // Level 9 differs from the default 0, so finding it later means that the backup was used.
    ASSERT_TRUE(
        eng::writeFileAtomically(folder / "Save" / "Account.dat.bak", archiveOf(withLevel("9")))
            .empty());
    ASSERT_TRUE(eng::writeFileAtomically(accountFile(), h.bytes).empty());
    reboot();
    eng::LogCapture log;
    boot();
    EXPECT_TRUE(log.contains(eng::LogLevel::Error, h.why));
    EXPECT_EQ(value("Account.Level"), "9");
  }
}

TEST_F(AccountTest, SavesThatCannotBeWrittenComeBackAsTheirFailureAndLeaveTheFile) {
  boot();
  DataManager& data = *DataManager::mInstance;
  // Finishes the writes from boot first, so that the bytes read next are a settled state to
  // compare with.
  data.Flush();
  const std::string before = eng::readFile(accountFile()).value();
  // 0xC3 opens a two byte UTF-8 sequence and its second byte is absent, so the value cannot be
  // stored as valid JSON text.
  data.AddData("Account.Name", "caf\xC3", "");  // cut in the middle of a character
  eng::LogCapture log;
  const std::string failure = data.SaveDataItem("Account", "Account.dat");
  EXPECT_NE(failure.find("cannot be written"), std::string::npos) << failure;
  // If the failed save had queued a write after all, it would reach the file here, before the
  // comparison.
  data.Flush();
  EXPECT_EQ(eng::readFile(accountFile()).value(), before) << "the file on disk is unchanged";
  EXPECT_TRUE(log.contains(eng::LogLevel::Error, "is unchanged"));

  // A file whose decrypted text is not UTF-8 is named for what it is, not a wrong key.
  std::string error;
  // Encrypted with the real key, so decryption succeeds and the fault lies in the text: 0xFF never
  // occurs in UTF-8. ReadArchive returns null and puts the reason into error.
  EXPECT_EQ(data.ReadArchive("\xEF\xBB\xBF" + crumble::Base64Encode(crumble::DesCbcEncrypt(
                                                  "{\"mKey\":\"\xFF\"}", crumble::ArchiveKey())),
                             &error),
            nullptr);
  EXPECT_EQ(error, "the decrypted text is not valid UTF-8");
}

/// A converter that reports failure, and one after it that must not run.
class FailingConverter : public eng::Behaviour<FailingConverter, crumble::CSVConverter> {
 public:
  bool OnLoadedConverter() override { return false; }
};
class LaterConverter : public eng::Behaviour<LaterConverter, crumble::CSVConverter> {
 public:
  // Static so that the test can read it without a pointer to the component. It outlives a single
  // test, which is why the test sets it to 0 first.
  static inline int sRuns = 0;
  bool OnLoadedConverter() override {
    ++sRuns;
    return true;
  }
};

TEST_F(AccountTest, AFailingConverterStopsTheConfigurationPass) {
  LaterConverter::sRuns = 0;
  eng::LogCapture log;
  eng::Object* services = engine->createObject("Services");
  engine->suspendAwakes();
  auto* config = services->addComponent<ConfigManager>();
  // The order matters: the failing converter comes first, so a run of the later one would mean
  // that the pass went on after a failure.
  config->mCSVConverterList.push_back(services->addComponent<FailingConverter>());
  config->mCSVConverterList.push_back(services->addComponent<LaterConverter>());
  // The pass runs inside this call, so its outcome can be checked without running a frame.
  engine->resumeAwakes();
  EXPECT_EQ(LaterConverter::sRuns, 0);
  EXPECT_TRUE(log.contains(eng::LogLevel::Error, "configuration pass stopped"));
}

TEST(CompressedTextTest, RoundTripsAndReportsBadInput) {
  // The empty string has to survive as well, and the third text mixes multi-byte characters with
  // both kinds of line ending.
  for (const std::string t : {"", "Cube,1,2,3", "Würfel — 立方体 🧱\nline2\r\n"}) {
    const std::string packed = ConfigManager::CompressString(t);
    EXPECT_EQ(ConfigManager::DecompressString(packed), t);
    const std::string gz = crumble::Base64Decode(packed).value();
    ASSERT_GE(gz.size(), 2u);
    EXPECT_EQ(static_cast<unsigned char>(gz[0]), 0x1f) << "a gzip stream";
    EXPECT_EQ(static_cast<unsigned char>(gz[1]), 0x8b);
  }
  EXPECT_THROW(ConfigManager::DecompressString("%%%"), std::runtime_error);
  // Valid Base64 whose content is not a gzip stream, so this fails one stage later than "%%%".
  EXPECT_THROW(ConfigManager::DecompressString(crumble::Base64Encode("plain text")),
               std::runtime_error);
  const std::string packed =
      crumble::Base64Decode(ConfigManager::CompressString("some longer text text text")).value();
  // Decompress takes the raw bytes, without Base64. A gzip stream ends with 8 bytes of checksum
  // and length, so cutting 6 leaves the compressed data whole and the trailer incomplete, which
  // must still be an error.
  EXPECT_THROW(ConfigManager::Decompress(packed.substr(0, packed.size() - 6)), std::runtime_error);
}

}  // namespace
