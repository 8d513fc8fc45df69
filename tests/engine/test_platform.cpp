
/*
 * Checks that preferences outlive an engine restart, that number texts parse whole or not at all,
 * and that files are replaced in one piece. The preference tests share a pattern: plant or change
 * prefs.json in the fixture's folder, restart the engine, then read the values back. A changed
 * preference reaches the disk when a frame ends, so a frame must run before the restart. A file is
 * planted with the old engine already dropped, so a live one cannot write over it.
 */
#include <sys/stat.h>

#include "engine/core/parse.h"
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

TEST_F(PlatformTest, PreferencesThatCannotBeReadAreKeptAsideBeforeANewFileIsWritten) {
  // Too large to read, and a pipe where the file should be: neither is written over.
  const struct {
    const char* kind;
    bool pipe;
  } cases[] = {{"2 MB", false}, {"a pipe", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    engine.reset();
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    // 2u << 20 is 2,097,152 bytes, past the size the preferences accept. The kept copy is compared
    // with this text later, which shows it was set aside whole.
    const std::string big(2u << 20, ' ');
    if (c.pipe)
      ASSERT_EQ(::mkfifo((folder / "prefs.json").c_str(), 0644), 0);
    else
      ASSERT_TRUE(eng::writeFileAtomically(folder / "prefs.json", big).empty());
    eng::LogCapture log;
    restartEngine();  // returns: a pipe is never opened for a read that waits
    EXPECT_TRUE(log.contains(eng::LogLevel::Error, "kept as"));
    ASSERT_TRUE(std::filesystem::exists(folder / "prefs.json.damaged"));
    // A pipe has no stored contents to compare, so for that case it is enough that it was moved
    // aside.
    if (!c.pipe) {
      EXPECT_EQ(eng::readFile(folder / "prefs.json.damaged").value(), big);
    }
    engine->prefs().setInt("StartUp", 1);
    frames(1);
    restartEngine();
    EXPECT_EQ(engine->prefs().getInt("StartUp"), 1) << "a new file in its place";
  }
}

TEST_F(PlatformTest, DamagedPreferencesKeepEveryValidEntryAndEachDamagedCopy) {
  // One file that is not JSON at all, then one with bad entries among good
  // ones: each damaged copy is kept under its own name.
  engine.reset();
  ASSERT_TRUE(eng::writeFileAtomically(folder / "prefs.json", "{not json").empty());
  {
    eng::LogCapture log;
    restartEngine();
    EXPECT_TRUE(log.contains(eng::LogLevel::Error, "prefs.json"));
    EXPECT_FALSE(engine->prefs().hasKey("x"));
  }
  engine.reset();
  // Five entries are bad in different ways. Huge and Wide do not fit an int: 4294967296 is 2 to
  // the power 32 and would wrap to 0 if cut to 32 bits. Scale is past the float limit of about
  // 3.4e38, Odd has an unknown type, and Today claims a string but holds a number.
  ASSERT_TRUE(eng::writeFileAtomically(folder / "prefs.json", R"({
    "StartUp": {"type": "int", "value": 3},
    "Huge": {"type": "int", "value": 1e300},
    "Wide": {"type": "int", "value": 4294967296},
    "mInstallDate": {"type": "string", "value": "20261222101500"},
    "Odd": {"type": "colour", "value": "red"},
    "Scale": {"type": "float", "value": 1e300},
    "Today": {"type": "string", "value": 20261222}
  })")
                  .empty());
  eng::LogCapture log;
  restartEngine();
  EXPECT_EQ(engine->prefs().getInt("StartUp"), 3) << "the launch counters survive a bad neighbour";
  EXPECT_EQ(engine->prefs().getString("mInstallDate"), "20261222101500");
  for (const char* bad : {"Huge", "Wide", "Odd", "Scale", "Today"}) {
    EXPECT_FALSE(engine->prefs().hasKey(bad)) << bad;
    EXPECT_TRUE(log.contains(eng::LogLevel::Warning, std::string("\"") + bad + "\"")) << bad;
  }
  EXPECT_TRUE(std::filesystem::exists(folder / "prefs.json.damaged"));
  EXPECT_TRUE(std::filesystem::exists(folder / "prefs.json.damaged-2"))
      << "the first copy is not overwritten";
  // No preference is set here, yet this frame must write the repaired set to disk. Otherwise the
  // next start would meet the bad entries again and leave a third damaged copy.
  frames(1);
  restartEngine();
  EXPECT_EQ(engine->prefs().getInt("StartUp"), 3) << "rewritten with the good entries";
  EXPECT_FALSE(std::filesystem::exists(folder / "prefs.json.damaged-3"));
}

