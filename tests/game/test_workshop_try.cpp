// A tower tried from the workshop: played in the level with the player's
// cannon, nothing the account holds changes (in memory or on disk), and the
// workshop comes back as it was; a tower proven by the built-in player
// counts as beaten too; only a beaten tower is shared.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <thread>

#include <gtest/gtest.h>

#include "engine/platform/files.h"
#include "engine/scene/engine.h"
#include "engine/scene/resources.h"
#include "engine/tween/tween.h"
#include "game/boot/back_gesture.h"
#include "game/boot/setting_panel.h"
#include "game/level/tower_code.h"
#include "game/level/tower_resources.h"
#include "game/save/account_values.h"
#include "game/save/data_manager.h"
#include "game/save/string_manager.h"
#include "game/tools/game_rules.h"
#include "game/tools/tower_proof.h"
#include "game/tools/workshop.h"
#include "tests/support/game_fixture.h"

namespace {

using crumble::kTowerSpot;
using crumble::Workshop;

class WorkshopTryTest : public testing_support::GameTest {
 protected:
  /// Every file of the save folder with its bytes.
  std::map<std::string, std::string> saveFiles() const {
    std::map<std::string, std::string> out;
    std::error_code ec;
    for (const auto& f : std::filesystem::directory_iterator(folder / "Save", ec))
      out[f.path().filename().string()] = eng::readFile(f.path()).value_or("");
    return out;
  }
  std::map<std::string, int> account() const {
    std::map<std::string, int> out;
    for (const char* key : {"Account.Level", "Account.LevelIndex", "Account.Stars",
                            "Account.Constant", "Account.Ray", "Account.OpenBoxNeedStars"})
      out[key] = crumble::ReadAccountInt(key);
    return out;
  }
  /// Frames until the workshop has gone and the tried tower stands ready.
  bool untilTrying() {
    for (int i = 0; i < 60 && Workshop::mInstance; ++i) frames(1);
    return !Workshop::mInstance && untilReady();
  }
  Workshop* openWorkshop() {
    engine->scenes().loadScene("Workshop");
    for (int i = 0; i < 10 && !Workshop::mInstance; ++i) frames(1);
    return Workshop::mInstance.get();
  }
  /// A column of four bricks, settled: one ball at its top knocks it over.
  void buildColumn(Workshop& w) {
    for (int i = 0; i < 4; ++i)
      ASSERT_EQ(w.PlaceAt(kTowerSpot + eng::Vec3(0, 0.5f * static_cast<float>(i), 0)), "");
    for (int i = 0; i < 3000 && !w.Settled(); ++i) frames(1);
    ASSERT_TRUE(w.Settled());
  }
};

TEST_F(WorkshopTryTest, ATriedTowerIsPlayedWonAndLeavesTheAccountAsItWas) {
  crumble::GameRules rules(*engine);
  ASSERT_TRUE(untilReady());
  frames(30);
  crumble::DataManager::mInstance->Flush();
  const auto filesBefore = saveFiles();
  const auto accountBefore = account();
  ASSERT_FALSE(filesBefore.empty());

  Workshop* w = openWorkshop();
  ASSERT_NE(w, nullptr);
  buildColumn(*w);
  // Standing is not enough to share: it must be beaten first.
  EXPECT_NE(w->Share().find("beat it first"), std::string::npos);
  EXPECT_EQ(w->mCodeText->text, "");
  w->Turn();  // a setting the try must bring back

  const size_t eventsBefore = analytics->events.size();
  ASSERT_EQ(w->Try(), "");
  ASSERT_TRUE(untilTrying());
  ASSERT_TRUE(crumble::BattleController::sTrial);
  EXPECT_EQ(crumble::MainUI::mInstance->mLevelNumText->text, "Try");
  // The tried tower is the workshop's, as built (its four bricks).
  EXPECT_EQ(crumble::GameController::mInstance->mCurrentTower->mCubesRigidbody.size(), 4u);
  int shots = 0;
  while (!Workshop::mInstance && shots < 10) {
    if (untilReady(120)) {
      dragAndRelease(kTowerSpot + eng::Vec3(0, 1.7f, 0));
      ++shots;
    }
    frames(60);
  }
  for (int i = 0; i < 300 && !Workshop::mInstance; ++i) frames(1);
  w = Workshop::mInstance.get();
  ASSERT_NE(w, nullptr) << "the try was not won in " << shots << " shots";
  EXPECT_FALSE(crumble::BattleController::sTrial);

  // The workshop as it was, now beaten; the account as it was, on disk too,
  // and the try logged no play of the campaign.
  EXPECT_EQ(w->mBlocks.size(), 4u);
  EXPECT_TRUE(w->mTurned);
  EXPECT_GE(w->BeatenIn(), 1);
  EXPECT_NE(w->Status().find("Beaten in"), std::string::npos) << w->Status();
  EXPECT_EQ(account(), accountBefore);
  crumble::DataManager::mInstance->Flush();
  EXPECT_EQ(saveFiles(), filesBefore);
  EXPECT_EQ(analytics->events.size(), eventsBefore);
  EXPECT_FALSE(crumble::DataManager::mInstance->Sandboxed());

  // Beaten and standing, it is shared; changed, it must be beaten again.
  for (int i = 0; i < 3000 && !w->Settled(); ++i) frames(1);
  ASSERT_EQ(w->Share(), "");
  std::string why;
  const auto shared = crumble::OpenTowerCode(w->mCodeText->text, why);
  ASSERT_TRUE(shared) << why;
  EXPECT_EQ(shared->blocks, 4);
  w->Undo();
  EXPECT_EQ(w->BeatenIn(), -1);
  EXPECT_NE(w->Share().find("beat it first"), std::string::npos);
  w->Redo();
  EXPECT_GE(w->BeatenIn(), 1);

  // The campaign goes on where it was, saving again.
  w->Back();
  ASSERT_TRUE(untilReady());
  EXPECT_EQ(crumble::MainUI::mInstance->mLevelIndex, accountBefore.at("Account.LevelIndex"));
  EXPECT_EQ(crumble::BattleController::mInstance->mLevelId, accountBefore.at("Account.Level"));
  // The game's rules held all along: the tried tower's knocked blocks are
  // no level start of the campaign's, and the stock is the one held before.
  frames(400);
  EXPECT_EQ(rules.takeBroken(), std::vector<std::string>{});
}

TEST_F(WorkshopTryTest, ATryLeftByBackOrTheBackGestureIsNotBeaten) {
  ASSERT_TRUE(untilReady());
  Workshop* w = openWorkshop();
  ASSERT_NE(w, nullptr);
  buildColumn(*w);
  for (const char* way : {"BACK", "the back gesture", "the settings' WORKSHOP"}) {
    SCOPED_TRACE(way);
    ASSERT_EQ(w->Try(), "");
    ASSERT_TRUE(untilTrying());
    const int rays = crumble::ReadAccountInt("Account.Ray");
    if (way[4] == 'b') {
      ASSERT_EQ(crumble::AnswerBackGesture(*engine), crumble::BackGesture::Closed);
    } else if (way[4] == 's') {
      crumble::MainUI::mInstance->mSettingPanel->OpenWorkshop();
    } else {
      Workshop::LeaveTrial();
    }
    for (int i = 0; i < 10 && !Workshop::mInstance; ++i) frames(1);
    w = Workshop::mInstance.get();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->mBlocks.size(), 4u);
    EXPECT_EQ(w->BeatenIn(), -1);
    EXPECT_NE(w->Status().find("not beaten"), std::string::npos);
    EXPECT_EQ(crumble::ReadAccountInt("Account.Ray"), rays);
    EXPECT_FALSE(crumble::DataManager::mInstance->Sandboxed());
    EXPECT_FALSE(crumble::BattleController::sTrial);
  }
  // Left in the frame the judge calls the tower won (BACK, then the
  // judge's look, in one frame's updates): no win of the campaign's, and
  // nothing reaches the account or the disk.
  crumble::DataManager::mInstance->Flush();
  const auto filesBefore = saveFiles();
  const auto accountBefore = account();
  const size_t eventsBefore = analytics->events.size();
  ASSERT_EQ(w->Try(), "");
  ASSERT_TRUE(untilTrying());
  eng::TweenManager::of(*engine).sequence().appendCallback([] {
    Workshop::LeaveTrial();
    if (auto* battle = crumble::BattleController::mInstance.get()) battle->BattleFinish();
  });
  for (int i = 0; i < 120; ++i) frames(1);
  EXPECT_EQ(account(), accountBefore);
  crumble::DataManager::mInstance->Flush();
  EXPECT_EQ(saveFiles(), filesBefore);
  EXPECT_EQ(analytics->events.size(), eventsBefore);
  w = Workshop::mInstance.get();  // the try replaced the workshop it left
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->BeatenIn(), -1);

  // An empty tower cannot be tried.
  w->New();
  EXPECT_EQ(w->Try(), "empty");
  EXPECT_FALSE(crumble::BattleController::sTrial);
}

}  // namespace

