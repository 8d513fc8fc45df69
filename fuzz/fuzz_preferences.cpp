// The preferences file, read as the engine reads it at start.
#include <fstream>

#include "engine/platform/preferences.h"
#include "fuzz/fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto file = fuzzing::scratch() / "prefs.json";
  std::filesystem::remove_all(fuzzing::scratch());
  std::filesystem::create_directories(fuzzing::scratch());
  std::ofstream(file, std::ios::binary)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  eng::Log::setEchoEnabled(false);
  eng::Preferences prefs(file);
  (void)prefs.getInt("StartUp");
  (void)prefs.getString("mInstallDate");
  prefs.save();
  eng::Preferences again(file);  // what it writes, it reads
  return 0;
}
