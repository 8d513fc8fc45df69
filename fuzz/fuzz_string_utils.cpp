// The text helpers: lines, CSV fields, the regular-expression splitter (the
// first line of the input is the pattern) and the number formats.
#include <cstring>

#include "fuzz/fuzz_common.h"
#include "game/save/string_manager.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzing::engine();
  const std::string input = fuzzing::text(data, size);
  using crumble::StringManager;
  (void)StringManager::getAllLine(input);
  (void)StringManager::getCSVLineArray(input);
  const auto cut = input.find('\n');
  const std::string pattern = input.substr(0, std::min<std::size_t>(cut, 64));
  if (cut != std::string::npos) (void)StringManager::getSplitString(input.substr(cut + 1), pattern);
  std::string digits;
  for (char c : input)
    if (c >= '0' && c <= '9') digits += c;
  if (!digits.empty()) (void)StringManager::GetBigNumberString(digits.substr(0, 200));
  double number = 0;
  if (size >= sizeof number) {
    std::memcpy(&number, data, sizeof number);
    (void)StringManager::GetNumberString(number);
  }
  (void)crumble::Trim(input);
  (void)crumble::Printable(input);
  return 0;
}
