// The workshop: placing by touch and by hand, what it refuses, undo and
// redo, the stability watch, sharing, and the player's saved tower.
#include <filesystem>

#include <gtest/gtest.h>

#include "engine/platform/files.h"
#include "engine/render/camera.h"
#include "engine/render/renderers.h"
#include "engine/scene/engine.h"
#include "engine/scene/scene.h"
#include "game/level/tower_code.h"
#include "game/level/tower_resources.h"
#include "game/tools/workshop.h"
#include "tests/support/engine_fixture.h"

namespace {

using crumble::kTowerSpot;
using crumble::Workshop;

class WorkshopTest : public testing_support::EngineTest {
 protected:
  Workshop* open() {
    engine->input().setScreenSize({1080, 1920});
    auto& scenes = engine->scenes();
    if (!scenes.hasScene("Workshop"))
      scenes.registerScene("Workshop",
                           [this](eng::Scene& s) { crumble::BuildWorkshopScene(*engine, s); });
    scenes.loadScene("Workshop");
    frames(2);
    return Workshop::mInstance.get();
  }
  /// Frames until the stability watch has seen the tower through.
  void settle(Workshop& w) {
    for (int i = 0; i < 3000 && !w.Settled(); ++i) frames(1);
    ASSERT_TRUE(w.Settled());
  }
  void tap(eng::Vec2 pixel) {
    engine->input().pressFinger(0, pixel);
    frames(1);
    engine->input().releaseFinger(0, pixel);
    frames(2);
  }
  eng::Vec2 pixelOf(Workshop& w, eng::Vec3 world) {
    const eng::Vec3 p = w.mCamera->getComponent<eng::Camera>()->worldToScreenPoint(world);
    return {p.x, p.y};
  }
};

TEST_F(WorkshopTest, TapsPlaceOnThePlatformAndOnTopAndTheGameRefusalsHold) {
  Workshop* w = open();
  ASSERT_NE(w, nullptr);
  // A tap on the tower spot puts a brick there, resting on the platform; a
  // tap on that brick's top puts the next one on it.
  tap(pixelOf(*w, kTowerSpot));
  ASSERT_EQ(w->mBlocks.size(), 1u);
  EXPECT_NEAR(w->mBlocks[0].values[1], 0.25f, 1e-4);
  tap(pixelOf(*w, kTowerSpot + eng::Vec3(0, 0.5f, 0)));
  ASSERT_EQ(w->mBlocks.size(), 2u);
  EXPECT_NEAR(w->mBlocks[1].values[1], 0.75f, 1e-4);
  // A tap on a brick's side (here its front, right of the middle) goes
  // straight over it, not half a brick toward the camera.
  tap(pixelOf(*w, kTowerSpot + eng::Vec3(0.3f, 0.6f, -0.25f)));
  ASSERT_EQ(w->mBlocks.size(), 3u);
  EXPECT_NEAR(w->mBlocks[2].values[0], 0.0f, 1e-4);
  EXPECT_NEAR(w->mBlocks[2].values[1], 1.25f, 1e-4);
  EXPECT_NEAR(w->mBlocks[2].values[2], kTowerSpot.z, 1e-4);
  w->Undo();
  // A tap on the bottom brick's side climbs the column to its top.
  tap(pixelOf(*w, kTowerSpot + eng::Vec3(-0.3f, 0.2f, -0.25f)));
  ASSERT_EQ(w->mBlocks.size(), 3u);
  EXPECT_NEAR(w->mBlocks[2].values[1], 1.25f, 1e-4);
  w->Undo();
  // On a top, a tap off the middle still goes straight over; one at the end
  // of the brick goes half a brick over that end.
  ASSERT_EQ(w->PlaceAt(kTowerSpot + eng::Vec3(2, 0, -0.25f)), "");
  tap(pixelOf(*w, kTowerSpot + eng::Vec3(2.1f, 0.5f, -0.15f)));
  ASSERT_EQ(w->mBlocks.size(), 4u);
  EXPECT_NEAR(w->mBlocks[3].values[0], 2.0f, 1e-4);
  EXPECT_NEAR(w->mBlocks[3].values[2], kTowerSpot.z - 0.25f, 1e-4);
  w->Undo();
  tap(pixelOf(*w, kTowerSpot + eng::Vec3(2.45f, 0.5f, -0.25f)));
  ASSERT_EQ(w->mBlocks.size(), 4u);
  EXPECT_NEAR(w->mBlocks[3].values[0], 2.5f, 1e-4);
  w->Undo();
  w->Undo();
  // A drag turns the camera and places nothing.
  const eng::Vec2 from = pixelOf(*w, kTowerSpot);
  engine->input().pressFinger(0, from);
  frames(1);
  engine->input().moveFinger(0, from + eng::Vec2(200, 0));
  frames(1);
  engine->input().releaseFinger(0, from + eng::Vec2(200, 0));
  frames(2);
  EXPECT_EQ(w->mBlocks.size(), 2u);
  EXPECT_NE(w->mYaw, 0.0f);
  // Two fingers drawn apart zoom in, and place nothing; the wheel zooms out.
  const float far = w->mDistance;
  engine->input().pressFinger(0, {400, 900});
  engine->input().pressFinger(1, {600, 900});
  frames(1);
  engine->input().moveFinger(0, {300, 900});
  engine->input().moveFinger(1, {700, 900});
  frames(1);
  engine->input().releaseFinger(0, {300, 900});
  engine->input().releaseFinger(1, {700, 900});
  frames(2);
  EXPECT_LT(w->mDistance, far * 0.6f);
  EXPECT_EQ(w->mBlocks.size(), 2u);
  const float near = w->mDistance;
  engine->input().pressKey(eng::key::WheelDown);
  frames(1);
  EXPECT_GT(w->mDistance, near);

  // Refused where the game would refuse: in another block's space, off the
  // platform, past the camera's view; and past the budget.
  struct Case {
    eng::Vec3 at;
    const char* says;
  };
  for (const Case& c :
       {Case{kTowerSpot, "No room"}, Case{kTowerSpot + eng::Vec3(9, 0, 0), "Not there"},
        Case{kTowerSpot + eng::Vec3(0, 30, 0), "Not there"}}) {
    const std::string why = w->PlaceAt(c.at);
    EXPECT_NE(why.find(c.says), std::string::npos) << why;
  }
  EXPECT_EQ(w->mBlocks.size(), 2u);
  // Turned a quarter, a brick goes along the view.
  w->Turn();
  EXPECT_EQ(w->PlaceAt(kTowerSpot + eng::Vec3(1.5f, 0, 0)), "");
  EXPECT_FLOAT_EQ(w->mBlocks.back().values[4], 90.0f);
  const auto full = w->mBlocks;
  w->mBlocks.resize(crumble::kWorkshopBlockBudget, full[0]);
  EXPECT_NE(w->PlaceAt(kTowerSpot + eng::Vec3(-2, 0, 0)).find("200 blocks"), std::string::npos);
  w->mBlocks = full;

  // Undo and redo step through every change; a new change drops the redos.
  w->Undo();
  EXPECT_EQ(w->mBlocks.size(), 2u);
  w->Undo();
  w->Undo();
  EXPECT_EQ(w->mBlocks.size(), 0u);
  w->Redo();
  w->Redo();
  EXPECT_EQ(w->mBlocks.size(), 2u);
  w->ToggleDelete();
  tap(pixelOf(*w, kTowerSpot + eng::Vec3(0, 0.75f, -0.25f)));
  EXPECT_EQ(w->mBlocks.size(), 1u) << "the tap deletes the top brick";
  w->Redo();
  EXPECT_EQ(w->mBlocks.size(), 1u) << "nothing to redo after a new change";
}

// A shape goes down as a group, in the chosen brick, whole or not at all,
// and one undo takes it back.
TEST_F(WorkshopTest, AFingerHeldOnABlockPicksItUpForTheNextTap) {
  Workshop* w = open();
  ASSERT_EQ(w->PlaceAt(kTowerSpot), "");
  w->NextKind();  // an orange brick, turned, on top
  w->Turn();
  ASSERT_EQ(w->PlaceAt(kTowerSpot + eng::Vec3(0, 0.5f, 0)), "");
  w->NextKind();
  w->Turn();
  ASSERT_EQ(w->mBlocks.size(), 2u);
  const std::string orange = w->mBlocks[1].templateName;
  // Held still half a second on the top brick: it comes off, chosen and turned as it was.
  const eng::Vec2 top = pixelOf(*w, kTowerSpot + eng::Vec3(0, 0.75f, -0.25f));
  engine->input().pressFinger(0, top);
  frames(40);
  engine->input().releaseFinger(0, top);
  frames(2);
  ASSERT_EQ(w->mBlocks.size(), 1u);
  EXPECT_EQ(crumble::WorkshopKinds()[static_cast<size_t>(w->mKind)].templateName, orange);
  EXPECT_TRUE(w->mTurned);
  // The next tap puts it down beside the first; undo twice brings the tower back.
  tap(pixelOf(*w, kTowerSpot + eng::Vec3(2, 0, 0)));
  ASSERT_EQ(w->mBlocks.size(), 2u);
  EXPECT_EQ(w->mBlocks[1].templateName, orange);
  EXPECT_NEAR(w->mBlocks[1].values[1], 0.25f, 1e-4);
  w->Undo();
  w->Undo();
  ASSERT_EQ(w->mBlocks.size(), 2u);
  EXPECT_NEAR(w->mBlocks[1].values[1], 0.75f, 1e-4);
  // Held on the platform, nothing is picked up and nothing placed.
  const eng::Vec2 bare = pixelOf(*w, kTowerSpot + eng::Vec3(-2, 0, 0));
  engine->input().pressFinger(0, bare);
  frames(40);
  engine->input().releaseFinger(0, bare);
  frames(2);
  EXPECT_EQ(w->mBlocks.size(), 2u);
}

TEST_F(WorkshopTest, AShapeIsPlacedWholeOrNotAtAll) {
  Workshop* w = open();
  w->NextKind();   // an orange brick
  w->NextShape();  // a pyramid of 4
  ASSERT_EQ(w->PlaceShapeAt(kTowerSpot), "");
  ASSERT_EQ(w->mBlocks.size(), 10u);
  for (const auto& b : w->mBlocks) EXPECT_EQ(b.templateName, "Brick_Orange");
  EXPECT_NE(w->PlaceShapeAt(kTowerSpot + eng::Vec3(1, 0, 0)).find("No room"), std::string::npos);
  EXPECT_NE(w->PlaceShapeAt(kTowerSpot + eng::Vec3(0, 40, 0)).find("Not there"), std::string::npos);
  EXPECT_EQ(w->mBlocks.size(), 10u);
  w->Undo();
  EXPECT_TRUE(w->mBlocks.empty());
  // Every shape on offer can be placed on the tower spot.
  for (size_t i = 1; i < crumble::WorkshopShapes().size(); ++i) {
    w->NextShape();
    EXPECT_EQ(w->PlaceShapeAt(kTowerSpot), "") << crumble::WorkshopShapes()[i].label;
    EXPECT_FALSE(w->mBlocks.empty());
    w->Undo();
  }
  w->NextShape();
  EXPECT_EQ(w->mShape, -1) << "after the last shape, single blocks again";
}

TEST_F(WorkshopTest, TheWatchShowsWhatMovesInRedAndOnlyAStandingTowerIsShared) {
  Workshop* w = open();
  ASSERT_EQ(w->PlaceAt(kTowerSpot), "");
  ASSERT_EQ(w->PlaceAt(kTowerSpot + eng::Vec3(0, 0.5f, 0)), "");
  settle(*w);
  EXPECT_TRUE(w->Unstable().empty());
  EXPECT_NE(w->Status().find("it stands"), std::string::npos) << w->Status();
  // Standing, it is shared once beaten (a try's test has that).
  EXPECT_NE(w->Share().find("beat it first"), std::string::npos);

  // A brick hung three quarters over the edge of the one below falls.
  ASSERT_EQ(w->PlaceAt(kTowerSpot + eng::Vec3(0.75f, 1.0f, 0)), "");
  settle(*w);
  ASSERT_EQ(w->Unstable().size(), 1u);
  EXPECT_EQ(w->Unstable()[0], 2);
  const auto* shown = w->mBlocksRoot->child(2)->getComponentInChildren<eng::MeshRenderer>();
  ASSERT_NE(shown, nullptr);
  EXPECT_GT(const_cast<eng::MeshRenderer*>(shown)->material().color.r, 0.9f);
  EXPECT_NE(w->Status().find("move (red)"), std::string::npos) << w->Status();
  EXPECT_NE(w->Share().find("does not stand"), std::string::npos);
  EXPECT_EQ(w->mCodeText->text, "");
  // Undone, it stands again.
  w->Undo();
  settle(*w);
  EXPECT_TRUE(w->Unstable().empty());
}

TEST_F(WorkshopTest, TheSavedTowerComesBackAndADamagedOneIsSetAside) {
  Workshop* w = open();
  ASSERT_EQ(w->PlaceAt(kTowerSpot), "");
  ASSERT_EQ(w->Save(), "");
  w = open();
  EXPECT_EQ(w->mBlocks.size(), 1u);

  const auto file = folder / crumble::kMyTowersFolder / crumble::kWorkshopTowerFile;
  ASSERT_TRUE(eng::writeFileAtomically(file, "not a tower").empty());
  eng::LogCapture log;
  w = open();
  EXPECT_TRUE(w->mBlocks.empty());
  EXPECT_TRUE(log.contains(eng::LogLevel::Error, "set aside"));
  EXPECT_FALSE(std::filesystem::exists(file));
  auto aside = file;
  aside += ".damaged";
  EXPECT_EQ(eng::readFile(aside).value_or(""), "not a tower");

  // A second tower under a name of its own; the list has both, and sets a
  // damaged third aside; a row opens its tower.
  ASSERT_EQ(w->PlaceAt(kTowerSpot), "");
  ASSERT_EQ(w->Save(), "");
  w->New();
  EXPECT_EQ(w->mName, "tower-1");
  ASSERT_EQ(w->PlaceAt(kTowerSpot), "");
  ASSERT_EQ(w->PlaceAt(kTowerSpot + eng::Vec3(0, 0.5f, 0)), "");
  ASSERT_EQ(w->Save(), "");
  const auto broken = folder / crumble::kMyTowersFolder / "tower-9.tower";
  ASSERT_TRUE(eng::writeFileAtomically(broken, "\x1f\x8b junk").empty());
  w->ShowList(true);
  const auto mine = w->MyTowers();
  ASSERT_EQ(mine.size(), 2u);
  EXPECT_EQ(mine[0], (std::pair<std::string, int>{"tower-1", 2}));
  EXPECT_EQ(mine[1], (std::pair<std::string, int>{"workshop", 1}));
  EXPECT_FALSE(std::filesystem::exists(broken));
  // Each row shows its tower's picture: a face a block.
  for (int row : {0, 1}) {
    const eng::Transform* thumb =
        w->mListRows[static_cast<size_t>(row)]->transform().find("Thumbnail");
    ASSERT_NE(thumb, nullptr);
    EXPECT_EQ(thumb->object().childCount(), mine[static_cast<size_t>(row)].second);
  }
  w->OpenListed(1);
  EXPECT_EQ(w->mName, "workshop");
  EXPECT_EQ(w->mBlocks.size(), 1u);
  EXPECT_FALSE(w->mListRoot->activeSelf());

  // A file named on the command line that does not open is named, not moved.
  const auto mineOutside = folder / "elsewhere.tower";
  ASSERT_TRUE(eng::writeFileAtomically(mineOutside, "junk").empty());
  EXPECT_NE(w->Open(mineOutside), "");
  EXPECT_TRUE(std::filesystem::exists(mineOutside));
}

}  // namespace