TEST(NumberTextTest, WholeTextOrNothingAndInRange) {
  using namespace std::string_literals;
  EXPECT_EQ(eng::parseInt32(" 42\r"), 42);
  EXPECT_EQ(eng::parseInt32("+7"), 7);
  EXPECT_EQ(eng::parseInt32("-2147483648"), INT32_MIN);
  // The s suffix keeps the full length, so the text with an inner null reaches the parser as seven
  // characters. As a plain literal it would end after 95 and pass.
  for (const std::string& bad : {"2147483648"s, "95\0junk"s, "4.5"s, ""s, "-"s, "0x10"s, "1 2"s,
                                 "++1"s, "+-2"s, "-+2"s, "+"s})
    EXPECT_FALSE(eng::parseInt32(bad)) << bad;
  EXPECT_EQ(eng::parseInteger("9223372036854775807"), INT64_MAX);
  EXPECT_FLOAT_EQ(eng::parseFloat(" -2.5 ").value(), -2.5f);
  // 1e308 is a valid double but too large for a float, so the range check must use the narrower
  // type.
  for (const std::string& bad :
       {"1e308"s, "inf"s, "nan"s, "1.5\0x"s, "0x1p3"s, "."s, "+-2"s, "++2.5"s, "-+1"s})
    EXPECT_FALSE(eng::parseFloat(bad)) << bad;
  EXPECT_EQ(eng::saturatingAdd(INT32_MAX, 1), INT32_MAX);
  EXPECT_EQ(eng::saturatingAdd(INT32_MIN, -5), INT32_MIN);
}

class Service : public eng::Behaviour<Service>, public eng::SingleInstance<Service> {};

TEST_F(PlatformTest, SingleInstanceRegistersAndClearsOnDestruction) {
  eng::Object* o = engine->createObject("Svc");
  auto* s = o->addComponent<Service>();
  EXPECT_EQ(Service::mInstance, s);
  engine->destroyImmediate(o);
  EXPECT_EQ(Service::mInstance, nullptr);
  engine->createObject("Svc2")->addComponent<Service>();
  // The second Service is still alive here: resetAll clears the pointer without its component
  // being destroyed.
  eng::SingleInstanceRegistry::resetAll();
  EXPECT_EQ(Service::mInstance, nullptr);
}

TEST(FilesTest, AtomicWriteReplacesWholeFileAndLeavesNoTemporaries) {
  const auto dir = testing_support::makeTempFolder("files");
  // Nothing in this test creates the sub folder, so the first write has to make the missing parent
  // itself.
  const auto path = dir / "sub" / "a.dat";
  EXPECT_TRUE(eng::writeFileAtomically(path, "first").empty());
  EXPECT_TRUE(eng::writeFileAtomically(path, "second, longer").empty());
  EXPECT_EQ(eng::readFile(path).value(), "second, longer");
  int entries = 0;
  for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(dir / "sub")) ++entries;
  EXPECT_EQ(entries, 1);
  // /proc is the Linux kernel's own file system and takes no new folders, so this write fails even
  // for root. A failure comes back as a non-empty text.
  EXPECT_FALSE(eng::writeFileAtomically("/proc/nope/x", "y").empty());

  // A copy kept twice with no write between (the second finds the very same
  // file there) leaves nothing behind either.
  EXPECT_TRUE(eng::keepLink(path, dir / "sub" / "a.bak").empty());
  EXPECT_TRUE(eng::keepLink(path, dir / "sub" / "a.bak").empty());
  entries = 0;
  for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(dir / "sub")) ++entries;
  EXPECT_EQ(entries, 2) << "the file and its copy";
  EXPECT_EQ(eng::readFile(dir / "sub" / "a.bak").value(), "second, longer");
  std::filesystem::remove_all(dir);
}

}  // namespace
