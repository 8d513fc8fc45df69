// Engine core costs: cloning a 500-object tree, and one frame with 1,000
// idle components.
#include <filesystem>

#include <benchmark/benchmark.h>

#include "engine/core/log.h"
#include "engine/scene/engine.h"

namespace {

class Idle : public eng::Behaviour<Idle> {
 public:
  // The clone benchmark points this at the block before, so its template holds 499 references to
  // objects of its own tree.
  eng::Ref<eng::Object> mNeighbour;
};

eng::EngineConfig benchConfig() {
  return {std::filesystem::temp_directory_path() / "crumble-bench", {}};
}

void BM_Clone500ObjectTree(benchmark::State& state) {
  eng::Log::setEchoLevel(eng::LogLevel::Error);
  eng::Engine engine(benchConfig());
  eng::Object* tmpl = engine.createObject("Tower");
  eng::Object* prev = tmpl;
  // 499 blocks and the root make the 500 objects reported below.
  for (int i = 0; i < 499; ++i) {
    eng::Object* block = engine.createObject("Cube", tmpl);
    // Integer division lays the blocks in rows of ten: i = 23 sits at (3, 2, 0).
    block->transform().setLocalPosition({float(i % 10), float(i / 10), 0.0f});
    block->addComponent<Idle>()->mNeighbour = prev;
    prev = block;
  }
  for (auto _ : state) {
    eng::Object* clone = engine.instantiate(*tmpl);
    benchmark::DoNotOptimize(clone);
    // The clone goes while the clock is stopped, so the figure covers instantiate alone and the
    // scene does not grow from one iteration to the next.
    state.PauseTiming();
    engine.destroyImmediate(clone);
    state.ResumeTiming();
  }
  state.counters["objects"] = 500;
}
BENCHMARK(BM_Clone500ObjectTree)->Unit(benchmark::kMicrosecond);

void BM_Frame1000IdleComponents(benchmark::State& state) {
  eng::Log::setEchoLevel(eng::LogLevel::Error);
  eng::Engine engine(benchConfig());
  for (int i = 0; i < 1000; ++i) engine.createObject("Idle")->addComponent<Idle>();
  // One untimed step first, so work done just once for new components stays out of the figure.
  engine.step(0.02);
  for (auto _ : state) engine.step(1.0 / 60.0);
  state.counters["components"] = engine.updatingCount();
}
BENCHMARK(BM_Frame1000IdleComponents)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
