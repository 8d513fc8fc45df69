// Reading an archive at the start, and what is done when it does not read.
// A missing archive is a new start; a damaged one gives way to its backup; a
// file that only cannot be read just now (an I/O error on an SD card or a
// network home folder, a denied access) is no damaged file, and nothing on
// disk is touched for it: the run plays on what it could read and saves
// nothing, so the next start finds the progress where it was.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

#include "engine/platform/files.h"

namespace crumble {

class DataManager;

/// Tries of a read that fails before the file counts as unreadable for
/// this run, a short wait between them (25 ms, doubled each time).
inline constexpr int kArchiveReadAttempts = 4;

/// Reads an archive file (bounded), again a few times when it cannot be
/// read just now (a missing or damaged file is not read twice).
eng::FileRead ReadArchiveFile(const std::filesystem::path& path);

/// Loads the archive `file` into the group `groupKey`, with recovery:
/// - a missing file is a new start, made by `createDefaults` (an old backup
///   is kept aside, never used: a deleted account is a new account);
/// - a file that cannot be read, after kArchiveReadAttempts tries, makes
///   this run play without saving (on the backup's progress when that
///   reads, else on new data held in memory only) and say so; neither file
///   is touched;
/// - a damaged file is kept aside under a name of its own and replaced by
///   the backup (".bak") when that reads; when the backup cannot be read
///   just now, nothing is touched and the run plays on new data without
///   saving; when the backup is damaged too, both are kept aside and the
///   run starts anew.
/// Every recovery is logged naming the files. An archive that reads well
/// becomes the backup. In a read-only engine nothing is written, moved or
/// removed: the group is what a start would read. Returns false when even
/// the recovered archive cannot be loaded.
bool LoadArchiveWithRecovery(DataManager& data, const std::string& groupKey,
                             const std::string& file, const std::function<void()>& createDefaults);

}  // namespace crumble
