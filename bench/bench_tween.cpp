// Tween costs: one aiming frame's preview (one manual jump tween, 41 manual
// steps of 0.05 s reading the node each time) beside 50 running tweens, and
// a frame update of 2,000 concurrent float tweens.
#include <filesystem>
#include <vector>

#include <benchmark/benchmark.h>

#include "engine/core/log.h"
#include "engine/scene/engine.h"
#include "engine/tween/tween.h"

namespace {

eng::EngineConfig benchConfig() {
  return {std::filesystem::temp_directory_path() / "crumble-bench-tween", {}};
}

void BM_AimPreviewFrame(benchmark::State& state) {
  eng::Log::setEchoLevel(eng::LogLevel::Error);
  eng::Engine engine(benchConfig());
  auto& tweens = eng::TweenManager::of(engine);
  std::vector<float> values(50, 0.0f);
  // The lambdas hold references to the elements, so values must not be resized while these tweens
  // run.
  for (auto& v : values)
    tweens.to([&v] { return v; }, [&v](float x) { v = x; }, 1.0f, 1e6f).setLoops(-1);
  engine.step(0.02);
  eng::Object* node = engine.createObject("Preview");
  std::vector<eng::Vec3> points;
  // Room for more than the 41 samples, so push_back does not allocate inside the timed loop.
  points.reserve(64);
  for (auto _ : state) {
    // The last jump moved the node; putting it back makes each iteration trace the same arc.
    node->transform().setPosition({0, 1, 0});
    tweens.jump(node->transform(), {0, 0, 20}, 4.0f, 1, 2.0f)
        .setEase(eng::Ease::Linear)
        .setUpdate(eng::UpdateType::Manual);
    points.clear();
    // The float sum of 0.05f rounds at each step, so the number of passes is not simply 2.0 / 0.05
    // = 40; the samples counter reports the real one.
    for (float a = 0.0f; a < 2.0f; a += 0.05f) {
      tweens.stepManual(0.05);
      points.push_back(node->transform().position());
    }
    benchmark::DoNotOptimize(points.data());
  }
  state.counters["samples"] = static_cast<double>(points.size());
}
BENCHMARK(BM_AimPreviewFrame)->Unit(benchmark::kMicrosecond);

void BM_Update2000FloatTweens(benchmark::State& state) {
  eng::Log::setEchoLevel(eng::LogLevel::Error);
  eng::Engine engine(benchConfig());
  auto& tweens = eng::TweenManager::of(engine);
  std::vector<float> values(2000, 0.0f);
  // At 1/60 s an iteration, a tween of 1e6 s needs 60 million iterations to end, so all 2,000 stay
  // active.
  for (auto& v : values) tweens.to([&v] { return v; }, [&v](float x) { v = x; }, 1.0f, 1e6f);
  // An update of zero seconds takes any first-update work out of the timing without moving the
  // tweens on.
  tweens.update(0.0);
  for (auto _ : state) tweens.update(1.0 / 60.0);
  state.counters["tweens"] = tweens.activeCount();
}
BENCHMARK(BM_Update2000FloatTweens)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
