// One save of the default account, as the game makes it at every release of
// the aiming finger: the main thread's cost (serialise, encrypt, hand the
// bytes to the writer thread) beside the durable write's wall time on the
// writer (backup link, temporary file, fsync, rename, fsync of the folder).
#include <chrono>
#include <filesystem>

#include <benchmark/benchmark.h>

#include "engine/core/log.h"
#include "engine/platform/file_writer.h"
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

/// Serialise and encrypt only.
void BM_SaveAccountInMemory(benchmark::State& state) {
  Fixture f;
  const auto* account = f.data.getDataItemDeep("Account");
  for (auto _ : state) benchmark::DoNotOptimize(f.data.WriteArchive(*account));
}
BENCHMARK(BM_SaveAccountInMemory)->Unit(benchmark::kMicrosecond);

/// What SaveDataItem costs the frame: the writer thread does the rest. The
/// writes in flight are drained outside the timing, one save per frame as in play.
void BM_SaveAccountMainThread(benchmark::State& state) {
  Fixture f;
  auto& writer = f.engine.service<eng::FileWriter>();
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(f.data.SaveDataItem("Account", "Account.dat"));
    state.SetIterationTime(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    writer.flush();
  }
}
BENCHMARK(BM_SaveAccountMainThread)->Unit(benchmark::kMicrosecond)->UseManualTime();

/// The durable write on its own, as the writer thread runs it.
void BM_SaveAccountDurableWrite(benchmark::State& state) {
  Fixture f;
  const auto* account = f.data.getDataItemDeep("Account");
  const std::string archive = f.data.WriteArchive(*account);
  const auto file = crumble::DataManager::SaveFolder() / "Account.dat";
  std::filesystem::create_directories(file.parent_path());
  for (auto _ : state)
    benchmark::DoNotOptimize(eng::writeFileKeepingBackup(file, archive, file.string() + ".bak"));
}
BENCHMARK(BM_SaveAccountDurableWrite)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
