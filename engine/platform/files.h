// File access for the game: whole-file reads and durable, atomic writes.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace eng {

/// Reads a whole file as bytes; nullopt when it cannot be opened.
std::optional<std::string> readFile(const std::filesystem::path& path);

/// Writes `bytes` so that the file holds either its old content or the new,
/// never a torn mix: writes a temporary file in the same folder, flushes it to
/// disk, renames it over the target and flushes the folder. Creates missing
/// folders. Returns an empty string on success, else what went wrong.
std::string writeFileAtomically(const std::filesystem::path& path, std::string_view bytes);

/// The application's private data folder. Chosen in this order: the value
/// set with setDataFolder (the --data-dir flag), the CRUMBLE_DATA_DIR
/// environment variable, $XDG_DATA_HOME/Crumble, ~/.local/share/Crumble.
std::filesystem::path dataFolder();
void setDataFolder(const std::filesystem::path& folder);
/// Forgets a folder set with setDataFolder (tests).
void resetDataFolder();

}  // namespace eng
