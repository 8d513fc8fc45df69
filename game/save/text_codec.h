// Byte-level codecs of the save files and tower files: standard Base64,
// DES-CBC with PKCS#7 padding, and gzip streams. Thin wrappers over nettle
// and zlib.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace crumble {

/// The most a gzip stream may unpack to (tower files are a few kilobytes).
inline constexpr std::size_t kMaxUnpackedBytes = 16u << 20;

/// Standard Base64 (A-Z a-z 0-9 + /, "=" padding, no line breaks).
std::string Base64Encode(std::string_view bytes);
/// Decodes standard Base64, skipping ASCII white space; nullopt on any other
/// character outside the alphabet or on bad padding.
std::optional<std::string> Base64Decode(std::string_view text);

/// DES in CBC mode with PKCS#7 padding; key = IV = the 8 bytes of `key`.
/// `key` must be exactly 8 bytes (the caller checks).
std::string DesCbcEncrypt(std::string_view plain, std::string_view key);
/// Inverse of DesCbcEncrypt; nullopt when the length is not a whole number
/// of blocks or the padding is invalid (a wrong key usually shows as that).
std::optional<std::string> DesCbcDecrypt(std::string_view cipher, std::string_view key);

/// A gzip stream (RFC 1952) of `data`. Throws std::runtime_error with zlib's message.
std::string GzipCompress(std::string_view data);
/// The bytes of the gzip stream `data`. Throws std::runtime_error with zlib's
/// message, or when the unpacked bytes would pass `maxBytes`.
std::string GzipDecompress(std::string_view data, std::size_t maxBytes = kMaxUnpackedBytes);

/// True when `text` is valid UTF-8 (RFC 3629: no overlong forms, surrogates
/// or code points above U+10FFFF).
bool IsValidUtf8(std::string_view text);

}  // namespace crumble
