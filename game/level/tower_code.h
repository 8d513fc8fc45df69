// Share codes: a tower as one line of text a player can copy, paste or put
// in a link. "T1.<destroy height in cm>.<tower>.<checksum>", where <tower>
// is the tower's text (as a tower file holds it, numbers written short),
// gzip-compressed and Base64url-encoded without padding, and <checksum> the
// CRC-32 (eight hex digits) of everything before it. Every character is
// URL-safe, so a code goes into "?tower=CODE" as it is.
//
// Reading a code checks it whole before anything is built: its version, its
// length, its characters, its checksum, what it unpacks to, every line (a
// known block template, numbers within the builder's bounds) and the block
// budget. What only building shows (blocks in each other's space, off the
// platform, out of the camera's view) is checked by CheckSharedTowerBuilds.
#pragma once

#include <optional>
#include <string>

namespace crumble {

/// The version this build writes and reads ("T1.").
inline constexpr int kTowerCodeVersion = 1;
/// The longest code read (a 300-block tower is about 6,000 characters).
inline constexpr std::size_t kMaxTowerCodeChars = 64u << 10;
/// The most blocks a shared tower holds: the heaviest level has 227, and a
/// phone keeps its frame budget up to about this many.
inline constexpr int kMaxSharedTowerBlocks = 300;

/// A tower read from a code.
struct SharedTower {
  std::string text;     ///< the plain tower text (header and block lines)
  std::string packed;   ///< the same as a .tower file holds it (Base64 of gzip)
  float destroyHeight;  ///< world units above the platform
  int blocks;
};

/// The code of the plain tower text `text` with `destroyHeight`, or nullopt
/// (and `why`) when the text is not one a code can carry: a line the game
/// would leave out, no block, more than kMaxSharedTowerBlocks blocks, or a
/// destroy height off 0-50 m.
std::optional<std::string> EncodeTowerCode(const std::string& text, float destroyHeight,
                                           std::string& why);

/// The tower in `code` (white space around it ignored), or nullopt and, in
/// `why`, one sentence for the player saying what is wrong with it.
std::optional<SharedTower> DecodeTowerCode(const std::string& code, std::string& why);

/// Builds `tower` on a ground of its own in a scratch engine and returns
/// what the game would refuse (blocks in each other's space, a block the
/// builder leaves out, off the tower spot or the platform, taller or wider
/// than the level camera shows), or an empty text when it builds whole.
/// Call it before the game's own engine exists.
std::string CheckSharedTowerBuilds(const SharedTower& tower);

/// DecodeTowerCode, then CheckSharedTowerBuilds: the tower as the game
/// plays it, or nullopt and, in `why`, the sentence the player reads.
std::optional<SharedTower> OpenTowerCode(const std::string& code, std::string& why);

/// OpenTowerCode on `codeOrFile`, or on what the file it names holds (a
/// path to a regular file is read, at most a code's length).
std::optional<SharedTower> OpenTowerCodeOrFile(const std::string& codeOrFile, std::string& why);

}  // namespace crumble
