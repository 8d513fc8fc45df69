// The command line: arguments split at line ends (the browser's query string
// becomes such a list too).
#include <string>
#include <vector>

#include "app/command_line.h"
#include "fuzz/fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string input = fuzzing::text(data, size);
  std::vector<std::string> args{"crumble"};
  std::string::size_type at = 0;
  // Stops at 64 arguments with the program name. A final line end adds an empty argument: "a\n"
  // gives "crumble", "a" and "".
  while (at <= input.size() && args.size() < 64) {
    const auto end = input.find('\n', at);
    args.push_back(input.substr(at, end == std::string::npos ? std::string::npos : end - at));
    if (end == std::string::npos) break;
    at = end + 1;
  }
  // The pointers borrow from args, so they are taken only once it has stopped growing.
  std::vector<const char*> argv;
  for (const std::string& a : args) argv.push_back(a.c_str());
  const crumble::ParseResult r =
      crumble::parseCommandLine(static_cast<int>(argv.size()), argv.data());
  // The bounds hold only for an accepted command line; one with an error may carry anything.
  if (r.error.empty() && r.options.level && *r.options.level < 0) __builtin_trap();
  if (r.error.empty() && r.options.frames && *r.options.frames < 1) __builtin_trap();
  return 0;
}
