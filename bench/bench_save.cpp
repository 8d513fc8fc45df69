// A full save of the default account: serialise and encrypt (in memory),
// then the durable write (temporary file, fsync, rename, backup).
#include <filesystem>

#include <benchmark/benchmark.h>

#include "engine/core/log.h"
#include "engine/scene/engine.h"
#include "game/save/config_manager.h"

namespace {

struct Fixture {
  Fixture()
      : engine(
            eng::EngineConfig{std::filesystem::temp_directory_path() / "crumble-bench-save", {}}) {
    eng::Log::setEchoLevel(eng::LogLevel::Error);
    crumble::DataManager::AddDataItem(crumble::AccountConfig::DefaultAccount(), data.mData);
  }
  eng::Engine engine;
  crumble::DataManager data;
};

void BM_SaveAccountInMemory(benchmark::State& state) {
  Fixture f;
  const auto* account = f.data.getDataItemDeep("Account");
  for (auto _ : state) benchmark::DoNotOptimize(f.data.WriteArchive(*account));
}
BENCHMARK(BM_SaveAccountInMemory)->Unit(benchmark::kMicrosecond);

void BM_SaveAccountFull(benchmark::State& state) {
  Fixture f;
  for (auto _ : state) benchmark::DoNotOptimize(f.data.SaveDataItem("Account", "Account.dat"));
}
BENCHMARK(BM_SaveAccountFull)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
