// Share codes: a tower goes out as a code and comes back the same; every kind
// of bad code is refused with a sentence naming what is wrong, never a crash.
#include <zlib.h>

#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/level/tower_builder.h"
#include "game/level/tower_code.h"
#include "game/save/text_codec.h"

namespace {

const std::string kHeader =
    "Name,PositionX,PositionY,PositionZ,RotationX,RotationY,RotationZ,ScaleX,ScaleY,ScaleZ\n";

// Two bricks side by side and one across them, on the tower spot.
const std::string kArch = kHeader +
                          "Brick_Red,-0.75,0.25,14,0,90,0,1,1,1\n"
                          "Brick_Red,0.75,0.25,14,0,90,0,1,1,1\n"
                          "Brick_Blue,0,0.75,14,0,0,0,1,1,1\n";

std::string codeOf(const std::string& text, float height = 0.45f) {
  std::string why;
  const auto code = crumble::EncodeTowerCode(text, height, why);
  EXPECT_TRUE(code) << why;
  return code.value_or("");
}

/// A code signed as the game signs one, around any body: how a forger (or a
/// later version) would make one that passes the checksum.
std::string signedCode(const std::string& version, const std::string& height,
                       const std::string& plain) {
  std::string b64 = crumble::Base64Encode(crumble::GzipCompress(plain));
  while (!b64.empty() && b64.back() == '=') b64.pop_back();
  for (char& c : b64) c = c == '+' ? '-' : c == '/' ? '_' : c;
  const std::string body = "T" + version + "." + height + "." + b64;
  char hex[9];
  std::snprintf(
      hex, sizeof hex, "%08lx",
      crc32(0L, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size())) &
          0xffffffffUL);
  return body + "." + hex;
}

TEST(TowerCodeTest, ATowerComesBackAsItWentOutAndBuildsWhole) {
  const std::string code = codeOf(kArch, 0.45f);
  EXPECT_EQ(code.rfind("T1.45.", 0), 0u) << code;
  EXPECT_LT(code.size(), 200u);
  // Only characters a link carries as they are.
  EXPECT_EQ(
      code.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_."),
      std::string::npos);
  std::string why;
  const auto tower = crumble::OpenTowerCode("  " + code + "\n", why);
  ASSERT_TRUE(tower) << why;
  EXPECT_EQ(tower->blocks, 3);
  EXPECT_FLOAT_EQ(tower->destroyHeight, 0.45f);
  const auto blocks = crumble::ParseTowerText(tower->text, "test");
  ASSERT_EQ(blocks.size(), 3u);
  EXPECT_EQ(blocks[2].templateName, "Brick_Blue");
  EXPECT_FLOAT_EQ(blocks[2].values[1], 0.75f);
  // The packed form is the one a tower file holds: it codes to the same code.
  EXPECT_EQ(codeOf(tower->text, tower->destroyHeight), code);
}

TEST(TowerCodeTest, EveryBitFlipAndEveryCutIsRefused) {
  const std::string code = codeOf(kArch);
  int refused = 0, cases = 0;
  for (size_t i = 0; i < code.size(); ++i)
    for (int bit = 0; bit < 7; ++bit) {
      std::string bad = code;
      bad[i] = static_cast<char>(bad[i] ^ (1 << bit));
      std::string why;
      ++cases;
      if (!crumble::DecodeTowerCode(bad, why)) {
        ++refused;
        EXPECT_EQ(why.rfind("This tower code cannot be opened: ", 0), 0u) << why;
      }
    }
  EXPECT_EQ(refused, cases);
  for (size_t n = 0; n < code.size(); ++n) {
    std::string why;
    EXPECT_FALSE(crumble::DecodeTowerCode(code.substr(0, n), why)) << n;
  }
}

TEST(TowerCodeTest, BadCodesSayWhatIsWrong) {
  std::string manyBlocks = kHeader;
  for (int i = 0; i < crumble::kMaxSharedTowerBlocks + 1; ++i)
    manyBlocks += "Brick_Red," + std::to_string(i % 10) + ",0.25," + std::to_string(i / 10) +
                  ",0,0,0,1,1,1\n";
  const struct {
    const char* what;
    std::string code;
    const char* says;
  } cases[] = {
      {"empty", "   ", "it is empty"},
      {"not a code", "hello world", "it is not a tower code"},
      {"another version", signedCode("2", "45", kArch), "another version of the game (T2)"},
      {"no checksum", "T1.45.abc", "checksum"},
      {"huge", "T1.45." + std::string(100000, 'A') + ".00000000", "characters long"},
      {"not Base64", signedCode("1", "45", kArch).replace(8, 1, "*"), "checksum"},
      {"a height out of range", signedCode("1", "99999", kArch), "destroy height"},
      {"too many blocks", signedCode("1", "45", manyBlocks), "at most 300"},
      {"an unknown kind", signedCode("1", "45", kHeader + "Lava,0,0.25,14,0,0,0,1,1,1\n"),
       "a kind this game does not have (\"Lava\")"},
      {"a bad number", signedCode("1", "45", kHeader + "Brick_Red,0,nan,14,0,0,0,1,1,1\n"),
       "a line the game cannot read"},
      {"no block", signedCode("1", "45", kHeader), "no block"},
      {"not text", signedCode("1", "45", kHeader + "Brick_Red\xff,0,0.25,14,0,0,0,1,1,1\n"),
       "not text"},
  };
  for (const auto& c : cases) {
    std::string why;
    EXPECT_FALSE(crumble::OpenTowerCode(c.code, why)) << c.what;
    EXPECT_NE(why.find(c.says), std::string::npos) << c.what << ": " << why;
  }
}

TEST(TowerCodeTest, WhatOnlyBuildingShowsIsRefusedToo) {
  const struct {
    const char* what;
    std::string text;
  } cases[] = {
      {"blocks in each other's space", kHeader + "Brick_Red,0,0.25,14,0,0,0,1,1,1\n"
                                                 "Brick_Red,0.2,0.25,14,0,0,0,1,1,1\n"},
      {"off the platform", kHeader + "Brick_Red,0,0.25,40,0,0,0,1,1,1\n"},
      {"taller than the camera shows", kHeader + "Brick_Red,0,0.25,14,0,0,0,1,60,1\n"},
  };
  for (const auto& c : cases) {
    std::string why;
    EXPECT_TRUE(crumble::DecodeTowerCode(signedCode("1", "45", c.text), why)) << c.what << why;
    EXPECT_FALSE(crumble::OpenTowerCode(signedCode("1", "45", c.text), why)) << c.what;
    EXPECT_EQ(why.rfind("This tower code cannot be opened: ", 0), 0u) << why;
  }
}

}  // namespace
