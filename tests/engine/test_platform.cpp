#include <atomic>
#include <thread>

#include "engine/core/main_thread_queue.h"
#include "engine/core/single_instance.h"
#include "engine/platform/files.h"
#include "tests/support/engine_fixture.h"

namespace {

using PlatformTest = testing_support::EngineTest;

TEST_F(PlatformTest, PreferencesSurviveARestartOfTheEngine) {
  engine->prefs().setInt("StartUp", 3);
  engine->prefs().setFloat("Volume", 0.25f);
  engine->prefs().setString("Today", "2026-12-22");
  frames(1);  // written at the end of the frame
  restartEngine();
  EXPECT_EQ(engine->prefs().getInt("StartUp"), 3);
  EXPECT_FLOAT_EQ(engine->prefs().getFloat("Volume"), 0.25f);
  EXPECT_EQ(engine->prefs().getString("Today"), "2026-12-22");
  EXPECT_FALSE(engine->prefs().hasKey("mInstallDate"));
  EXPECT_EQ(engine->prefs().getInt("Missing", -1), -1);
  EXPECT_EQ(engine->prefs().getInt("Today", 9), 9) << "a key of another type reads as the fallback";
}

TEST_F(PlatformTest, DamagedPreferencesAreKeptAsideAndLogged) {
  engine.reset();
  ASSERT_TRUE(eng::writeFileAtomically(folder / "prefs.json", "{not json").empty());
  eng::LogCapture log;
  restartEngine();
  EXPECT_TRUE(log.contains(eng::LogLevel::Error, "prefs.json"));
  EXPECT_TRUE(std::filesystem::exists(folder / "prefs.json.damaged"));
  EXPECT_FALSE(engine->prefs().hasKey("x"));
}

TEST(MainThreadQueueTest, ActionsFromSeveralThreadsAllRunOnTheDrainingThread) {
  eng::MainThreadQueue queue;
  const auto mainId = std::this_thread::get_id();
  std::atomic<int> wrongThread{0};
  int ran = 0;  // touched only by the draining thread
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 500; ++i)
        queue.push([&] {
          if (std::this_thread::get_id() != mainId) ++wrongThread;
          ++ran;
        });
    });
  int drained = 0;
  while (drained < 4000) drained += queue.drain();
  for (auto& th : threads) th.join();
  drained += queue.drain();
  EXPECT_EQ(drained, 4000);
  EXPECT_EQ(ran, 4000);
  EXPECT_EQ(wrongThread.load(), 0);
}

class Service : public eng::Behaviour<Service>, public eng::SingleInstance<Service> {};

TEST_F(PlatformTest, SingleInstanceRegistersAndClearsOnDestruction) {
  eng::Object* o = engine->createObject("Svc");
  auto* s = o->addComponent<Service>();
  EXPECT_EQ(Service::mInstance, s);
  engine->destroyImmediate(o);
  EXPECT_EQ(Service::mInstance, nullptr);
  engine->createObject("Svc2")->addComponent<Service>();
  eng::SingleInstanceRegistry::resetAll();
  EXPECT_EQ(Service::mInstance, nullptr);
}

TEST(FilesTest, AtomicWriteReplacesWholeFileAndLeavesNoTemporaries) {
  const auto dir = testing_support::makeTempFolder("files");
  const auto path = dir / "sub" / "a.dat";
  EXPECT_TRUE(eng::writeFileAtomically(path, "first").empty());
  EXPECT_TRUE(eng::writeFileAtomically(path, "second, longer").empty());
  EXPECT_EQ(eng::readFile(path).value(), "second, longer");
  int entries = 0;
  for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(dir / "sub")) ++entries;
  EXPECT_EQ(entries, 1);
  EXPECT_FALSE(eng::writeFileAtomically("/proc/nope/x", "y").empty());
  std::filesystem::remove_all(dir);
}

}  // namespace
