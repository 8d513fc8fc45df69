/*
 * Feeds argument lists to the command-line parser and checks the options or the error text that
 * come back; an empty error means the arguments were accepted.
 */
#include <gtest/gtest.h>

#include "app/command_line.h"

namespace {

crumble::ParseResult parse(std::vector<const char*> args) {
  // The program name takes index 0, as in main, so "--frames 30" reaches the parser with a count
  // of 3.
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
}

TEST(CommandLineTest, RejectsUnknownFlagsAndUnusableValues) {
  // Text after a number counts as unusable too: "5x" must be refused, not read as 5.
  const std::vector<std::vector<const char*>> bad = {
      {"--fullscreen"},   {"--frames"},       {"--frames", "0"},  {"--frames", "ten"},
      {"--frames", "5x"}, {"--seed", "-1"},   {"--data-dir", ""}, {"--level", "-1"},
      {"--give-up", "0"}, {"--give-up", "30"}};  // the last: without --autoplay
  for (const auto& args : bad) EXPECT_FALSE(parse(args).error.empty()) << args[0];
}

}  // namespace
