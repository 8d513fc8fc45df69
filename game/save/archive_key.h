// The key of the save archives, a build setting (CRUMBLE_ARCHIVE_KEY). It is
// read only through this function and never written to the log.
#pragma once

#include <string>

namespace crumble {

/// The 8-character archive key this build was made with.
const std::string& ArchiveKey();

}  // namespace crumble
