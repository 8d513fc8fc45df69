// File access for the game: whole-file reads and durable, atomic writes.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace eng {

/// Reads a whole file as bytes; nullopt when it cannot be opened.
std::optional<std::string> readFile(const std::filesystem::path& path);
/// Reads a whole file of at most `maxBytes` bytes. nullopt with `error` set
/// when it cannot be opened or is larger (reading stops there, so a device
/// such as /dev/zero cannot fill memory).
std::optional<std::string> readFile(const std::filesystem::path& path, std::size_t maxBytes,
                                    std::string& error);

/// Writes `bytes` so that the file holds either its old content or the new,
/// never a torn mix: writes a temporary file in the same folder, flushes it to
/// disk, renames it over the target and flushes the folder. Creates missing
/// folders. Returns an empty string on success, else what went wrong.
std::string writeFileAtomically(const std::filesystem::path& path, std::string_view bytes);

/// `wanted` when no file of that name exists, else the first free name of
/// `wanted`-2, `wanted`-3, ... (for files kept aside, so none overwrites another).
std::filesystem::path freeFileName(const std::filesystem::path& wanted);

/// Keeps `path` also under `link` (a hard link, or a copy where links do not
/// work), replacing what `link` held atomically. Returns an empty text or the failure.
std::string keepCopy(const std::filesystem::path& path, const std::filesystem::path& link);

/// The application's private data folder. Chosen in this order: the value
/// set with setDataFolder (the --data-dir flag), the CRUMBLE_DATA_DIR
/// environment variable, $XDG_DATA_HOME/Crumble, ~/.local/share/Crumble.
std::filesystem::path dataFolder();
void setDataFolder(const std::filesystem::path& folder);
/// Forgets a folder set with setDataFolder (tests).
void resetDataFolder();

}  // namespace eng
