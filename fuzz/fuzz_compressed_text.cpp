// The configuration's compressed-text codec (Base64 of gzip) and the raw
// codecs under it: Base64, DES-CBC with PKCS#7, gzip.
#include "fuzz/fuzz_common.h"
#include "game/save/config_manager.h"
#include "game/save/text_codec.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string input = fuzzing::text(data, size);
  try {
    (void)crumble::ConfigManager::DecompressString(input);
  } catch (const std::exception&) {
  }
  try {
    (void)crumble::GzipDecompress(input);
  } catch (const std::exception&) {
  }
  if (crumble::ConfigManager::DecompressString(crumble::ConfigManager::CompressString(input)) !=
      input)
    __builtin_trap();
  if (auto bytes = crumble::Base64Decode(input)) (void)crumble::DesCbcDecrypt(*bytes, "Hv4rPq9e");
  if (crumble::DesCbcDecrypt(crumble::DesCbcEncrypt(input, "Hv4rPq9e"), "Hv4rPq9e") != input)
    __builtin_trap();
  (void)crumble::IsValidUtf8(input);
  return 0;
}