namespace {

TEST(TowerProofTest, TheCurveAndThePlayLinesAreReadAsTheReportWritesThem) {
  eng::LogCapture log;
  const auto curve = crumble::ReadCurve(
      "# notes\n1,0,2,0,2,1\n2,1,2,3,4,2\n3,x,2,0,2,9\n4,0,2,0,2,3\n5,0,2,0,2,1\n6,2,1,5,5,4\n"
      "7,0,2,0,2\n",
      "curve.txt");
  EXPECT_EQ(curve.size(), 5u);
  EXPECT_TRUE(log.contains(eng::LogLevel::Error, "curve.txt line 4"));
  EXPECT_TRUE(log.contains(eng::LogLevel::Error, "curve.txt line 8"));
  EXPECT_EQ(curve.at(2).videos, (std::pair{3, 4}));
  // Around level 4, levels 2, 3 and 5: 3 is missing and 5 a breather, so 2
  // alone; around 3, levels 1, 2 and 4: 2.
  EXPECT_FLOAT_EQ(crumble::CurveShotsAt(curve, 4), 2.0f);
  EXPECT_FLOAT_EQ(crumble::CurveShotsAt(curve, 3), 2.0f);
  EXPECT_FLOAT_EQ(crumble::CurveShotsAt(curve, 7), 4.0f);

  const auto won = crumble::ReadPlayLine(
      "[info] x\nlevel    1  row  0  shots  7  stars 2     3.9 s  flight 0.84 s\nautoplay: ...\n");
  ASSERT_TRUE(won);
  EXPECT_EQ(won->shots, 7);
  EXPECT_EQ(won->stars, 2);
  EXPECT_FALSE(crumble::ReadPlayLine("level    1  row  0  not won in 30 shots\n"));
  EXPECT_FALSE(crumble::ReadPlayLine(""));
  // A play not won counts as 30 shots.
  const auto f = crumble::FiguresOf({{true, 2, 3}, {true, 4, 3}, {false, 0, 0}, {true, 8, 2}});
  EXPECT_FLOAT_EQ(f.medianShots, 6.0f);
  EXPECT_FLOAT_EQ(f.threeStarShare, 0.5f);
  EXPECT_FLOAT_EQ(f.wonShare, 0.75f);

  // The shipped curve covers every level of the table, every line read.
  log.clear();
  const auto shipped = crumble::ReadCurve(
      eng::readFile(eng::defaultContentFolder() / "levels" / "curve.txt").value_or(""), "shipped");
  EXPECT_EQ(shipped.size(), 100u);
  EXPECT_EQ(log.count(eng::LogLevel::Error), 0);
}

TEST(TowerProofTest, AStockHeldTwiceIsPlayedOnce) {
  // (campaign, videos) at a level: three stocks, or fewer when two are the same.
  const std::vector<std::pair<std::pair<std::pair<int, int>, std::pair<int, int>>, int>> cases = {
      {{{3, 2}, {9, 2}}, 30},
      {{{0, 2}, {0, 2}}, 20},
      {{{0, 0}, {4, 2}}, 20},
      {{{0, 0}, {0, 0}}, 10}};
  for (const auto& [stocks, plays] : cases) {
    const std::map<int, crumble::CurveLevel> curve{{1, {stocks.first, stocks.second, 2.0f}}};
    const crumble::TowerProof proof("/nonexistent/crumble", "T1.x", 1, curve, 2);
    EXPECT_EQ(proof.total(), plays) << stocks.first.first << "," << stocks.second.first;
  }
}

TEST(TowerProofTest, APlayIsAnotherStocksVeryGameOnlyWhileEveryChoiceOfAShotComesOutTheSame) {
  struct Case {
    crumble::PlayResult play;  // under (3 bursts, 2 rays)
    std::pair<int, int> other;
    bool same;
  };
  const std::pair<int, int> stock{3, 2};
  const Case cases[] = {
      {{true, 4, 3, 3, 2}, {0, 0}, true},   // won before any special shot was asked for
      {{true, 5, 3, 3, 2}, {0, 0}, true},   // the fifth shot is the last normal one
      {{true, 6, 2, 2, 2}, {0, 0}, false},  // a burst was asked for, and none would be held
      {{true, 7, 2, 1, 2}, {9, 2}, true},   // still holding bursts at the win: more change nothing
      {{true, 7, 2, 0, 2}, {9, 2}, false},  // out of bursts, where the other still holds some
      {{true, 7, 2, 2, 2}, {2, 2}, true},   // one burst used: the other still holds one
      {{true, 7, 2, 2, 2}, {1, 2}, false},  // ... but not with a single burst
      {{true, 9, 2, 3, 1}, {3, 5}, true},   // a ray used, both still hold one
      {{true, 9, 2, 3, 0}, {3, 5}, false},  // out of rays
      {{true, 8, 2, 3, 2}, {3, 0}, true},   // rays are asked for from the ninth shot
      {{false, 30, 0, 0, 0}, {3, 2}, false},  // not won: no game to share
      {{true, 4, 3, -1, -1}, {0, 0}, false},  // a line without what it held
  };
  for (const Case& c : cases)
    EXPECT_EQ(crumble::SameGame(c.play, stock, c.other), c.same)
        << c.play.shots << " shots, held " << c.play.bursts << "," << c.play.rays << ", other "
        << c.other.first << "," << c.other.second;
}

TEST(TowerProofTest, AnotherStocksPlayThatIsTheCampaignsVeryGameIsNotPlayedAgain) {
  // A stand-in for the game: seeds 1-5 won in 3 shots, 6-10 in 9, nothing
  // spent; each start leaves a line in a file.
  const auto dir =
      std::filesystem::temp_directory_path() / ("crumble-proof-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const auto game = dir / "game.sh", started = dir / "started";
  ASSERT_EQ(eng::writeFileAtomically(
                game,
                "#!/bin/sh\nwhile [ $# -gt 0 ]; do case $1 in --seed) seed=$2;; --stock) "
                "stock=$2;; esac; shift; done\necho \"$stock $seed\" >> " +
                    started.string() +
                    "\nshots=3; [ $seed -gt 5 ] && shots=9\necho \"level    1  row  0  shots  "
                    "$shots  stars 2  1.0 s  flight 0.80 s  off 0  unseen 0  spread 1.0 m  bursts "
                    "${stock%,*}  rays ${stock#*,}  held at the start ${stock%,*} ${stock#*,}\"\n"),
            "");
  std::filesystem::permissions(game, std::filesystem::perms::owner_all);
  const std::map<int, crumble::CurveLevel> curve{{30, {{5, 2}, {9, 2}, 4.0f}}};
  crumble::TowerProof proof(game, "T1.x", 30, curve, 3);
  for (int i = 0; i < 2000 && !proof.step(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_EQ(proof.done(), 30) << proof.failure();
  // The campaign's ten; every video's are its games (it still held bursts);
  // with none, the five won before a special shot was asked for are too.
  EXPECT_EQ(proof.games(), 15);
  const auto lines = crumble::StringManager::getAllLine(eng::readFile(started).value_or(""));
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "5,2 1"), 1);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "0,0 1"), 0);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "0,0 6"), 1);
  for (int stock = 0; stock < 3; ++stock) EXPECT_EQ(proof.figures(stock).plays, 10);
  EXPECT_FLOAT_EQ(proof.figures(0).medianShots, 6.0f);
  EXPECT_FLOAT_EQ(proof.figures(2).medianShots, 6.0f);
  std::filesystem::remove_all(dir);
}

