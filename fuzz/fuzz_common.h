// Shared set-up of the fuzz targets: quiet logs, and an engine whose data
// folder is a scratch folder for the targets that read files.
#pragma once

#include <unistd.h>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "engine/core/log.h"
#include "engine/scene/engine.h"

namespace fuzzing {

inline std::string text(const std::uint8_t* data, std::size_t size) {
  return std::string(reinterpret_cast<const char*>(data), size);
}

inline std::filesystem::path scratch() {
  static const std::filesystem::path dir = [] {
    auto d =
        std::filesystem::temp_directory_path() / ("crumble-fuzz-" + std::to_string(::getpid()));
    std::filesystem::create_directories(d);
    return d;
  }();
  return dir;
}

inline eng::Engine& engine() {
  static std::unique_ptr<eng::Engine> e = [] {
    eng::Log::setEchoEnabled(false);
    return std::make_unique<eng::Engine>(eng::EngineConfig{scratch(), {}});
  }();
  return *e;
}

}  // namespace fuzzing
