#include "game/save/text_codec.h"

#include <cstring>
#include <stdexcept>
#include <vector>

#include <nettle/base64.h>
#include <nettle/cbc.h>
#include <nettle/des.h>
#include <zlib.h>

namespace crumble {

std::string Base64Encode(std::string_view bytes) {
  std::string out(BASE64_ENCODE_RAW_LENGTH(bytes.size()), '\0');
  base64_encode_raw(reinterpret_cast<char*>(out.data()), bytes.size(),
                    reinterpret_cast<const uint8_t*>(bytes.data()));
  return out;
}

std::optional<std::string> Base64Decode(std::string_view text) {
  // nettle skips white space inside the text; an archive has none, so refuse it.
  if (text.size() % 4 != 0) return std::nullopt;
  for (char c : text) {
    const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                    c == '+' || c == '/' || c == '=';
    if (!ok) return std::nullopt;
  }
  base64_decode_ctx ctx;
  base64_decode_init(&ctx);
  std::string out(BASE64_DECODE_LENGTH(text.size()), '\0');
  size_t written = out.size();
  if (!base64_decode_update(&ctx, &written, reinterpret_cast<uint8_t*>(out.data()), text.size(),
                            text.data()))
    return std::nullopt;
  if (!base64_decode_final(&ctx)) return std::nullopt;
  out.resize(written);
  return out;
}

namespace {
des_ctx makeKey(std::string_view key) {
  des_ctx ctx;
  // The return value only flags weak keys; the cipher works with any key.
  des_set_key(&ctx, reinterpret_cast<const uint8_t*>(key.data()));
  return ctx;
}
}  // namespace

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
  if (cipher.empty() || cipher.size() % DES_BLOCK_SIZE != 0) return std::nullopt;
  des_ctx ctx = makeKey(key);
  uint8_t iv[DES_BLOCK_SIZE];
  std::memcpy(iv, key.data(), DES_BLOCK_SIZE);
  std::string out(cipher.size(), '\0');
  cbc_decrypt(&ctx, reinterpret_cast<nettle_cipher_func*>(des_decrypt), DES_BLOCK_SIZE, iv,
              cipher.size(), reinterpret_cast<uint8_t*>(out.data()),
              reinterpret_cast<const uint8_t*>(cipher.data()));
  const auto pad = static_cast<unsigned char>(out.back());
  if (pad < 1 || pad > DES_BLOCK_SIZE) return std::nullopt;
  for (size_t i = out.size() - pad; i < out.size(); ++i)
    if (static_cast<unsigned char>(out[i]) != pad) return std::nullopt;
  out.resize(out.size() - pad);
  return out;
}

std::string GzipCompress(std::string_view data) {
  z_stream z{};
  if (deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    throw std::runtime_error(std::string("gzip: ") +
                             (z.msg ? z.msg : "cannot start the compressor"));
  std::string out;
  out.resize(deflateBound(&z, data.size()) + 32);
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  const int rc = deflate(&z, Z_FINISH);
  const std::string msg = z.msg ? z.msg : "";
  deflateEnd(&z);
  if (rc != Z_STREAM_END)
    throw std::runtime_error("gzip: " + (msg.empty() ? "compression failed" : msg));
  out.resize(z.total_out);
  return out;
}

std::string GzipDecompress(std::string_view data) {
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
      std::string msg =
          z.msg ? z.msg : (rc == Z_BUF_ERROR ? "unexpected end of stream" : "bad data");
      inflateEnd(&z);
      throw std::runtime_error("gzip: " + msg);
    }
    out.append(chunk, sizeof chunk - z.avail_out);
    if (rc == Z_OK && z.avail_in == 0 && z.avail_out != 0) {
      inflateEnd(&z);
      throw std::runtime_error("gzip: unexpected end of stream");
    }
  }
  inflateEnd(&z);
  return out;
}

bool IsValidUtf8(std::string_view s) {
  size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    const size_t extra = c < 0x80           ? 0
                         : (c >> 5) == 0x6  ? 1
                         : (c >> 4) == 0xe  ? 2
                         : (c >> 3) == 0x1e ? 3
                                            : 9;
    if (extra == 9 || i + extra >= s.size() + (extra == 0 ? 1 : 0)) return false;
    for (size_t k = 1; k <= extra; ++k)
      if ((static_cast<unsigned char>(s[i + k]) >> 6) != 0x2) return false;
    i += extra + 1;
  }
  return true;
}

}  // namespace crumble
