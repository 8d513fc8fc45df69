// The parts of the engine and the game that use threads: the main-thread
// queue and the save writer. Built again with ThreadSanitizer in CI
// (scripts/test-threads).
#include <atomic>
#include <mutex>
#include <string>
#include <thread>

#include "engine/core/main_thread_queue.h"
#include "engine/platform/file_writer.h"
#include "engine/platform/files.h"
#include "game/save/config_manager.h"
#include "tests/support/engine_fixture.h"

namespace {

TEST(MainThreadQueueTest, ActionsFromSeveralThreadsAllRunOnTheDrainingThread) {
  eng::MainThreadQueue queue;
  const auto mainId = std::this_thread::get_id();
  // Atomic because an action that ran on the wrong thread would raise it there. The plain counter
  // below relies on the draining thread being its sole user.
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
  // Draining starts while the eight threads are still pushing their 500 actions each, so both
  // sides use the queue at once. The last drain comes after the joins, when no push can follow,
  // and would lift the total above 4000 if something had been queued twice.
  int drained = 0;
  while (drained < 4000) drained += queue.drain();
  for (auto& th : threads) th.join();
  drained += queue.drain();
  EXPECT_EQ(drained, 4000);
  EXPECT_EQ(ran, 4000);
  EXPECT_EQ(wrongThread.load(), 0);
}

TEST(FileWriterTest, WritesCoalesceKeepTheBackupAndReportFailures) {
  const auto dir = testing_support::makeTempFolder("writer");
  const auto file = dir / "Account.dat";
  const auto backup = dir / "Account.dat.bak";
  eng::FileWriter writer;
  writer.write(file, "v1");
  writer.flush();
  EXPECT_EQ(eng::readFile(file).value(), "v1");
  // A burst of saves: the file ends with the last, the backup holds what the file held before.
  for (int i = 2; i <= 50; ++i) writer.write(file, "v" + std::to_string(i), backup);
  writer.flush();
  EXPECT_EQ(eng::readFile(file).value(), "v50");
  ASSERT_TRUE(eng::readFile(backup));
  // Which version the backup holds depends on how the burst was merged: v1 if the writes became a
  // single one, v49 if none were merged. The test can rely only on it not being the newest.
  EXPECT_NE(eng::readFile(backup).value(), "v50");
  // One first write plus 49 in the burst gives 50 at most, and fewer when queued writes to the
  // same file are merged.
  EXPECT_LE(writer.completed(), 50u);
  EXPECT_TRUE(writer.takeFailure(file).empty());

  // A write that cannot happen is kept for the next caller to hear, once.
  const auto blocked = dir / "no-such-dir-file" / "x.dat";
  std::filesystem::create_directories(dir);
  // An ordinary file takes the place of the folder that the next write needs, so the folder cannot
  // be created.
  ASSERT_TRUE(eng::writeFileAtomically(dir / "no-such-dir-file", "a file, not a folder").empty());
  writer.write(blocked, "y");
  writer.flush();
  EXPECT_FALSE(writer.takeFailure(blocked).empty());
  EXPECT_TRUE(writer.takeFailure(blocked).empty()) << "asking clears it";
  std::filesystem::remove_all(dir);
}

TEST(FileWriterTest, QueuedWritesReachTheDiskWhenTheWriterGoes) {
  const auto dir = testing_support::makeTempFolder("writer-exit");
  {
    // The inner scope ends the writer without a flush, so its destructor has to finish the queue
    // before the files are read.
    eng::FileWriter writer;
    for (int i = 0; i < 20; ++i)
      writer.write(dir / ("f" + std::to_string(i % 4)), std::to_string(i));
  }
  // The twenty writes go round four files, and the last one for each must win. File f2 receives 2,
  // 6, 10, 14 and 18, so it ends with 16 + 2.
  for (int f = 0; f < 4; ++f)
    EXPECT_EQ(eng::readFile(dir / ("f" + std::to_string(f))).value(), std::to_string(16 + f));
  std::filesystem::remove_all(dir);
}

TEST(FileWriterTest, TheWrittenHookHearsOfEachWriteOnceItIsOnDisk) {
  const auto dir = testing_support::makeTempFolder("writer-hook");
  std::mutex mutex;
  std::vector<std::string> heard;  // what the file held when the hook ran
  // Declared after the mutex and the list, so it is destroyed before them and its hook cannot
  // touch either once they are gone.
  eng::FileWriter writer;
  writer.setWrittenHook([&](const std::filesystem::path& path) {
    std::lock_guard lock(mutex);
    // Reading the file inside the hook records what was on disk at that moment. A call made too
    // early would leave a question mark or old text in the list.
    heard.push_back(path.filename().string() + "=" + eng::readFile(path).value_or("?"));
  });
  writer.write(dir / "a.dat", "1");
  writer.flush();
  writer.write(dir / "b.dat", "2");
  ASSERT_TRUE(eng::writeFileAtomically(dir / "blocker", "a file, not a folder").empty());
  writer.write(dir / "blocker" / "c.dat", "3");  // fails: no call
  writer.flush();
  std::lock_guard lock(mutex);
  EXPECT_EQ(heard, (std::vector<std::string>{"a.dat=1", "b.dat=2"}));
  std::filesystem::remove_all(dir);
}

using SaveThreadTest = testing_support::EngineTest;

TEST_F(SaveThreadTest, SavesFromTheFrameReachTheDiskInOrderWhileTheWriterWorks) {
  crumble::DataManager data;
  crumble::DataManager::AddDataItem(crumble::AccountConfig::DefaultAccount(), data.mData);
  for (int level = 1; level <= 200; ++level) {
    data.AddData("Account.Level", std::to_string(level), "");
    ASSERT_TRUE(data.SaveDataItem("Account", "Account.dat").empty());
    // Frames run at levels 37, 74, 111, 148 and 185, so saves mix with engine work instead of
    // arriving in one unbroken burst.
    if (level % 37 == 0) engine->run(1, 0.02);
  }
  // Saves are only queued until now. The flush has to come before the second manager loads, or it
  // could find an earlier level.
  data.Flush();
  crumble::DataManager reader;
  ASSERT_TRUE(reader.LoadDataItem("Account", "Account.dat").empty());
  EXPECT_EQ(reader.getDataItemDeep("Account.Level")->mValue, "200") << "the last save wins";
  std::string error;
  // Which level the backup holds depends on timing, so the check is that it parses as a complete
  // archive.
  EXPECT_NE(reader.ReadArchive(eng::readFile(folder / "Save" / "Account.dat.bak").value(), &error),
            nullptr)
      << "the backup is a whole archive too: " << error;
}

}  // namespace
