/*
 * These functions turn one in-memory byte string into another and share no state, so calls may
 * come in any order and inputs are only read. Bad Base64 or cipher text comes back as nullopt,
 * while gzip trouble is thrown, so a caller that chains the steps has to handle both. Encryption
 * and gzip yield binary bytes, which Base64 can then carry as text; reading such data back means
 * undoing the steps in reverse order.
 */
#include "game/save/text_codec.h"

#include <cstring>
#include <stdexcept>
#include <vector>

#include <nettle/base64.h>
#include <nettle/cbc.h>
#include <nettle/des.h>
#include <zlib.h>

namespace crumble {

// The output size counts the padding but no terminating zero: every started group of 3 bytes takes
// 4 characters, so 4 bytes give 8 characters and empty input gives an empty string.
std::string Base64Encode(std::string_view bytes) {
  std::string out(BASE64_ENCODE_RAW_LENGTH(bytes.size()), '\0');
  base64_encode_raw(reinterpret_cast<char*>(out.data()), bytes.size(),
                    reinterpret_cast<const uint8_t*>(bytes.data()));
  return out;
}

std::optional<std::string> Base64Decode(std::string_view text) {
  // ASCII white space anywhere is skipped, as the usual platform decoders do
  // (an editor's final line break must not make an archive unreadable);
  // any other character outside the alphabet is refused.
  std::string clean;
  clean.reserve(text.size());
  for (char c : text) {
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f') continue;
    const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                    c == '+' || c == '/' || c == '=';
    if (!ok) return std::nullopt;
    clean.push_back(c);
  }
  // Padding is required: "Zg==" passes and "Zg" is refused here. Text that is empty or all white
  // space also passes and decodes to an empty string.
  if (clean.size() % 4 != 0) return std::nullopt;
  base64_decode_ctx ctx;
  base64_decode_init(&ctx);
  // This size is an upper bound that ignores padding. "Zg==" gets room for 3 bytes, nettle reports
  // 1 in `written`, and the resize below drops the rest.
  std::string out(BASE64_DECODE_LENGTH(clean.size()), '\0');
  size_t written = out.size();
  if (!base64_decode_update(&ctx, &written, reinterpret_cast<uint8_t*>(out.data()), clean.size(),
                            clean.data()))
    return std::nullopt;
  // The update step accepts a stream that stops in the middle of a group; only this call notices
  // leftover bits or missing padding.
  if (!base64_decode_final(&ctx)) return std::nullopt;
  out.resize(written);
  return out;
}

namespace {
// Reads 8 bytes whatever the size of the view, so a shorter key must be turned away before this
// point. The same schedule serves encryption and decryption.
des_ctx makeKey(std::string_view key) {
  des_ctx ctx;
  // The return value only flags weak keys; the cipher works with any key.
  des_set_key(&ctx, reinterpret_cast<const uint8_t*>(key.data()));
  return ctx;
}
}  // namespace

// 13 bytes get three bytes of value 3 and become 16; 16 bytes get a whole block of eight 8s and
// become 24. Since padding is there even for full blocks, decryption can take the last byte as the
// count to remove.
std::string DesCbcEncrypt(std::string_view plain, std::string_view key) {
  const size_t pad = DES_BLOCK_SIZE - plain.size() % DES_BLOCK_SIZE;  // 1..8, always present
  std::string padded(plain);
  padded.append(pad, static_cast<char>(pad));
  des_ctx ctx = makeKey(key);
  uint8_t iv[DES_BLOCK_SIZE];
  std::memcpy(iv, key.data(), DES_BLOCK_SIZE);  // nettle advances the IV in place
  std::string out(padded.size(), '\0');
  cbc_encrypt(&ctx, reinterpret_cast<nettle_cipher_func*>(des_encrypt), DES_BLOCK_SIZE, iv,
              padded.size(), reinterpret_cast<uint8_t*>(out.data()),
              reinterpret_cast<const uint8_t*>(padded.data()));
  return out;
}

std::optional<std::string> DesCbcDecrypt(std::string_view cipher, std::string_view key) {
  // Encryption gives at least one block even for empty text, so an empty cipher text cannot be
  // genuine; refusing it also keeps out.back() below valid.
  if (cipher.empty() || cipher.size() % DES_BLOCK_SIZE != 0) return std::nullopt;
  des_ctx ctx = makeKey(key);
  uint8_t iv[DES_BLOCK_SIZE];
  // Must equal the IV used for encryption. In CBC a different one would garble just the first
  // block, which the padding check at the end would miss in longer texts.
  std::memcpy(iv, key.data(), DES_BLOCK_SIZE);
  std::string out(cipher.size(), '\0');
  cbc_decrypt(&ctx, reinterpret_cast<nettle_cipher_func*>(des_decrypt), DES_BLOCK_SIZE, iv,
              cipher.size(), reinterpret_cast<uint8_t*>(out.data()),
              reinterpret_cast<const uint8_t*>(cipher.data()));
  const auto pad = static_cast<unsigned char>(out.back());
  if (pad < 1 || pad > DES_BLOCK_SIZE) return std::nullopt;
  // All padding bytes must agree: an ending of 03 03 03 is removed, 05 03 03 is refused. The start
  // index cannot wrap below zero, because pad is at most 8 and out holds at least 8 bytes.
  for (size_t i = out.size() - pad; i < out.size(); ++i)
    if (static_cast<unsigned char>(out[i]) != pad) return std::nullopt;
  out.resize(out.size() - pad);
  return out;
}

std::string GzipCompress(std::string_view data) {
  z_stream z{};
  // 15 is the largest window and the added 16 selects the gzip wrapper instead of zlib's own;
  // GzipDecompress has to use the same sum.
  if (deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    throw std::runtime_error(std::string("gzip: ") +
                             (z.msg ? z.msg : "cannot start the compressor"));
  std::string out;
  // The single deflate call below must finish the whole stream, so the buffer is sized for the
  // worst case up front.
  out.resize(deflateBound(&z, data.size()) + 32);
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  const int rc = deflate(&z, Z_FINISH);
  // The message is copied and the stream closed before the result is tested, so the throw leaves
  // no compressor state behind.
  const std::string msg = z.msg ? z.msg : "";
  deflateEnd(&z);
  if (rc != Z_STREAM_END)
    throw std::runtime_error("gzip: " + (msg.empty() ? "compression failed" : msg));
  out.resize(z.total_out);
  return out;
}

// Unpacks in steps of 4096 bytes, because the final size is not known beforehand. The limit is
// tested after each step, so out passes maxBytes by at most one chunk before the throw, and
// exactly maxBytes is still accepted.
std::string GzipDecompress(std::string_view data, std::size_t maxBytes) {
  z_stream z{};
  if (inflateInit2(&z, 15 + 16) != Z_OK)
    throw std::runtime_error(std::string("gzip: ") +
                             (z.msg ? z.msg : "cannot start the decompressor"));
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  std::string out;
  char chunk[4096];
  int rc = Z_OK;
  while (rc != Z_STREAM_END) {
    z.next_out = reinterpret_cast<Bytef*>(chunk);
    z.avail_out = sizeof chunk;
    rc = inflate(&z, Z_NO_FLUSH);
    if (rc != Z_OK && rc != Z_STREAM_END) {
      // Empty input ends up here: inflate can make no progress and returns Z_BUF_ERROR without a
      // message of its own.
      std::string msg =
          z.msg ? z.msg : (rc == Z_BUF_ERROR ? "unexpected end of stream" : "bad data");
      inflateEnd(&z);
      throw std::runtime_error("gzip: " + msg);
    }
    out.append(chunk, sizeof chunk - z.avail_out);
    if (out.size() > maxBytes) {
      inflateEnd(&z);
      throw std::runtime_error("gzip: the unpacked data is larger than " +
                               std::to_string(maxBytes) + " bytes");
    }
    // Input used up with room left in the chunk means the stream was cut short. A completely
    // filled chunk may still have output waiting inside zlib, so that case goes round again.
    if (rc == Z_OK && z.avail_in == 0 && z.avail_out != 0) {
      inflateEnd(&z);
      throw std::runtime_error("gzip: unexpected end of stream");
    }
  }
  inflateEnd(&z);
  return out;
}

bool IsValidUtf8(std::string_view s) {
  // RFC 3629: no overlong forms, no surrogates (U+D800..U+DFFF), nothing above U+10FFFF.
  size_t i = 0;
  const size_t n = s.size();
  // Includes the bounds check, so a sequence cut off by the end of the text is invalid and is
  // never read past.
  auto cont = [&](size_t k) { return k < n && (static_cast<unsigned char>(s[k]) & 0xC0) == 0x80; };
  while (i < n) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      ++i;
      continue;
    }
    if (c >= 0xC2 && c <= 0xDF) {
      if (!cont(i + 1)) return false;
      i += 2;
      continue;
    }
    if (c >= 0xE0 && c <= 0xEF) {
      if (!cont(i + 1) || !cont(i + 2)) return false;
      const auto c1 = static_cast<unsigned char>(s[i + 1]);
      // The second byte holds the highest payload bits, so it alone settles the range: E0 9F BF
      // would be U+07FF, which fits two bytes, and ED A0 80 would be U+D800.
      if (c == 0xE0 && c1 < 0xA0) return false;  // overlong
      if (c == 0xED && c1 > 0x9F) return false;  // a surrogate
      i += 3;
      continue;
    }
    if (c >= 0xF0 && c <= 0xF4) {
      if (!cont(i + 1) || !cont(i + 2) || !cont(i + 3)) return false;
      const auto c1 = static_cast<unsigned char>(s[i + 1]);
      // Same idea for four bytes: F0 8F BF BF would be U+FFFF, which fits three, and F4 90 80 80
      // would be U+110000.
      if (c == 0xF0 && c1 < 0x90) return false;  // overlong
      if (c == 0xF4 && c1 > 0x8F) return false;  // above U+10FFFF
      i += 4;
      continue;
    }
    return false;  // a stray continuation byte, C0, C1 or F5..FF
  }
  return true;
}

}  // namespace crumble
