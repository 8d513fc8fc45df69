// The save archive decoder: Base64, DES, UTF-8, JSON, the node shape.
#include "fuzz/fuzz_common.h"
#include "game/save/data_manager.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzing::engine();
  static const crumble::DataManager reader;
  std::string error;
  if (auto item = reader.ReadArchive(fuzzing::text(data, size), &error)) {
    // What reads must write back and read again the same.
    std::string archive;
    if (reader.TryWriteArchive(*item, archive).empty()) {
      auto again = reader.ReadArchive(archive, &error);
      if (!again || crumble::DataManager::ToJson(*again) != crumble::DataManager::ToJson(*item))
        __builtin_trap();
    }
  }
  return 0;
}