TEST_F(WorkshopTryTest, AProvenTowerIsBeatenSharedAndExported) {
  ASSERT_TRUE(untilReady());
  Workshop::sProver = CRUMBLE_GAME_PROGRAM;
  // The export writes into a copy of the content.
  const auto content = folder / "content";
  std::filesystem::copy(eng::defaultContentFolder(), content,
                        std::filesystem::copy_options::recursive);
  Workshop::sExporter = CRUMBLE_TOWER_TOOL;
  Workshop::sExportContent = content;
  Workshop* w = openWorkshop();
  ASSERT_NE(w, nullptr);
  buildColumn(*w);
  const auto exportButton = [&] {
    for (eng::Object* root : w->object().scene()->rootObjects())
      if (root->name == "WorkshopUI") return root->transform().find("Export") != nullptr;
    return false;
  };
  EXPECT_TRUE(exportButton());
  w->mName = "my column!";
  // Not beaten yet: nothing is exported.
  EXPECT_NE(w->Export().find("beat it first"), std::string::npos);
  EXPECT_FALSE(w->Exporting());
  ASSERT_EQ(w->Prove(), "");
  EXPECT_NE(w->Prove(), "");  // one at a time
  for (int i = 0; i < 6000 && w->Proving(); ++i) {
    frames(1);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  Workshop::sProver.clear();
  ASSERT_FALSE(w->Proving());
  const std::string said = w->Status();
  EXPECT_NE(said.find("the curve asks"), std::string::npos) << said;
  EXPECT_EQ(said.find("not won"), std::string::npos) << said;
  EXPECT_GE(w->BeatenIn(), 1);
  ASSERT_EQ(w->Share(), "");

  // Exported: the tower file, its destroy height and the table's 101st row.
  const auto exportOnce = [&] {
    EXPECT_EQ(w->Export(), "");
    for (int i = 0; i < 3000 && w->Exporting(); ++i) {
      frames(1);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_FALSE(w->Exporting());
    return w->Status();
  };
  const std::string exported = exportOnce();
  EXPECT_NE(exported.find("Exported: "), std::string::npos) << exported;
  EXPECT_TRUE(std::filesystem::exists(content / "towers" / "Mycolumn.tower"));
  EXPECT_NE(eng::readFile(content / "towers" / "towers.txt").value_or("").find("\nMycolumn,"),
            std::string::npos);
  EXPECT_NE(eng::readFile(content / "levels" / "levels.txt").value_or("").find("\n101,Mycolumn,"),
            std::string::npos);
  // Once is enough: the tool's refusal is what the line says.
  const std::string again = exportOnce();
  EXPECT_NE(again.find("Not exported (tower-tool says): tower-tool: "), std::string::npos) << again;
  EXPECT_NE(again.find("is there already"), std::string::npos) << again;
  Workshop::sExporter.clear();
  Workshop::sExportContent.clear();
}

}  // namespace
