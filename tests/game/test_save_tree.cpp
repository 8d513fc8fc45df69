/*
 * Checks the save code from the bottom up: the cipher and text codecs on literal strings, then the
 * in-memory tree of items, then archives on disk. In the file tests the layers meet: a value goes
 * from AddData into the tree, through SaveDataItem to a file in the Save folder, and back through
 * LoadDataItem or ReadArchive. The durable write happens on another thread, so a test calls Flush
 * before it looks at a written file. SaveDataItem and LoadDataItem return a message that is empty
 * when there is nothing to report.
 */
#include <fstream>
#include <functional>

#include <nlohmann/json.hpp>

#include "game/save/archive_key.h"
#include "game/save/config_manager.h"
#include "game/save/data_manager.h"
#include "game/save/text_codec.h"
#include "tests/support/engine_fixture.h"

namespace {

using crumble::DataManager;
using Item = DataManager::DataItem;

// The expected text comes from another program, so a mistake that encrypting and decrypting share,
// which a round trip would hide, still shows. A change that alters this text also makes archives
// already written unreadable.
TEST(ArchiveCipherTest, KnownAnswerFromAnIndependentImplementation) {
  // openssl enc -des-cbc -K 4876347250713965 -iv 4876347250713965 -base64 on {"a":1}
  EXPECT_EQ(crumble::Base64Encode(crumble::DesCbcEncrypt(R"({"a":1})", "Hv4rPq9e")),
            "Az9+x+5jWS8=");
  EXPECT_EQ(crumble::ArchiveKey(), "Hv4rPq9e") << "the default build setting";
  DataManager dm;
  // Both archive calls rewrite their argument in place: JSON becomes Base64 of the cipher text,
  // then JSON again.
  std::string text = R"({"a":1})";
  dm.ArchiveEncryption(text);
  EXPECT_EQ(text, "Az9+x+5jWS8=");
  ASSERT_TRUE(dm.ArchiveDecryption(text));
  EXPECT_EQ(text, R"({"a":1})");
  // DES ignores the lowest bit of each key byte, so a wrong key that differs only there would
  // still decrypt; the first letter here differs in a higher bit. Bad padding gives no value, but
  // garbage can end in valid padding by chance, so either result passes.
  const auto plain =
      crumble::DesCbcDecrypt(crumble::Base64Decode("Az9+x+5jWS8=").value(), "Xv4rPq9e");
  EXPECT_TRUE(!plain || *plain != R"({"a":1})") << "another key does not read it";
}

TEST(TextCodecTest, Utf8ValidityFollowsRfc3629) {
  // A check of only the sequence length and the form of the continuation bytes would pass E0 80
  // AF, F0 80 80 AF, ED A0 80 and F4 90 80 80. The range allowed for the second byte has to depend
  // on the lead byte.
  const struct {
    const char* bytes;
    bool valid;
  } cases[] = {
      {"plain", true},
      {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\xA7\xB1", true},  // é, €, a brick
      {"\xF4\x8F\xBF\xBF", true},                           // U+10FFFF, the last code point
      {"\xC0\xAF", false},                                  // overlong "/"
      {"\xE0\x80\xAF", false},                              // overlong, three bytes
      {"\xF0\x80\x80\xAF", false},                          // overlong, four bytes
      {"\xED\xA0\x80", false},                              // a surrogate (U+D800)
      {"\xF4\x90\x80\x80", false},                          // above U+10FFFF
      {"\xF5\x80\x80\x80", false},                          // a lead byte above F4
      {"\x80", false},                                      // a stray continuation byte
      {"\xC3", false},                                      // cut short
  };
  for (const auto& c : cases) EXPECT_EQ(crumble::IsValidUtf8(c.bytes), c.valid) << c.bytes;
}

TEST(TextCodecTest, Base64SkipsAsciiWhiteSpaceAndGzipHasABound) {
  EXPECT_EQ(crumble::Base64Decode("QUJD\r\n").value(), "ABC");
  EXPECT_EQ(crumble::Base64Decode(" QU\tJD\n").value(), "ABC");
  EXPECT_FALSE(crumble::Base64Decode("QUJD*"));
  // Base64 comes in groups of four characters; three without padding are refused, not completed.
  EXPECT_FALSE(crumble::Base64Decode("QUJ"));
  EXPECT_EQ(crumble::Base64Encode("ABC").find_first_of(" \r\n"), std::string::npos)
      << "writes none";
  // A megabyte of one letter packs very small, so the packed size tells little about the memory
  // the result needs. Over the limit the call throws instead of returning a shortened text.
  const std::string bomb = crumble::GzipCompress(std::string(1u << 20, 'x'));
  EXPECT_EQ(crumble::GzipDecompress(bomb).size(), 1u << 20);
  EXPECT_THROW(crumble::GzipDecompress(bomb, 1000), std::runtime_error);
}

TEST(SaveTreeTest, TheJsonTextIsWhatTheJsonLibraryWrites) {
  // The archive's JSON is written directly; it must be the library's own pretty text.
  auto account = crumble::AccountConfig::DefaultAccount();
  // One key holds the characters that need care in JSON: quotes, a backslash, a non-ASCII letter,
  // a line break, a tab and a control byte.
  account->mItemList.push_back(std::make_unique<Item>("Note \"q\" \\ é\n\t\x01", "v/1", "info"));
  account->mItemList.back()->mIsDataGroup = true;
  account->mItemList.back()->mItemList.push_back(std::make_unique<Item>("Deep", "", ""));
  // ordered_json keeps the order of insertion; the plain json type would sort the fields by name
  // and put mInfo first. The lambda calls itself for children, hence the std::function.
  std::function<nlohmann::ordered_json(const Item&)> toJson = [&](const Item& item) {
    nlohmann::ordered_json j;
    j["mKey"] = item.mKey;
    j["mIsDataGroup"] = item.mIsDataGroup;
    j["mValue"] = item.mValue;
    j["mInfo"] = item.mInfo;
    j["mItemList"] = nlohmann::ordered_json::array();
    for (const auto& child : item.mItemList) j["mItemList"].push_back(toJson(*child));
    return j;
  };
  EXPECT_EQ(DataManager::ToJson(*account), toJson(*account).dump(4));
  // The text ends in a lead byte with no continuation, so ToJson must throw instead of writing
  // invalid UTF-8.
  Item bad("Bad", "caf\xC3", "");
  EXPECT_THROW(DataManager::ToJson(bad), std::runtime_error);
}

TEST(SaveTreeTest, NestingUpToSixtyFourContainersReadsAndOneMoreIsRefused) {
  // Items two containers a level deep (an object and its list), the innermost list empty.
  auto items = [](int levels) {
    // Two levels give {"mKey":"k","mItemList":[{"mKey":"k","mItemList":[]}]}, which is four
    // containers.
    std::string open, close;
    for (int i = 0; i < levels; ++i) {
      open += R"({"mKey":"k","mItemList":[)";
      close += "]}";
    }
    return open + close;
  };
  std::string error;
  EXPECT_NE(crumble::DataManager::FromJson(items(32), &error), nullptr) << "64 containers";
  // 33 levels are 66 containers, as items grow by two; only the plain lists below can hit 65
  // exactly.
  EXPECT_EQ(crumble::DataManager::FromJson(items(33), &error), nullptr);
  EXPECT_EQ(error, "nested deeper than 64 levels");
  // The bound is on the containers, however they nest: 64 empty lists read
  // (as no item), 65 are refused as too deep.
  const auto lists = [](int n) { return std::string(n, '[') + std::string(n, ']'); };
  // The error still holds the too-deep message from the check above, so the next line passes only
  // if this call replaces or clears it.
  crumble::DataManager::FromJson(lists(64), &error);
  EXPECT_NE(error, "nested deeper than 64 levels");
  crumble::DataManager::FromJson(lists(65), &error);
  EXPECT_EQ(error, "nested deeper than 64 levels");
}

TEST(SaveTreeTest, DottedKeys) {
  DataManager dm;
  dm.AddData("A.B.C", "1", "note");
  ASSERT_EQ(dm.mData.size(), 1u);
  const Item& a = *dm.mData[0];
  EXPECT_TRUE(a.mIsDataGroup);
  EXPECT_EQ(a.mValue, "");
  ASSERT_EQ(a.mItemList.size(), 1u);
  EXPECT_TRUE(a.mItemList[0]->mIsDataGroup);
  // This pointer is kept across later AddData calls to show that they update the node in place
  // instead of replacing it.
  Item* c = dm.getDataItemDeep("A.B.C");
  ASSERT_NE(c, nullptr);
  EXPECT_FALSE(c->mIsDataGroup);
  EXPECT_EQ(c->mValue, "1");
  dm.AddData("A.B.C", "2", "");
  EXPECT_EQ(dm.getDataItemDeep("A.B.C"), c) << "same leaf, new value";
  EXPECT_EQ(c->mValue, "2");
  EXPECT_EQ(c->mInfo, "");

  dm.AddData("A.B", "groupValue", "i");  // the last segment names a group
  Item* b = dm.getDataItemDeep("A.B");
  EXPECT_TRUE(b->mIsDataGroup);
  EXPECT_EQ(b->mValue, "groupValue");
  EXPECT_EQ(b->mItemList.size(), 1u);

  EXPECT_EQ(dm.getDataItemDeep("A.B.Missing"), nullptr);
  EXPECT_EQ(dm.getDataItemDeep("Nowhere.B"), nullptr);
  EXPECT_EQ(dm.getDataItemDeep("A..C"), nullptr) << "an empty segment matches only an empty key";
  // The path splits into "A", "" and "C", so this creates a group with an empty key under A; "A."
  // then finds that group.
  dm.AddData("A..C", "x", "");
  EXPECT_EQ(dm.getDataItemDeep("A..C")->mValue, "x");
  EXPECT_EQ(dm.getDataItemDeep("A.")->mKey, "");

  Item stranger("C", "2", "");
  DataManager::DeleteDataItem(&stranger, b);
  EXPECT_EQ(b->mItemList.size(), 1u) << "equal by key is not the same node";
  // Deletion goes by address, and the list owns its nodes, so c must not be used after this.
  DataManager::DeleteDataItem(c, b);
  EXPECT_TRUE(b->mItemList.empty());
}

TEST(SaveTreeTest, MergeOverwritesValuesAndKeepsChildrenTheSourceLacks) {
  DataManager dm;
  dm.AddData("Account.Level", "3", "");
  dm.AddData("Account.Extra", "keep", "");
  auto incoming = std::make_unique<Item>("Account", "v", "n");
  incoming->mIsDataGroup = true;
  incoming->mItemList.push_back(std::make_unique<Item>("Level", "7", ""));
  incoming->mItemList.push_back(std::make_unique<Item>("Ray", "2", ""));
  // Ownership of the incoming item passes to the call. Level goes from 3 to 7, Ray is added, and
  // Extra stays because the source does not mention it.
  DataManager::AddDataItem(std::move(incoming), dm.mData);
  EXPECT_EQ(dm.getDataItemDeep("Account.Level")->mValue, "7");
  EXPECT_EQ(dm.getDataItemDeep("Account.Extra")->mValue, "keep");
  EXPECT_EQ(dm.getDataItemDeep("Account.Ray")->mValue, "2");
  EXPECT_EQ(dm.getDataItemDeep("Account")->mValue, "v");

  auto leaf = std::make_unique<Item>("Account", "leafValue", "");
  DataManager::AddDataItem(std::move(leaf), dm.mData);
  EXPECT_TRUE(dm.getDataItemDeep("Account")->mIsDataGroup) << "a leaf keeps the flag and children";
  // The three are Level, Extra and Ray.
  EXPECT_EQ(dm.getDataItemDeep("Account")->mItemList.size(), 3u);
}

class ArchiveFileTest : public testing_support::EngineTest {};

TEST_F(ArchiveFileTest, AudioGroupRoundTripsAndTheFileHasTheExactLayout) {
  DataManager dm;
  dm.AddData("Audio.AudioOn", "True", "");
  dm.AddData("Audio.Note \"quoted\" é", "x", "info");
  ASSERT_TRUE(dm.SaveDataItem("Audio", "Audio.dat").empty());
  dm.Flush();  // the durable write happens on the writer thread

  const std::string bytes = eng::readFile(folder / "Save" / "Audio.dat").value();
  ASSERT_GE(bytes.size(), 3u);
  EXPECT_EQ(bytes.substr(0, 3), "\xEF\xBB\xBF");
  const std::string body = bytes.substr(3);
  EXPECT_EQ(
      body.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/="),
      std::string::npos)
      << "only Base64 after the mark, no final line break";
  // DES works on blocks of 8 bytes, so the padded cipher text is a multiple of 8 long.
  EXPECT_EQ(crumble::Base64Decode(body).value().size() % 8, 0u);
  std::string plain = body;
  ASSERT_TRUE(dm.ArchiveDecryption(plain));
  EXPECT_EQ(plain.find("\"mKey\""), plain.find_first_of('"')) << "mKey comes first";
  EXPECT_LT(plain.find("\"mIsDataGroup\""), plain.find("\"mValue\""));
  EXPECT_LT(plain.find("\"mInfo\""), plain.find("\"mItemList\""));

  DataManager fresh;
  ASSERT_TRUE(fresh.LoadDataItem("Audio", "Audio.dat").empty());
  // Comparing the JSON of both trees covers keys, values, notes, flags and order at once.
  EXPECT_EQ(DataManager::ToJson(*fresh.mData[0]), DataManager::ToJson(*dm.mData[0]));

  std::string error;
  EXPECT_EQ(DataManager::LoadDataItemFullPath("", folder / "Save" / "Audio.dat", &error), nullptr)
      << "the full-path reader takes only plain JSON";
  EXPECT_FALSE(error.empty());
}

TEST_F(ArchiveFileTest, SavingAnUnknownKeyWritesNothingAndFailedLoadsLeaveTheTree) {
  DataManager dm;
  // An unknown key is not reported as an error, and not even the folder is created.
  EXPECT_TRUE(dm.SaveDataItem("Nothing", "Nothing.dat").empty());
  EXPECT_FALSE(std::filesystem::exists(folder / "Save"));

  dm.AddData("Account.Level", "4", "");
  EXPECT_FALSE(dm.LoadDataItem("Account", "Missing.dat").empty());
  std::filesystem::create_directories(folder / "Save");
  std::ofstream(folder / "Save" / "Junk.dat") << "\xEF\xBB\xBFnot base64!";
  EXPECT_FALSE(dm.LoadDataItem("Account", "Junk.dat").empty());
  // A load must decode and parse the whole file before it touches the tree; otherwise a damaged
  // file could leave it half merged.
  EXPECT_EQ(dm.mData.size(), 1u);
  EXPECT_EQ(dm.getDataItemDeep("Account.Level")->mValue, "4");
}

TEST_F(ArchiveFileTest, EverySaveKeepsThePreviousGoodArchiveAsBackup) {
  DataManager dm;
  dm.AddData("Account.Level", "1", "");
  ASSERT_TRUE(dm.SaveDataItem("Account", "Account.dat").empty());
  // This puts the first archive on disk before the second save replaces it; otherwise the backup
  // would depend on the writer thread's timing.
  dm.Flush();
  EXPECT_FALSE(std::filesystem::exists(folder / "Save" / "Account.dat.bak"));
  dm.AddData("Account.Level", "2", "");
  ASSERT_TRUE(dm.SaveDataItem("Account", "Account.dat").empty());
  dm.Flush();
  DataManager older;
  // ReadArchive hands back the item itself, and this manager starts empty, so the value 1 can only
  // come from the backup file.
  auto backup =
      older.ReadArchive(eng::readFile(folder / "Save" / "Account.dat.bak").value(), nullptr);
  ASSERT_NE(backup, nullptr);
  EXPECT_EQ(backup->mItemList[0]->mValue, "1");
}

}  // namespace
