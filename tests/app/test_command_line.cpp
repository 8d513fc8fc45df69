/*
 * Pins down how two sources of start options are read: an argument vector and a page's query
 * pairs. The command line is all or nothing here, since one bad flag or combination must leave a
 * non-empty error. The query is judged pair by pair, so a refusal adds a line to a list while the
 * other options still take effect. Both sets of tests look at the parsed options as well as the
 * messages.
 */
#include <gtest/gtest.h>

#include "app/command_line.h"
#include "app/page_query.h"

namespace {

// Takes the list by value, so putting the program name in front, where argv[0] belongs, leaves the
// caller's list as it was. The tables below therefore hold flags only.
crumble::ParseResult parse(std::vector<const char*> args) {
  args.insert(args.begin(), "crumble");
  return crumble::parseCommandLine(static_cast<int>(args.size()), args.data());
}

TEST(CommandLineTest, AcceptsTheFlags) {
  const auto r = parse({"--headless", "--frames", "30", "--seed", "9", "--data-dir", "/tmp/x",
                        "--screenshot", "a.png", "--level", "12"});
  ASSERT_TRUE(r.error.empty()) << r.error;
  EXPECT_TRUE(r.options.headless);
  EXPECT_EQ(r.options.frames, 30);
  EXPECT_EQ(r.options.seed, 9u);
  EXPECT_EQ(r.options.dataDir, "/tmp/x");
  EXPECT_EQ(r.options.screenshot, "a.png");
  EXPECT_EQ(r.options.level, 12);
  const auto play = parse({"--autoplay", "--levels", "1", "--give-up", "30"});
  ASSERT_TRUE(play.error.empty()) << play.error;
  EXPECT_EQ(play.options.giveUp, 30);
  // Ending at the win needs both other flags; the rejection table has it failing alone and with
  // autoplay but no level count.
  EXPECT_TRUE(parse({"--autoplay", "--levels", "1", "--end-at-win"}).options.endAtWin);
  // The workshop's file is optional: a next word that is an option is not it.
  const auto shop = parse({"--workshop", "my.tower", "--data-dir", "/tmp/x"});
  ASSERT_TRUE(shop.error.empty()) << shop.error;
  EXPECT_TRUE(shop.options.workshop);
  EXPECT_EQ(shop.options.workshopFile, "my.tower");
  const auto bare = parse({"--workshop", "--headless"});
  ASSERT_TRUE(bare.error.empty()) << bare.error;
  EXPECT_TRUE(bare.options.workshop && bare.options.headless);
  EXPECT_EQ(bare.options.workshopFile, "");
}

TEST(CommandLineTest, RejectsUnknownFlagsAndUnusableValues) {
  const std::vector<std::vector<const char*>> bad = {
      {"--fullscreen"},
      {"--frames"},
      {"--frames", "0"},
      {"--frames", "ten"},
      {"--frames", "5x"},
      {"--seed", "-1"},
      {"--data-dir", ""},
      {"--level", "-1"},
      {"--give-up", "0"},
      {"--give-up", "30"},  // the last: without --autoplay
      {"--end-at-win"},
      {"--autoplay", "--end-at-win"},  // with no last level to end at
      {"--tower", ""},
      {"--tower", "T1.x", "--level", "2"},
      {"--tower", "T1.x", "--record", "r"},
      {"--workshop", "--autoplay"},
      {"--workshop", "--tower", "T1.x"}};
  // A failure prints just the row's first word, so rows that share a flag, such as the four for
  // frames, look alike in the output.
  for (const auto& args : bad) EXPECT_FALSE(parse(args).error.empty()) << args[0];
}

}  // namespace

