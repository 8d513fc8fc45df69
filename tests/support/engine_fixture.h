// A fresh engine per test, with its own temporary data folder and the
// single-instance pointers cleared.
#pragma once

#include <filesystem>
#include <memory>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "engine/core/log.h"
#include "engine/core/random.h"
#include "engine/core/single_instance.h"
#include "engine/platform/files.h"
#include "engine/scene/engine.h"

namespace testing_support {

inline std::filesystem::path makeTempFolder(const std::string& tag) {
  static std::mt19937 rng(std::random_device{}());
  auto dir =
      std::filesystem::temp_directory_path() / ("crumble-" + tag + "-" + std::to_string(rng()));
  std::filesystem::create_directories(dir);
  return dir;
}

class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    eng::Log::setEchoLevel(eng::LogLevel::Error);
    eng::SingleInstanceRegistry::resetAll();
    eng::Random::seed(20261222);  // every run of a test sees the same numbers
    folder = makeTempFolder("test");
    engine = std::make_unique<eng::Engine>(eng::EngineConfig{folder, {}});
  }
  void TearDown() override {
    engine.reset();
    eng::SingleInstanceRegistry::resetAll();
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
  }
  /// Restarts the engine on the same data folder.
  void restartEngine() {
    engine.reset();
    engine = std::make_unique<eng::Engine>(eng::EngineConfig{folder, {}});
  }
  void frames(int n, double seconds = 0.02) { engine->run(n, seconds); }

  std::filesystem::path folder;
  std::unique_ptr<eng::Engine> engine;
};

}  // namespace testing_support
