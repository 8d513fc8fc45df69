// Typed reads and writes of the account's keys. A key that an older archive
// lacks, or a value that is not of its kind, reads as the key's default from
// the account schema, with a warning naming the key, instead of failing:
// the game goes on with what was valid. Without a save store, reads give the
// default and writes do nothing.
#pragma once

#include <string>

namespace crumble {

/// The schema default of an "Account." key ("0" for a key the schema lacks).
std::string AccountDefault(const std::string& key);
/// The key as a 32-bit integer.
int ReadAccountInt(const std::string& key);
/// The key as a boolean ("true" or "false", any case).
bool ReadAccountBool(const std::string& key);
void WriteAccountInt(const std::string& key, int value);
void WriteAccountBool(const std::string& key, bool value);
/// Writes the "Account" tree to "Account.dat" (nothing without a save store).
void SaveAccountArchive();

}  // namespace crumble
