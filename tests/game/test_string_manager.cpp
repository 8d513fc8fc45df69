/*
 * Pins down the text helpers by comparing their results with literal values, from cutting text
 * into lines and fields to shortening numbers and making stamps and identifiers. The helpers are
 * called statically, so no engine or fixture is set up and the tests can run in any order. Table
 * cases print their input on a mismatch, which tells the rows apart.
 */
#include <gtest/gtest.h>

#include "game/save/string_manager.h"

namespace {

using crumble::StringManager;
using Lines = std::vector<std::string>;

TEST(StringManagerTest, Lines) {
  // Only the line feed cuts, so the carriage return stays on each piece, and a closing line break
  // leaves an empty last piece.
  EXPECT_EQ(StringManager::getAllLine("a\r\nb\r\n"), (Lines{"a\r", "b\r", ""}));
  EXPECT_EQ(StringManager::getAllLine(""), (Lines{""}));
  // The separator is a regular expression that ignores case: "x" also cuts at "X".
  EXPECT_EQ(StringManager::getSplitString("1xA2X3", "x"), (Lines{"1", "A2", "3"}));
  EXPECT_EQ(StringManager::getSplitString("a,b,", ","), (Lines{"a", "b", ""}));
  // A pattern that takes a backtracking engine exponential time: linear here.
  EXPECT_EQ(StringManager::getSplitString(std::string(64, 'a'), "(a|aa)*c"),
            (Lines{std::string(64, 'a')}));
  EXPECT_EQ(StringManager::getSplitString("abc", "("), (Lines{"abc"}))
      << "a bad expression keeps the text";
  // A pattern that rescans the rest at every match: the text it splits is bounded.
  const std::string longest(StringManager::kMaxSplitText, 'a');
  EXPECT_EQ(StringManager::getSplitString(longest, "a*c|").size(), 1u);
  EXPECT_EQ(StringManager::getSplitString(longest + "a", ",").size(), 1u) << "kept whole";
  EXPECT_EQ(StringManager::getSplitString("a1b1c", "1").size(), 3u);
}

// A quoted comma does not cut, an unclosed quote drops its field, and a line that both starts and
// ends with a quote comes back as one field.
TEST(StringManagerTest, CsvLines) {
  const struct {
    std::string line;
    Lines fields;
  } cases[] = {
      {"a,\"b,c\",d", {"a", "b,c", "d"}},
      {"a,,b", {"a", "", "b"}},
      {"a,\"b,c", {"a"}},
      {"\"x\",y,\"z\"", {"x,y,z"}},
      {"1,Tower 1,ffeedd,\r", {"1", "Tower 1", "ffeedd", "\r"}},
  };
  for (const auto& c : cases) EXPECT_EQ(StringManager::getCSVLineArray(c.line), c.fields) << c.line;
}

TEST(StringManagerTest, NumberFormats) {
  // Negative values stay unshortened, and 0.4 rounds to "0".
  const struct {
    double n;
    const char* text;
  } compact[] = {{999, "999"},    {-5000, "-5000"},  {1500, "1.50k"}, {250000, "250.0k"},
                 {1e6, "1.00m"},  {1.5e8, "150.0m"}, {2.5e9, "2.5b"}, {3e12, "3.0a"},
                 {1e15, "1E+15"}, {0.4, "0"}};
  for (const auto& c : compact) EXPECT_EQ(StringManager::GetNumberString(c.n), c.text) << c.n;

  // Digits are cut off, not rounded. The unit index is (length - 1) / 3: 16 digits give 5, "aa";
  // 93 give 30, "zz"; 94 would need 31 and give "Infinity".
  const struct {
    std::string digits;
    const char* text;
  } big[] = {{"123", "123"},
             {"1234", "1.23K"},
             {"12345", "12.3K"},
             {"123456", "123K"},
             {"1234567", "1.23M"},
             {std::string(16, '9'), "9.99aa"},
             {std::string(93, '1'), "111zz"},
             {std::string(94, '1'), "Infinity"}};
  for (const auto& c : big)
    EXPECT_EQ(StringManager::GetBigNumberString(c.digits), c.text) << c.digits;
  EXPECT_EQ(StringManager::mBigNumberUnit()[5], "aa");
  EXPECT_EQ(StringManager::mBigNumberUnit()[30], "zz");
}

TEST(StringManagerTest, StampsAndIdentifiers) {
  // The day stamp is the first eight digits of the time stamp; read the
  // clock on both sides, so a run across midnight retries instead of failing.
  for (int attempt = 0;; ++attempt) {
    const std::string before = StringManager::getDateString();
    const std::string day = StringManager::getDateDayString();
    const std::string after = StringManager::getDateString();
    ASSERT_EQ(before.size(), 14u);
    // After three retries the fourth attempt is compared regardless, so the loop always ends.
    if (before.substr(0, 8) != after.substr(0, 8) && attempt < 3) continue;
    EXPECT_EQ(day, before.substr(0, 8));
    break;
  }
  EXPECT_EQ(StringManager::getRndomString(0), "");
  EXPECT_EQ(StringManager::getRndomString(-3), "");
  const std::string r = StringManager::getRndomString(200);
  EXPECT_EQ(r.find_first_not_of("0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"),
            std::string::npos);
  EXPECT_EQ(StringManager::getAccountID().size(), 30u);
}

}  // namespace
