/*
 * Turns a tower's text into a one-line share code and back. Both directions go through readBlocks,
 * so encoding and decoding hold a tower to the same block rules. Decoding works from the outside
 * in: length, version, checksum, height, Base64, gzip, UTF-8, then the block lines. OpenTowerCode
 * follows it with a trial build in a separate engine. A failed encode or decode gives nullopt with
 * the reason in `why`, which the decoding side wraps in a full sentence for the player.
 */
#include "game/level/tower_code.h"

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <set>

#include "engine/core/log.h"
#include "engine/physics/collider.h"
#include "engine/platform/files.h"
#include "engine/scene/engine.h"
#include "game/level/block_library.h"
#include "game/level/tower_builder.h"
#include "game/level/tower_placement.h"
#include "game/save/config_manager.h"
#include "game/save/text_codec.h"

namespace crumble {

namespace {

constexpr float kMaxDestroyHeight = 50.0f;

/// An ASCII digit (a byte of any value may be asked about).
bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

// Zero-padded to eight lower-case digits, which DecodeTowerCode's length test relies on: a CRC of
// 0x1a2b gives "00001a2b". The ninth byte of `hex` is the terminator.
std::string checksumOf(std::string_view text) {
  const uLong crc =
      crc32(0L, reinterpret_cast<const Bytef*>(text.data()), static_cast<uInt>(text.size()));
  char hex[9];
  std::snprintf(hex, sizeof hex, "%08lx", crc & 0xffffffffUL);
  return hex;
}

// Swaps the two Base64 characters that mean something in a URL and drops the padding. The result
// never holds a '.', so that stays free to separate the parts of a code.
std::string toBase64Url(std::string_view bytes) {
  std::string s = Base64Encode(bytes);
  while (!s.empty() && s.back() == '=') s.pop_back();
  for (char& c : s) c = c == '+' ? '-' : c == '/' ? '_' : c;
  return s;
}

// Takes only the URL alphabet: '+', '/', '=' and '.' are refused, so a stray dot inside the tower
// part ends here.
std::optional<std::string> fromBase64Url(std::string s) {
  for (char& c : s) {
    if (c == '-')
      c = '+';
    else if (c == '_')
      c = '/';
    else if (!std::isalnum(static_cast<unsigned char>(c)))
      return std::nullopt;
  }
  // One character left over carries 6 bits, less than a byte, so no encoder leaves it. Two left
  // over get "==" back, three get "=".
  if (s.size() % 4 == 1) return std::nullopt;
  while (s.size() % 4 != 0) s += '=';
  return Base64Decode(s);
}

/// The blocks of `text` when every line is one the builder takes (a known
/// template, numbers within bounds); else nullopt and the first fault in `why`.
std::optional<std::vector<TowerBlock>> readBlocks(const std::string& text, std::string& why) {
  std::vector<TowerBlock> blocks;
  {
    // Warnings logged while parsing are caught here, and the first one refuses the whole text.
    // Without this a tower could be shared with lines missing.
    eng::LogCapture log;
    blocks = ParseTowerText(text, "from the code");
    for (const eng::LogLine& line : log.lines())
      if (line.level >= eng::LogLevel::Warning) {
        why = "it has a line the game cannot read (" + line.text + ")";
        return std::nullopt;
      }
  }
  const std::vector<std::string> names = BlockTemplateNames();
  const std::set<std::string> known(names.begin(), names.end());
  for (size_t i = 0; i < blocks.size(); ++i)
    if (!known.count(blocks[i].templateName)) {
      // Blocks are counted from 1 for the reader, and the name is cut to 40 characters to keep the
      // message short.
      why = "block " + std::to_string(i + 1) + " is of a kind this game does not have (\"" +
            blocks[i].templateName.substr(0, 40) + "\")";
      return std::nullopt;
    }
  if (blocks.empty()) {
    why = "it holds no block";
    return std::nullopt;
  }
  if (static_cast<int>(blocks.size()) > kMaxSharedTowerBlocks) {
    why = "it has " + std::to_string(blocks.size()) + " blocks; a shared tower has at most " +
          std::to_string(kMaxSharedTowerBlocks);
    return std::nullopt;
  }
  return blocks;
}

}  // namespace

std::optional<std::string> EncodeTowerCode(const std::string& text, float destroyHeight,
                                           std::string& why) {
  // Written as a negated "in range" test so that NaN, which fails every comparison, is refused
  // too.
  if (!(destroyHeight >= 0.0f && destroyHeight <= kMaxDestroyHeight)) {
    why = "a destroy height is from 0 to 50";
    return std::nullopt;
  }
  const auto blocks = readBlocks(text, why);
  if (!blocks) return std::nullopt;
  // The code carries the parsed blocks written out again, not the caller's text, so the two may
  // differ in form.
  const std::string plain = WriteTowerText(*blocks, true);
  // The height is rounded to whole centimetres: 0.456 becomes 46 and reads back as 0.46. The
  // checksum is taken over this whole body, version and height included.
  const std::string body = "T" + std::to_string(kTowerCodeVersion) + "." +
                           std::to_string(static_cast<int>(std::lround(destroyHeight * 100))) +
                           "." + toBase64Url(GzipCompress(plain));
  return body + "." + checksumOf(body);
}

std::optional<SharedTower> DecodeTowerCode(const std::string& raw, std::string& why) {
  const auto first = raw.find_first_not_of(" \t\r\n");
  const auto last = raw.find_last_not_of(" \t\r\n");
  const std::string code = first == std::string::npos ? "" : raw.substr(first, last - first + 1);
  // Adds the opening words and the full stop, so reasons are passed without either.
  const auto refuse = [&why](const std::string& reason) -> std::optional<SharedTower> {
    why = "This tower code cannot be opened: " + reason + ".";
    return std::nullopt;
  };
  if (code.empty()) return refuse("it is empty");
  if (code.size() > kMaxTowerCodeChars)
    return refuse("it is " + std::to_string(code.size()) + " characters long; a code is at most " +
                  std::to_string(kMaxTowerCodeChars));
  // "T<version>.<height>.<tower>.<checksum>"
  const auto dot1 = code.find('.');
  // The first dot at 2 to 6 means one to five version digits; "T1." has it at 2. Reading code[0]
  // relies on the empty check above.
  if (code[0] != 'T' || dot1 == std::string::npos || dot1 < 2 || dot1 > 6 ||
      !std::all_of(code.begin() + 1, code.begin() + static_cast<long>(dot1), isDigit))
    return refuse("it is not a tower code (a code starts with \"T" +
                  std::to_string(kTowerCodeVersion) + ".\")");
  const std::string version = code.substr(1, dot1 - 1);
  // Compared as text, so "T01" is refused although its number is 1.
  if (version != std::to_string(kTowerCodeVersion))
    return refuse("it was made by another version of the game (T" + version.substr(0, 4) +
                  "); this one reads T" + std::to_string(kTowerCodeVersion) + " codes");
  const auto dot2 = code.find('.', dot1 + 1);
  const auto dot3 = code.rfind('.');
  // With two dots in all, the last one is also the second and there is no checksum part. The part
  // after the last dot must be exactly eight characters.
  if (dot2 == std::string::npos || dot3 == dot2 || code.size() - dot3 - 1 != 8)
    return refuse("it is cut short (its checksum at the end is missing)");
  const std::string body = code.substr(0, dot3);
  if (checksumOf(body) != code.substr(dot3 + 1))
    return refuse("its checksum does not match (a character was changed, or the code was cut)");
  const std::string heightText = code.substr(dot1 + 1, dot2 - dot1 - 1);
  // The order matters: std::stoi runs only on one to four digits, so it can neither throw nor
  // overflow. "5000" passes, "5001" does not.
  if (heightText.empty() || heightText.size() > 4 ||
      !std::all_of(heightText.begin(), heightText.end(), isDigit) ||
      std::stoi(heightText) > kMaxDestroyHeight * 100)
    return refuse("its destroy height is not a number of centimetres from 0 to 5000");
  const auto bytes = fromBase64Url(code.substr(dot2 + 1, dot3 - dot2 - 1));
  if (!bytes) return refuse("it holds characters a tower code never has");
  SharedTower tower;
  try {
    tower.text = GzipDecompress(*bytes, kMaxTowerText);
  } catch (const std::exception& e) {
    return refuse(std::string("its tower does not unpack (") + e.what() + ")");
  }
  if (!IsValidUtf8(tower.text)) return refuse("its tower is not text");
  const auto blocks = readBlocks(tower.text, why);
  // readBlocks has left a bare reason in `why`. Passing it back in is fine, because refuse builds
  // the new sentence before assigning it.
  if (!blocks) return refuse(why);
  tower.packed = ConfigManager::CompressString(tower.text);
  tower.destroyHeight = static_cast<float>(std::stoi(heightText)) / 100.0f;
  tower.blocks = static_cast<int>(blocks->size());
  return tower;
}

std::string CheckSharedTowerBuilds(const SharedTower& tower) {
  eng::EngineConfig config;
  config.readOnly = true;
  eng::Engine engine(config);
  eng::Object* root = nullptr;
  {
    eng::LogCapture log;
    root = StandTowerOnTestGround(engine, {"from the code", tower.packed});
    for (const eng::LogLine& line : log.lines())
      if (line.level >= eng::LogLevel::Warning) return line.text;
  }
  // Counts direct children only, so each block must be one child of the root and nothing else may
  // hang there.
  if (root->childCount() != tower.blocks)
    return "it builds " + std::to_string(root->childCount()) + " of its " +
           std::to_string(tower.blocks) + " blocks";
  std::vector<BlockBounds> boxes;
  for (int i = 0; i < root->childCount(); ++i) {
    // Starts inside out so the first collider sets both corners. A child without colliders stays
    // inside out and is dropped by the lo.x <= hi.x test.
    eng::Vec3 lo(1e30f), hi(-1e30f);
    for (eng::Collider* c : root->child(i)->getComponentsInChildren<eng::Collider>(true)) {
      const auto [a, b] = c->bounds();
      lo = glm::min(lo, a);
      hi = glm::max(hi, b);
    }
    if (lo.x <= hi.x) boxes.push_back({lo, hi});
  }
  const TowerPlacement placement = JudgeTowerPlacement(boxes);
  // Only the first problem is reported. onPlatform needs no look of its own, since
  // JudgeTowerPlacement also adds a problem when it clears it.
  return placement.problems.empty() ? "" : placement.problems.front();
}

std::optional<SharedTower> OpenTowerCode(const std::string& code, std::string& why) {
  auto tower = DecodeTowerCode(code, why);
  if (!tower) return std::nullopt;
  if (const std::string problem = CheckSharedTowerBuilds(*tower); !problem.empty()) {
    why = "This tower code cannot be opened: " + problem + ".";
    return std::nullopt;
  }
  return tower;
}

std::optional<SharedTower> OpenTowerCodeOrFile(const std::string& codeOrFile, std::string& why) {
  std::error_code ec;
  // Text of 4096 characters or more is taken as a code without asking the file system. The
  // error_code overload makes a string that is no usable path count as "not a file" instead of
  // throwing.
  if (codeOrFile.size() < 4096 && std::filesystem::is_regular_file(codeOrFile, ec)) {
    // A code and a line break or two, no more.
    auto text = eng::readFile(codeOrFile, kMaxTowerCodeChars + 2, why);
    if (!text) {
      why = "This tower code cannot be opened: " + why + ".";
      return std::nullopt;
    }
    return OpenTowerCode(*text, why);
  }
  return OpenTowerCode(codeOrFile, why);
}

}  // namespace crumble
