/*
 * Keeps the build's key in one static string; a missing or wrong-length setting stops the build.
 */
#include "game/save/archive_key.h"

#ifndef CRUMBLE_ARCHIVE_KEY
#error "CRUMBLE_ARCHIVE_KEY must be defined by the build"
#endif

namespace crumble {

const std::string& ArchiveKey() {
  static const std::string key = CRUMBLE_ARCHIVE_KEY;
  // sizeof counts the closing null too: 8 + 1 = 9.
  static_assert(sizeof(CRUMBLE_ARCHIVE_KEY) == 9, "the archive key must be 8 characters");
  return key;
}

}  // namespace crumble