namespace {

TEST(PageQueryTest, EachOptionIsJudgedOnItsOwnAndARefusedOneTakesNothingElseWithIt) {
  struct Case {
    std::vector<std::pair<std::string, std::string>> query;
    std::string taken;
    std::vector<std::string> refusedMention;  // a word each refusal line holds, in order
  };
  const std::string nines(300, '9');
  // A refused value does not use up its name: seed 4294967296 is one past the 32-bit unsigned
  // limit and is dropped, so the later seed 7 is taken. An accepted one does: after level 2, level
  // 5 is refused as a repeat. Refusal lines count messages, not dropped options, as autoplay with
  // a value is taken and still gets one.
  const Case cases[] = {
      {{{"level", "5"}, {"autoplay", ""}}, "--level 5 --autoplay", {}},
      // A value the game cannot take drops that option alone.
      {{{"level", "9999999999"}, {"autoplay", ""}}, "--autoplay", {"level"}},
      {{{"seed", "4294967296"}, {"autoplay", ""}, {"seed", "7"}}, "--autoplay --seed 7", {"seed"}},
      {{{"seed", "4294967295"}}, "--seed 4294967295", {}},
      {{{"seed", nines}, {"debug", ""}}, "--debug", {"seed"}},
      // Names an object in a script has are no options here.
      {{{"__proto__", ""}, {"constructor", ""}, {"toString", "1"}, {"debug", ""}},
       "--debug",
       {"__proto__", "constructor", "toString"}},
      {{{"level", "2"}, {"level", "5"}}, "--level 2", {"twice"}},
      {{{"autoplay", "yes"}}, "--autoplay", {"no value"}},
      {{{"levels", "2"}}, "", {"goes with ?autoplay"}},
      {{{"levels", "2"}, {"give-up", "9"}, {"autoplay", ""}},
       "--levels 2 --give-up 9 --autoplay",
       {}},
      {{{"levels", "0"}, {"autoplay", ""}}, "--autoplay", {"levels"}},
      {{{"level", "-1"}, {"level", "3"}}, "--level 3", {"level"}},
      {{{"screenshot", "/etc/passwd"}, {"data-dir", "/"}}, "", {"screenshot", "data-dir"}},
      // A code is read as a code (never as a file); a long one is echoed cut short.
      {{{"tower", "T1.45.abc.0123abcd"}}, "--tower T1.45.abc.0123abcd", {}},
      {{{"workshop", ""}}, "--workshop", {}},
      {{{"tower", std::string(80, 'A')}}, "--tower " + std::string(60, 'A') + "...", {}},
  };
  for (const Case& c : cases) {
    const crumble::PageQuery q = crumble::readPageQuery(c.query);
    std::string query;
    // Builds only the label for failure messages; values are cut to 12 characters so the 300-digit
    // seed does not flood them.
    for (const auto& [k, v] : c.query) query += "&" + k + "=" + v.substr(0, 12);
    EXPECT_EQ(q.taken, c.taken) << query;
    // Must stop the test on a mismatch, because the loop below indexes both lists with the same i.
    ASSERT_EQ(q.refused.size(), c.refusedMention.size()) << query;
    for (size_t i = 0; i < q.refused.size(); ++i) {
      EXPECT_NE(q.refused[i].find(c.refusedMention[i]), std::string::npos) << q.refused[i];
      EXPECT_LT(q.refused[i].size(), 240u) << "a refused value is echoed cut";
    }
  }
  // Here autoplay comes last, yet the level count and give-up that depend on it are kept, so the
  // dependency must be judged over the whole query.
  const auto q = crumble::readPageQuery(
      {{"level", "4"}, {"levels", "2"}, {"give-up", "30"}, {"seed", "7"}, {"autoplay", ""}});
  EXPECT_EQ(q.options.level, 4);
  EXPECT_EQ(q.options.levels, 2);
  EXPECT_EQ(q.options.giveUp, 30);
  EXPECT_EQ(q.options.seed, 7u);
  EXPECT_TRUE(q.options.autoplay);
  EXPECT_FALSE(q.options.debug);
  const auto alone = crumble::readPageQuery({{"give-up", "3"}});
  EXPECT_FALSE(alone.options.giveUp.has_value());
  EXPECT_FALSE(alone.options.autoplay);
  // A key with a control character is echoed without it.
  const auto odd = crumble::readPageQuery({{"a\x1b[2Jb", ""}});
  // Guards the refused[0] access on the next line.
  ASSERT_EQ(odd.refused.size(), 1u);
  EXPECT_EQ(odd.refused[0].find('\x1b'), std::string::npos);
}

}  // namespace
