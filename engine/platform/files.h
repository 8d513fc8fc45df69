// File access for the game: whole-file reads and durable, atomic writes.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace eng {

/// Reads a whole regular file as bytes; nullopt when it cannot be opened or
/// is not a regular file. No bound on its size: for the program's own files.
std::optional<std::string> readFile(const std::filesystem::path& path);
/// Reads a whole regular file of at most `maxBytes` bytes. nullopt with
/// `error` set when it cannot be opened, is not a regular file (a pipe or a
/// device is never opened for a read that could block or never end) or is
/// larger (reading stops there).
std::optional<std::string> readFile(const std::filesystem::path& path, std::size_t maxBytes,
                                    std::string& error);

/// How a read of a whole file went. A file that is missing is not one that
/// could not be read: an open or a read that fails (an I/O error, a denied
/// access, a full table of open files) may work a moment later, and says
/// nothing about what the file holds.
struct FileRead {
  enum class Status {
    Read,      ///< `bytes` holds the file
    Missing,   ///< there is no such file
    Failed,    ///< it could not be opened or read
    NotAFile,  ///< a folder, a pipe or a device: never opened for a read
    TooLarge,  ///< larger than the bound (reading stopped there)
  };
  Status status = Status::Failed;
  std::string bytes;
  std::string error;  ///< what went wrong, naming the file (empty when read)
  bool read() const { return status == Status::Read; }
};
/// Reads a whole regular file of at most `maxBytes` bytes and says how it went.
FileRead readFileStatus(const std::filesystem::path& path, std::size_t maxBytes);

/// Writes `bytes` so that the file holds either its old content or the new,
/// never a torn mix: writes a temporary file in the same folder, flushes it to
/// disk, renames it over the target and flushes the folder. Creates missing
/// folders. Returns an empty string on success, else what went wrong, naming
/// the file and the step (the temporary file is removed).
std::string writeFileAtomically(const std::filesystem::path& path, std::string_view bytes);

/// Appends `bytes` to the end of `path` (made when missing) in one write: on
/// a write that cannot take all of it (a full disk), the file is cut back to
/// where it was, so a reader never meets a torn record. A `path` that is a
/// symbolic link is refused (nothing is written through it). Returns an
/// empty text or what went wrong.
std::string appendWhole(const std::filesystem::path& path, std::string_view bytes);

/// `wanted` when no file of that name exists, else the first free name of
/// `wanted`-2, `wanted`-3, ... (for files kept aside, so none overwrites another).
std::filesystem::path freeFileName(const std::filesystem::path& wanted);

/// Keeps the file `path` also under `link`: a hard link to the same file (or
/// a copy where links do not work), replacing what `link` held atomically.
/// Only for a file that is never written in place again (the save writer
/// replaces files by renaming new ones over them). Returns an empty text or
/// the failure.
std::string keepLink(const std::filesystem::path& path, const std::filesystem::path& link);

/// The application's private data folder. Chosen in this order: the value
/// set with setDataFolder (the --data-dir flag), the CRUMBLE_DATA_DIR
/// environment variable, $XDG_DATA_HOME/Crumble, ~/.local/share/Crumble.
std::filesystem::path dataFolder();
void setDataFolder(const std::filesystem::path& folder);
/// Forgets a folder set with setDataFolder (tests).
void resetDataFolder();

}  // namespace eng
