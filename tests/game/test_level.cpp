/*
 * Checks the path from content files to playable levels: rows of the level table, packed tower
 * files turned into blocks, the generators that lay towers out, how glass, frozen blocks and the
 * kill volume behave, and the tuning values. Most tests take an engine from a fixture, put
 * components on objects, call them directly, then inspect child objects and captured log lines.
 * Line numbers in the expected messages start at 1 and count header and comment lines, so
 * inserting a line into a test text shifts them. Some tests read the shipped content folder and so
 * fail when that content breaks its own rules.
 */
#include <algorithm>
#include <array>
#include <functional>
#include <map>
#include <set>
#include "engine/core/log.h"
#include "engine/core/parse.h"
#include "engine/physics/physics_world.h"
#include "engine/platform/files.h"
#include "engine/render/renderers.h"
#include "game/boot/tuning.h"
#include "game/level/block_library.h"
#include "game/level/cube_triggers.h"
#include "game/level/level_config.h"
#include "game/level/tower.h"
#include "game/level/tower_builder.h"
#include "game/level/tower_shapes.h"
#include "game/save/config_manager.h"
#include "game/save/string_manager.h"
#include "tests/support/engine_fixture.h"

namespace {

using crumble::LevelConfig;

class LevelTest : public testing_support::EngineTest {};

TEST_F(LevelTest, LevelTableRows) {
  auto* config = engine->createObject("Battle")->addComponent<LevelConfig>();
  config->mLevelConfig.name = "levels.txt";
  config->mLevelConfig.text =
      "// a comment line longer than ten characters\n"
      "//1,Tower,ffffff,000000,3\n"  // data-like, but a comment
      "1,T,abc,,\r\n"                // 10 characters with its carriage return
      "7,Tw,aaaaaa,bbbbbb,\r\n"      // CRLF, empty template
      "2,Tower2,ffeedd,112233,2\r\n"
      "3,Bad,ffeedd,112233\n"      // four fields
      "x,Bad,ffeedd,112233,1\n"    // level number not an integer
      "4,Bad,ffeedd,112233,one\n"  // template not an integer
      "5,Tower5, ccddee ,445566,\n"
      "6,Tower6,ccddee,445566, 3 ,extra\n";
  eng::LogCapture log;
  config->ReadConfig();
  ASSERT_EQ(config->mLevels.size(), 4u);
  EXPECT_EQ(config->mLevels[0]->mLevelIndex, 7)
      << "the first column is kept, the position is the id";
  EXPECT_EQ(config->mLevels[0]->mTowerName, "Tw");
  EXPECT_EQ(config->mLevels[0]->mTowerTemplate, -1);
  EXPECT_EQ(config->mLevels[1]->mTowerTemplate, 2) << "2 then the carriage return";
  EXPECT_EQ(config->mLevels[2]->mBackgroundColor, " ccddee ") << "colours are verbatim";
  EXPECT_EQ(config->mLevels[2]->mTowerTemplate, -1);
  EXPECT_EQ(config->mLevels[3]->mTowerTemplate, 3);
  EXPECT_EQ(log.count(eng::LogLevel::Error), 3);
  EXPECT_TRUE(log.contains(eng::LogLevel::Error, "levels.txt line 6: fewer than five fields"));
  EXPECT_TRUE(log.contains(eng::LogLevel::Error, "line 7"));
  EXPECT_TRUE(log.contains(eng::LogLevel::Error, "line 8"));
  // The second read goes into the same component, so ReadConfig has to drop the old rows first;
  // appending would give eight.
  config->ReadConfig();
  EXPECT_EQ(config->mLevels.size(), 4u) << "reading again gives the same rows";
}

// Gives each test a builder with three bare templates and an empty tower root. Two templates share
// the name B, so one file line can match twice. The root stands at x = 100, which tells world
// positions from local ones: a block written at x = 1 must end at world x = 1, not 101.
class TowerBuilderTest : public testing_support::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    holder = engine->createObject("Templates");
    builder = holder->addComponent<crumble::TowerBuilder>();
    for (const char* name : {"A", "B", "B"}) {
      eng::Object* t = engine->createObject(name, holder);
      t->setActive(false);
      builder->mTemplates.emplace_back(t);
    }
    root = engine->createObject("Tower");
    root->transform().setPosition({100, 0, 0});
  }
  // Packs plain text the way BuildTower expects to receive it, so the tests go through the real
  // decoding step and can still be written as readable lines.
  eng::TextAsset file(const std::string& plain) {
    return {"test.tower", crumble::ConfigManager::CompressString(plain)};
  }
  eng::Object* holder = nullptr;
  crumble::TowerBuilder* builder = nullptr;
  eng::Object* root = nullptr;
};

TEST_F(TowerBuilderTest, BuildsBlocksFromAFile) {
  const std::string text =
      "A,9,9,9,0,0,0,1,1,1\n"  // the header, whatever it holds
      "A,1,2,3,0,90,0,2,1,1\n"
      "Missing,0,0,0,0,0,0,1,1,1\n"
      "B,4,5,6,0,0,0,1,1,0.5\r\n"  // two templates named B; CR after the z scale
      "A,1,2\n"                    // malformed
      "A,1,2,3,x,0,0,1,1,1\n"      // malformed
      "\n";
  eng::LogCapture log;
  EXPECT_EQ(builder->BuildTower(file(text), root->transform()), 3);
  ASSERT_EQ(root->childCount(), 3);
  eng::Object* a = root->child(0);
  EXPECT_EQ(a->name, "A(Clone)");
  EXPECT_TRUE(a->activeSelf()) << "an inactive template gives an active clone";
  EXPECT_NEAR(a->transform().position().x, 1.0f, 1e-4f) << "positions are world positions";
  EXPECT_NEAR(a->transform().localEulerAngles().y, 90.0f, 1e-3f);
  EXPECT_EQ(a->transform().localScale(), eng::Vec3(2, 1, 1));
  EXPECT_EQ(root->child(1)->transform().position(), root->child(2)->transform().position());
  EXPECT_FLOAT_EQ(root->child(1)->transform().localScale().z, 0.5f);
  EXPECT_EQ(log.count(eng::LogLevel::Error), 3);
  EXPECT_TRUE(log.contains(eng::LogLevel::Error, "line 3: no block template is named \"Missing\""))
      << "a misspelt template is a content mistake, not a silent gap";
  EXPECT_TRUE(log.contains(eng::LogLevel::Error, "line 5: fewer than ten fields"));
  EXPECT_TRUE(log.contains(eng::LogLevel::Error, "line 6"));
}

// A block placed in another block's space is left out, naming both lines;
// blocks that only touch (the generators' courses) are kept.
TEST_F(TowerBuilderTest, OverlappingBlocksAreLeftOutWithBothLines) {
  // Overlap depends on block sizes, and the fixture's A and B are bare objects with no collider,
  // so the game's own templates are added beside them.
  for (eng::Object* t : crumble::CreateBlockTemplates(*engine, *holder))
    builder->mTemplates.emplace_back(t);
  const std::string header =
      "Name,PositionX,PositionY,PositionZ,RotationX,RotationY,RotationZ,ScaleX,ScaleY,ScaleZ\n";
  std::string oneSpot = header;
  for (int i = 0; i < 1440; ++i) oneSpot += "Brick_Red,0,0.25,0,0,0,0,1,1,1\n";
  const struct {
    const char* what;
    std::string text;
    int built;
    const char* says;
  } cases[] = {
      {"1,440 bricks at one spot", oneSpot, 1, "line 3 (Brick_Red) overlaps line 2"},
      {"a course on a course, touching",
       header + "Brick_Red,0,0.25,0,0,0,0,1,1,1\nBrick_Red,0,0.75,0,0,0,0,1,1,1\n", 2, ""},
      {"side by side with no gap",
       header + "Brick_Red,0,0.25,0,0,0,0,1,1,1\nBrick_Red,1,0.25,0,0,0,0,1,1,1\n", 2, ""},
      {"a turned brick through another",
       header + "Brick_Red,0,0.25,0,0,0,0,1,1,1\nBrick_Blue,0,0.25,0,0,90,0,1,1,1\n", 1,
       "line 3 (Brick_Blue) overlaps line 2"},
      {"big cubes in one box",
       header + "Cube_Blue,0,1.5,0,0,0,0,3,3,3\nCube_Blue,1,2,1,0,0,0,3,3,3\nCube_Blue,9,1.5,0,0,0,"
                "0,3,3,3\n",
       2, "overlaps line 2 by"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    eng::Object* tower = engine->createObject("Tower");
    eng::LogCapture log;
    EXPECT_EQ(builder->BuildTower(file(c.text), tower->transform()), c.built);
    EXPECT_EQ(tower->childCount(), c.built);
    if (*c.says) {
      EXPECT_TRUE(log.contains(eng::LogLevel::Error, c.says));
    } else {
      EXPECT_EQ(log.count(eng::LogLevel::Error), 0);
    }
    // The first case leaves out 1,439 bricks, so one error per brick would flood the log.
    EXPECT_LE(log.count(eng::LogLevel::Error), 6) << "a line for the first few, then a count";
    // Removed at once and not at the end of a frame, because no frame runs between cases and the
    // next tower uses the same places.
    engine->destroyImmediate(tower);
  }
}

// The two files fail at different steps. The first is not base64 at all; the second is well-formed
// base64, but its bytes are not gzip data, which is why its message names gzip. The last call
// decodes properly yet holds only the header line, so it also builds nothing.
TEST_F(TowerBuilderTest, UndecodableFilesCreateNothing) {
  eng::LogCapture log;
  EXPECT_EQ(builder->BuildTower({"junk.tower", "not base64 at all!"}, root->transform()), 0);
  EXPECT_EQ(builder->BuildTower({"plain.tower", "QUJDREVGRw=="}, root->transform()), 0);
  EXPECT_EQ(root->childCount(), 0);
  EXPECT_TRUE(log.contains(eng::LogLevel::Error, "junk.tower cannot be read"));
  EXPECT_TRUE(log.contains(eng::LogLevel::Error, "plain.tower cannot be read: gzip"));
  EXPECT_EQ(builder->BuildTower(file("header only"), root->transform()), 0);
}

class GeneratorTest : public testing_support::EngineTest {
 protected:
  // Makes a generator whose template block is 1 x 0.5 x 0.5, with the collider and the mesh given
  // the same size. The expected counts and offsets in the tests below are worked out from these
  // numbers, so changing them means recalculating the tables.
  crumble::Tower* make() {
    eng::Object* cube = engine->createObject("Cube");
    cube->addComponent<eng::BoxCollider>()->size = {1.0f, 0.5f, 0.5f};
    cube->addComponent<eng::MeshRenderer>()->mesh = eng::boxMesh({1.0f, 0.5f, 0.5f});
    eng::Object* start = engine->createObject("Start");
    eng::Object* o = engine->createObject("Author");
    engine->suspendAwakes();
    auto* t = o->addComponent<crumble::Tower>();
    engine->resumeAwakes();
    t->cube = &cube->transform();
    t->initPoint = &start->transform();
    return t;
  }
  // Looks only at the first root under the generator. It is right after GenerateTower in a fresh
  // test, but once a second generator has added its own root, that one has to be fetched by index
  // or name.
  int blocks(crumble::Tower* t) { return t->object().child(0)->childCount(); }
};

// With length 3 and width 2 the lower course has 2 x 3 blocks along x and 2 x 2 across, ten in
// all. The upper one is shifted half a block and has 2 x 2 along and 2 x 3 across, ten again,
// hence 20. GenerateTower2 adds a root of its own next to the first, so its blocks are under child
// 1: 2 x (3 + 1) = 8 in course 1 and the other 9 in course 2.
TEST_F(GeneratorTest, CourseAndRingCounts) {
  crumble::Tower* t = make();
  t->length = 3, t->width = 2, t->height = 2;
  t->GenerateTower();
  EXPECT_EQ(t->cubeCount, 20);
  EXPECT_EQ(blocks(t), 20);
  t->GenerateTower();
  EXPECT_EQ(t->object().childCount(), 1) << "running again replaces the root";
  EXPECT_EQ(blocks(t), 20);

  t->length = 2, t->width = 3, t->height = 2;
  t->GenerateTower2();
  ASSERT_EQ(t->object().childCount(), 2);
  eng::Object* floors = t->object().child(1);
  EXPECT_EQ(floors->name, "Tower1Root");
  ASSERT_EQ(floors->childCount(), 17);
  const float y1 = floors->child(0)->transform().position().y;
  int first = 0;
  for (int i = 0; i < floors->childCount(); ++i)
    first += std::fabs(floors->child(i)->transform().position().y - y1) < 1e-4f;
  EXPECT_EQ(first, 8) << "course 1 holds L x (W + 1)";

  // A full turn of 360 degrees gives 12 blocks at 30 degrees. At 25 degrees it gives 14.4, and 14
  // are placed, so the ring may keep a gap narrower than two steps but never a partial block.
  const struct {
    float angle;
    int count;
  } rings[] = {{30, 12}, {25, 14}};
  for (const auto& r : rings) {
    t->angular = r.angle;
    t->radius = 3;
    t->GenerateDomino();
    EXPECT_EQ(t->cubeCount, r.count);
  }
  t->height = 0;
  t->GenerateTower();
  EXPECT_EQ(t->cubeCount, 0);
}

TEST_F(GeneratorTest, EveryGeneratorPlacesItsBlocksWhereItsLayoutSays) {
  // The template is 1 x 0.5 x 0.5 (a, h, b); the start point P is off the origin.
  crumble::Tower* t = make();
  // Keeping the start point off the origin makes a generator that ignores it fail on every offset.
  t->initPoint->setPosition({2, 1, 3});
  struct Block {
    int index;
    eng::Vec3 offset;  // from P
    float yaw;
  };
  // One generator run: the root object it must create, the call with its settings, the total block
  // count, and a few chosen blocks by child index. The indices pin down the order of creation as
  // well as the places, so reordering loops in a generator breaks these rows even if the finished
  // tower looks the same.
  struct Case {
    const char* root;
    std::function<void()> run;
    int count;
    std::vector<Block> blocks;
  };
  // The cases share one generator and run in this order. Sizes, counts and the template's scale
  // left by one case are still there for the next, so each case sets what it depends on; moving or
  // removing one can change the results of those after it.
  const Case cases[] = {
      {"TowerRoot",
       [t] { t->length = 3, t->width = 2, t->height = 2, t->GenerateTower(); },
       20,
       {{0, {0, 0, 0}, 0},
        {1, {0, 0, 2.5f}, 0},
        {2, {1, 0, 0}, 0},
        {6, {-0.25f, 0, 0.75f}, 90},
        {7, {2.25f, 0, 0.75f}, 90},
        {10, {0.5f, 0.5f, 0}, 0},
        {11, {0.5f, 0.5f, 2.5f}, 0},
        {14, {-0.25f, 0.5f, 0.25f}, 90},
        {15, {2.25f, 0.5f, 0.25f}, 90}}},
      {"Tower1Root",
       [t] { t->length = 2, t->width = 3, t->height = 2, t->GenerateTower2(); },
       17,
       {{0, {0, 1, 0.25f}, 0},
        {1, {0, 1, 2.75f}, 0},
        {2, {0, 1, 1}, 0},
        {4, {1, 1, 0.25f}, 0},
        {8, {-0.25f, 1.5f, 0.5f}, 90},
        {9, {1.25f, 1.5f, 0.5f}, 90},
        {10, {0.5f, 1.5f, 0.5f}, 90}}},
      {"Tower1Root",
       [t] {
         t->cubeX = 1, t->cubeY = 0.5f, t->cubeZ = 0.5f;
         t->length = 2, t->width = 4, t->height = 2, t->GenerateTower1();
       },
       13,
       {{0, {0, 0, 0.25f}, 0},
        {1, {0, 0, 1.25f}, 0},
        {2, {0, 0, 0.5f}, 0},
        {3, {0, 0, 1}, 0},
        {8, {-0.25f, 0.5f, 0.5f}, 90},
        {9, {1.25f, 0.5f, 0.5f}, 90},
        {11, {0.5f, 0.5f, 0.5f}, 90}}},
      {"GlassTowerRoot",
       [t] { t->length = 1, t->width = 1, t->height = 1, t->GlassTower(); },
       4,
       {{0, {0, 0, 0}, 0},
        {1, {-15.5f, 0, 15.5f}, 90},
        {2, {0, 0, 31}, 0},
        {3, {14.5f, 0, 15.5f}, 90}}},
      {"SquareTowerRoot",
       [t] {
         t->cube->setLocalScale(eng::Vec3(1));  // the generators above scaled the template
         // Rows are 1.25 apart. Three bricks one unit long make a side of 3, and (3 - 0.5) / (3 -
         // 1) = 1.25 spreads three rows, each 0.5 thick, evenly over it. The second course has the
         // same layout turned by 90 degrees, with nine blocks in each course.
         t->squareLength = 3, t->height = 2, t->GenerateSquareTower();
       },
       18,
       {{0, {0, 0, 0}, 0},
        {1, {1, 0, 0}, 0},
        {3, {0, 0, 1.25f}, 0},
        {9, {-0.25f, 0.5f, 0.25f}, 90},
        {10, {1.0f, 0.5f, 0.25f}, 90},
        {12, {-0.25f, 0.5f, 1.25f}, 90}}},
      {"DominoRoot",
       [t] {
         // With radius 2 the ring's centre is at (0, 0, 2) from the start point, so the first
         // block stands on the start point itself. A quarter turn gives (-2, 0, 2) at yaw 90 and
         // half a turn gives (0, 0, 4) at yaw 180.
         t->cubeX = t->cubeY = t->cubeZ = 1, t->angular = 90, t->radius = 2, t->GenerateDomino();
       },
       4,
       {{0, {0, 0, 0}, 0}, {1, {-2, 0, 2}, 90}, {2, {0, 0, 4}, 180}}},
  };
  // Must equal the start point set above, since it is subtracted from each block's world position
  // to get the offset in the table.
  const eng::Vec3 P{2, 1, 3};
  for (const Case& c : cases) {
    c.run();
    // The search does not stop at the first match, so the last child with the name is used. Two of
    // the cases build a root called Tower1Root.
    eng::Object* root = nullptr;
    for (int i = 0; i < t->object().childCount(); ++i)
      if (t->object().child(i)->name == c.root) root = t->object().child(i);
    ASSERT_NE(root, nullptr) << c.root;
    ASSERT_EQ(root->childCount(), c.count) << c.root;
    for (const Block& b : c.blocks) {
      const eng::Transform& block = root->child(b.index)->transform();
      const eng::Vec3 at = block.position() - P;
      EXPECT_NEAR(at.x, b.offset.x, 1e-4f) << c.root << " block " << b.index;
      EXPECT_NEAR(at.y, b.offset.y, 1e-4f) << c.root << " block " << b.index;
      EXPECT_NEAR(at.z, b.offset.z, 1e-4f) << c.root << " block " << b.index;
      // Yaw is read from where the block's z axis points and not from Euler angles, which can
      // describe one rotation in several ways. The remainder folds the difference into -180 to
      // 180, so a measured -180 against an expected 180 counts as equal.
      const eng::Vec3 facing = block.rotation() * eng::Vec3(0, 0, 1);
      const float yaw = glm::degrees(std::atan2(facing.x, facing.z));
      EXPECT_NEAR(std::remainder(yaw - b.yaw, 360.0f), 0.0f, 1e-2f)
          << c.root << " block " << b.index;
    }
  }
}

// A square of side 1 has no gaps to spread its rows over, and an angle of 0 would need an endless
// ring. Each call must log one error. A root object may still appear, but it has to be empty.
TEST_F(GeneratorTest, DivisionsByZeroAreRefused) {
  crumble::Tower* t = make();
  eng::LogCapture log;
  t->squareLength = 1;
  t->height = 3;
  t->GenerateSquareTower();
  t->angular = 0;
  t->GenerateDomino();
  EXPECT_EQ(log.count(eng::LogLevel::Error), 2);
  for (int i = 0; i < t->object().childCount(); ++i)
    EXPECT_EQ(t->object().child(i)->childCount(), 0);
}

class BlockBehaviourTest : public testing_support::EngineTest {
 protected:
  // The ground box is 1 high and centred at y = -0.5, so its top is at y = 0 and a block's resting
  // height is simply half its own height.
  void SetUp() override {
    EngineTest::SetUp();
    holder = engine->createObject("Templates");
    templates = crumble::CreateBlockTemplates(*engine, *holder);
    eng::Object* ground = engine->createObject("Ground");
    ground->transform().setPosition({0, -0.5f, 0});
    ground->addComponent<eng::BoxCollider>()->size = {40, 1, 40};
  }
  // Place and scale are set before the block is made active, so whatever starts with it already
  // sees its final pose. An unknown name gives null and the callers use the result unchecked, so
  // the name has to match a template exactly.
  eng::Object* spawn(const std::string& name, eng::Vec3 at, float scale = 1.0f) {
    for (eng::Object* t : templates)
      if (t->name == name) {
        eng::Object* o = engine->instantiate(*t);
        o->transform().setPosition(at);
        o->transform().setLocalScale(eng::Vec3(scale));
        o->setActive(true);
        return o;
      }
    return nullptr;
  }
  // A ball with gravity off, so it flies level at the given speed and hits at the height it
  // started from. The tag is what lets a test pass the same body off as something other than a
  // ball.
  eng::Object* shoot(eng::Vec3 from, eng::Vec3 velocity, const std::string& tag = "Bullet") {
    eng::Object* b = engine->createObject("Ball");
    b->tag = tag;
    b->transform().setPosition(from);
    b->addComponent<eng::SphereCollider>()->radius = 0.25f;
    auto* rb = b->addComponent<eng::Rigidbody>();
    rb->setUseGravity(false);
    rb->setVelocity(velocity);
    return b;
  }
  eng::Object* holder = nullptr;
  std::vector<eng::Object*> templates;
};

// Both shots have the same size and speed and differ only in tag and a small sideways shift, so
// speed cannot explain why only the second breaks the pane. The fragments are collected before the
// break and looked at afterwards: they start kinematic, and breaking turns off the pane's collider
// and releases them to fall.
TEST_F(BlockBehaviourTest, GlassBreaksOnlyForBalls) {
  eng::Object* pane = spawn("Glass", {0, 0.75f, 0}, 0.05f);
  frames(5);
  auto fragments = pane->getComponentsInChildren<eng::Rigidbody>();
  ASSERT_EQ(fragments.size(), 4u);
  shoot({0, 0.75f, -3}, {0, 0, 8}, "Cube");
  frames(50);
  EXPECT_TRUE(pane->getComponent<eng::Collider>()->enabled()) << "a block does not break glass";
  EXPECT_TRUE(fragments[0]->isKinematic());
  shoot({0.3f, 0.75f, -3}, {0, 0, 8});
  frames(50);
  EXPECT_FALSE(pane->getComponent<eng::Collider>()->enabled());
  EXPECT_FALSE(fragments[0]->isKinematic());
  EXPECT_LT(fragments[0]->transform().position().y, 0.5f) << "fragments fall";
}

TEST_F(BlockBehaviourTest, IceFallsOnlyWhenHitHarderThanTheThreshold) {
  eng::Object* slow = spawn("Ice", {0, 2, 0});
  eng::Object* fast = spawn("Ice", {5, 2, 0});
  frames(2);
  shoot({0, 2, -2}, {0, 0, 0.5f});
  shoot({5, 2, -2}, {0, 0, 6});
  // The long run is for the slow ball. Its centre starts two units from the block and moves 0.5 a
  // second, so it needs a few seconds to arrive; with far fewer frames the slow half would pass
  // without any contact.
  frames(250);
  EXPECT_NEAR(slow->transform().position().y, 2.0f, 1e-4f);
  EXPECT_LT(fast->transform().position().y, 1.0f);
}

// A frozen block falls with what held it up (a lintel over arches that are
// shot away); one placed floating floats on, as frozen blocks may.
TEST_F(BlockBehaviourTest, AFrozenBlockFallsOnceWhatHeldItIsGone) {
  const struct {
    const char* block;
    float halfHeight;
  } frozen[] = {{"Ice", 0.25f}, {"IcePlank", 0.15f}};
  // The post's top is at 0.5, so the lintel's centre starts at 0.75 for Ice and 0.65 for IcePlank.
  // Lying on the ground it would be at 0.25 or 0.15, and 0.4 separates held up from fallen for
  // both. The floating block is the control: nothing ever held it, so losing the post must not
  // move it.
  for (const auto& f : frozen) {
    SCOPED_TRACE(f.block);
    eng::Object* post = spawn("Brick_Red", {0, 0.25f, 0});
    eng::Object* lintel = spawn(f.block, {0, 0.5f + f.halfHeight, 0});
    eng::Object* floating = spawn(f.block, {6, 3, 0});
    frames(60);
    EXPECT_NEAR(lintel->transform().position().y, 0.5f + f.halfHeight, 0.02f)
        << "held up, it stays";
    engine->destroy(post);
    frames(90);
    EXPECT_LT(lintel->transform().position().y, 0.4f) << "its support gone, it fell";
    EXPECT_NEAR(floating->transform().position().y, 3.0f, 1e-4f) << "placed floating, it floats";
    engine->destroy(lintel);
    engine->destroy(floating);
    // Lets the destroyed blocks really go before the next round spawns its own in the same places.
    frames(1);
  }
}

// The trigger covers x from 18 to 22, and both bodies head for it at 8 units a second, the ball
// from x = 15 and the brick from x = 16. They are held through eng::Ref because a plain pointer
// could not be tested once its object is gone; the reference turns false.
TEST_F(BlockBehaviourTest, TheKillVolumeRemovesBallsAndBlocks) {
  eng::Object* kill = engine->createObject("KillVolume");
  kill->transform().setPosition({20, 0, 0});
  auto* box = kill->addComponent<eng::BoxCollider>();
  box->size = {4, 4, 4};
  box->isTrigger = true;
  kill->addComponent<crumble::DestroyTrigger>();
  eng::Ref<eng::Object> ball(shoot({15, 1, 0}, {8, 0, 0}));
  eng::Object* brick = spawn("Brick_Red", {16, 0.3f, 0});
  brick->getComponent<eng::Rigidbody>()->setVelocity({8, 0, 0});
  eng::Ref<eng::Object> brickRef(brick);
  frames(60);
  EXPECT_FALSE(ball);
  EXPECT_FALSE(brickRef);
}

TEST_F(LevelTest, ShippedTowersDecodeAndBuildAndEveryLevelNamesOne) {
  const auto towers = engine->resources().contentFolder() / "towers";
  eng::Object* holder = engine->createObject("Templates");
  auto* builder = holder->addComponent<crumble::TowerBuilder>();
  for (eng::Object* t : crumble::CreateBlockTemplates(*engine, *holder))
    builder->mTemplates.emplace_back(t);
  // One capture covers all the towers, so a single missing template, malformed line or overlap in
  // any shipped file fails the zero-error check below. That check comes before the level table is
  // read.
  eng::LogCapture log;
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(towers)) {
    if (entry.path().extension() != ".tower") continue;
    ++files;
    eng::Object* root = engine->createObject(entry.path().stem().string());
    const auto text = eng::readFile(entry.path());
    ASSERT_TRUE(text.has_value());
    // The smallest shipped tower, the glass box of one cell, has four panes.
    EXPECT_GE(builder->BuildTower({entry.path().filename().string(), *text}, root->transform()), 4)
        << entry.path();
    // Each tower is cleared away before the next is built, so the blocks of dozens of towers do
    // not pile up in one scene.
    engine->destroyImmediate(root);
  }
  EXPECT_GE(files, 45);
  EXPECT_EQ(log.count(eng::LogLevel::Error), 0);

  auto* config = engine->createObject("Battle")->addComponent<LevelConfig>();
  config->mLevelConfig = {"levels.txt",
                          engine->resources().loadText("levels/levels.txt").value_or("")};
  config->ReadConfig();
  EXPECT_GE(config->mLevels.size(), 26u);
  for (const auto& row : config->mLevels) {
    EXPECT_TRUE(std::filesystem::exists(towers / (row->mTowerName + ".tower"))) << row->mTowerName;
    // Only the first six characters of each colour are compared, so two colours that differ just
    // in what follows still count as the same. The ground would then not stand out from the
    // background.
    EXPECT_NE(row->mBackgroundColor.substr(0, 6), row->mGroundColor.substr(0, 6));
  }
}

// The shipped table plays as a hundred different levels: few towers come
// back and none soon, no family of towers three times in a row, the last
// ten levels towers of their own, a colour pair for each row, and every new
// thing (frozen blocks, glass, a wall in front, stilts, a bridge) met first
// in the smallest tower that has it and not on a harder tenth level.
TEST_F(LevelTest, TheShippedTableIsAHundredDistinctLevels) {
  const auto content = engine->resources().contentFolder();
  struct Kind {
    std::string family;
    std::set<std::string> brings;
  };
  // What towers.txt says about each tower, by name: field 0 is the name, field 2 the family, and
  // fields from 3 on are the things it brings. Later code reads this map with operator[], which
  // would add an empty entry for an unknown name, so each row's tower is first asserted to be
  // present.
  std::map<std::string, Kind> kinds;
  const auto towersText = eng::readFile(content / "towers" / "towers.txt");
  ASSERT_TRUE(towersText.has_value());
  for (const std::string& raw : crumble::StringManager::getAllLine(*towersText)) {
    const std::string line = crumble::Trim(raw);
    if (line.empty() || line[0] == '#') continue;
    const auto fields = crumble::SplitFields(line, ',');
    Kind& kind = kinds[crumble::Trim(fields[0])];
    // A tower with no family named (one a designer exported) is a family of its own.
    kind.family = fields.size() > 2 ? crumble::Trim(fields[2]) : crumble::Trim(fields[0]);
    for (size_t i = 3; i < fields.size(); ++i) kind.brings.insert(crumble::Trim(fields[i]));
  }

  auto* config = engine->createObject("Battle")->addComponent<LevelConfig>();
  config->mLevelConfig = {"levels.txt",
                          engine->resources().loadText("levels/levels.txt").value_or("")};
  config->ReadConfig();
  const auto& rows = config->mLevels;
  ASSERT_GE(rows.size(), 100u);  // a designer's new rows come after the hundred

  std::map<std::string, std::vector<size_t>> seen;  // tower -> the rows it stands on
  std::set<std::string> colours;
  for (size_t i = 0; i < rows.size(); ++i) {
    const std::string& name = rows[i]->mTowerName;
    ASSERT_TRUE(kinds.count(name)) << name << " has no line in towers.txt";
    // Rows count from 0 and levels from 1. A tower on level 11 (row 10) may return on level 36
    // (row 35) at the earliest. The distance is measured from its latest appearance, so this has
    // to run before the current row is added.
    if (!seen[name].empty()) {
      EXPECT_GE(i - seen[name].back(), 25u) << name << " comes back at level " << i + 1;
    }
    seen[name].push_back(i);
    EXPECT_TRUE(colours.insert(rows[i]->mBackgroundColor + rows[i]->mGroundColor).second)
        << "level " << i + 1 << " repeats a colour pair";
    if (i >= 2) {
      const std::string& family = kinds[name].family;
      EXPECT_FALSE(kinds[rows[i - 1]->mTowerName].family == family &&
                   kinds[rows[i - 2]->mTowerName].family == family)
          << "levels " << i - 1 << " to " << i + 1 << " are all " << family;
    }
    // With 100 rows this covers rows 90 to 99. The current row is already in the list, so a size
    // of 1 means the tower has not stood on any earlier level. Rows added at the end of the table
    // move this window along with them.
    if (i + 10 >= rows.size()) {
      EXPECT_EQ(seen[name].size(), 1u) << "level " << i + 1 << " is not a new tower";
    }
  }
  EXPECT_GE(seen.size(), 85u) << "distinct towers";

  // What each tower of the table holds: its block count, and whether its
  // blocks say what its line in towers.txt says (frozen, glass).
  std::map<std::string, size_t> blocks;
  for (const auto& [name, at] : seen) {
    const auto packed = eng::readFile(content / "towers" / (name + ".tower"));
    ASSERT_TRUE(packed.has_value()) << name;
    const auto tower =
        crumble::ParseTowerText(crumble::ConfigManager::DecompressString(*packed), name);
    blocks[name] = tower.size();
    bool frozen = false, glass = false;
    for (const auto& block : tower) {
      // Matches names that begin with Ice, so IcePlank counts as frozen too. Both directions are
      // checked below: a tower with frozen blocks must say so in towers.txt, and one that says so
      // must have them. The other things, such as stilts, are taken from towers.txt alone.
      frozen |= block.templateName.rfind("Ice", 0) == 0;
      glass |= block.templateName == "Glass";
    }
    EXPECT_EQ(frozen, kinds[name].brings.count("frozen") == 1) << name;
    EXPECT_EQ(glass, kinds[name].brings.count("glass") == 1) << name;
  }
  // For each thing, finds the first row that brings it and the smallest block count among all rows
  // that bring it. Block counts are compared and not names, so if two towers tie for smallest,
  // either may come first.
  for (const char* thing : {"frozen", "glass", "front-wall", "stilts", "bridge"}) {
    size_t first = rows.size(), smallest = SIZE_MAX;
    for (size_t i = 0; i < rows.size(); ++i) {
      const std::string& name = rows[i]->mTowerName;
      if (!kinds[name].brings.count(thing)) continue;
      first = std::min(first, i);
      smallest = std::min(smallest, blocks[name]);
    }
    ASSERT_LT(first, rows.size()) << "no level has " << thing;
    EXPECT_NE((first + 1) % 10, 0u) << thing << " comes first on a tenth level";
    EXPECT_EQ(blocks[rows[first]->mTowerName], smallest)
        << thing << " comes first in " << rows[first]->mTowerName << ", not its smallest tower";
  }
}

}  // namespace

namespace {

TEST(TuningTest, BadValuesAndUnknownKeysAreLoggedWithTheirLineAndTheDefaultsStay) {
  const std::string huge(50u << 20, 'x');  // a 50 MB value
  const std::string text =
      "Ball.mass = 3\nBall.masss = 4\nBall.radius = " + huge + "\nPlayerController.mRate = 500\n";
  eng::LogCapture log;
  const crumble::Tuning tuning(text, "tuning-test.txt");
  crumble::Tuning again(text, "tuning-test.txt");  // the file is read once per scene built
  // The rate starts at 45, which is neither the 500 in the file nor the shipped 17, so ending at
  // 17 shows that a rejected value is replaced from the shipped defaults and not just ignored.
  float mass = 1, radius = 0.45f, rate = 45;
  tuning.Apply("Ball.mass", mass, 0.1f, 100.0f);
  tuning.Apply("Ball.radius", radius, 0.05f, 2.0f);
  tuning.Apply("PlayerController.mRate", rate, 0.0f, 100.0f);
  EXPECT_EQ(mass, 3.0f);
  EXPECT_EQ(radius, 0.45f) << "the default stays";
  EXPECT_EQ(rate, 17.0f) << "an out-of-range value gives the shipped value";
  int unknown = 0;
  for (const auto& line : log.lines()) {
    unknown += line.text.find("line 2: unknown key \"Ball.masss\"") != std::string::npos;
    EXPECT_LT(line.text.size(), 1000u) << "a log line never echoes a whole value";
  }
  EXPECT_EQ(unknown, 1) << "said once a run, with the file and line";
  EXPECT_TRUE(log.contains(eng::LogLevel::Error, "tuning-test.txt line 3: Ball.radius"));
  EXPECT_TRUE(log.contains(eng::LogLevel::Error, "tuning-test.txt line 4"));
}

// Needs an engine of its own, because the content folder has to be a temporary one with bad files
// in it. /dev/zero never ends, so reading it to the end would hang; it must be turned down for
// what it is, before any reading. The second file is 9 x 2^20 bytes and is turned down for its
// size.
TEST(TuningTest, ContentThatIsNoRegularFileOrTooLargeReadsAsNothing) {
  const auto dir = testing_support::makeTempFolder("content");
  std::filesystem::create_symlink("/dev/zero", dir / "tuning.txt");
  ASSERT_TRUE(eng::writeFileAtomically(dir / "levels.txt", std::string(9u << 20, '1')).empty());
  eng::Engine engine(eng::EngineConfig{dir / "data", dir});
  eng::LogCapture log;
  EXPECT_FALSE(engine.resources().loadText("tuning.txt")) << "/dev/zero is not content";
  EXPECT_FALSE(engine.resources().loadText("levels.txt")) << "nor is 9 MB";
  EXPECT_TRUE(log.contains(eng::LogLevel::Error, "not a regular file"));
  EXPECT_TRUE(log.contains(eng::LogLevel::Error, "larger than"));
  const crumble::Tuning tuning = crumble::Tuning::Load(engine);  // an empty file: defaults
  std::filesystem::remove_all(dir);
}

}  // namespace

// The block-by-block shapes: every block rests on the ground or squarely on
// blocks under it (its centre over their footprints), and no two blocks
// overlap; sizes out of range are refused with a reason.
class TowerShapeTest : public testing_support::EngineTest {
 protected:
  struct Box {
    eng::Vec3 centre, half;  // half sizes in the block's own axes
    float yaw;               // degrees about y
  };
  // Collider size and collider centre by template name, unscaled. Templates without a box collider
  // are left out, so a shape that uses one fails in boxOf.
  std::map<std::string, eng::Vec3> sizes, lifts;
  void SetUp() override {
    EngineTest::SetUp();
    eng::Object* holder = engine->createObject("Templates");
    for (eng::Object* t : crumble::CreateBlockTemplates(*engine, *holder))
      if (auto* box = t->getComponent<eng::BoxCollider>()) {
        sizes[t->name] = box->size;
        lifts[t->name] = box->center;
      }
  }
  // The nine values are in the order of a tower file's columns: position in 0 to 2, rotation in 3
  // to 5, scale in 6 to 8. Only the yaw is used, so this holds for upright blocks. The collider's
  // centre is added without being turned, which is exact as long as that offset points straight up
  // or down.
  Box boxOf(const crumble::TowerBlock& b) {
    const float* v = b.values;
    EXPECT_TRUE(sizes.count(b.templateName)) << b.templateName;
    const eng::Vec3 scale(v[6], v[7], v[8]);
    const eng::Vec3 s = sizes[b.templateName] * scale;
    return {eng::Vec3(v[0], v[1], v[2]) + lifts[b.templateName] * scale, s * 0.5f, v[4]};
  }
  // The footprint's corners on the ground plane (x, z).
  static std::array<eng::Vec2, 4> corners(const Box& b) {
    // At yaw 90 the block's x axis becomes (0, -1) and its z axis (1, 0) in (x, z). A footprint of
    // 1 x 0.5 around the origin then reaches 0.25 along x and 0.5 along z.
    const float r = glm::radians(b.yaw), c = std::cos(r), s = std::sin(r);
    const eng::Vec2 ax(c, -s), az(s, c);  // the block's x and z axes turned by the yaw
    std::array<eng::Vec2, 4> out;
    int k = 0;
    for (int i = -1; i <= 1; i += 2)
      for (int j = -1; j <= 1; j += 2)
        out[static_cast<size_t>(k++)] =
            eng::Vec2(b.centre.x, b.centre.z) + ax * (b.half.x * i) + az * (b.half.z * j);
    return out;
  }
  // Whether two footprints overlap by more than `slack` (separating axes).
  static bool overlap(const Box& a, const Box& b, float slack) {
    // Both footprints are projected on the two side directions of each box. If the projections
    // share no more than the slack on any one of these axes, the boxes are apart. Unit-long bricks
    // at x = 0 and x = 1 project to -0.5..0.5 and 0.5..1.5, so touching is no overlap. At x = 0.9
    // they share 0.1, which is more than a slack of 0.05.
    const auto ca = corners(a), cb = corners(b);
    for (const Box* box : {&a, &b}) {
      const float r = glm::radians(box->yaw);
      for (const eng::Vec2 axis :
           {eng::Vec2(std::cos(r), -std::sin(r)), eng::Vec2(std::sin(r), std::cos(r))}) {
        float loA = 1e9f, hiA = -1e9f, loB = 1e9f, hiB = -1e9f;
        for (const auto& p : ca)
          loA = std::min(loA, glm::dot(p, axis)), hiA = std::max(hiA, glm::dot(p, axis));
        for (const auto& p : cb)
          loB = std::min(loB, glm::dot(p, axis)), hiB = std::max(hiB, glm::dot(p, axis));
        if (hiA <= loB + slack || hiB <= loA + slack) return false;
      }
    }
    return true;
  }
};

TEST_F(TowerShapeTest, EveryBlockRestsOnTheGroundOrOnBlocksAndNoneOverlap) {
  constexpr float kRests = 3e-3f;  // a bottom this near a top rests on it
  const crumble::ShapeSpec specs[] = {
      {"pyramid", 6, 2, 0, 0, "Brick_Red", ""},
      {"stairs", 4, 0, 5, 0, "Brick_Green", ""},
      {"arches", 3, 3, 2, 0, "Brick_Blue", "Plank_Yellow"},
      {"bridge", 2, 4, 6, 0, "Brick_Orange", "Plank_Purple"},
      {"stilts", 2, 4, 2, 0, "Brick_Red", "Plank_Blue"},
      {"ring", 0, 0, 6, 2.5f, "Brick_Purple", ""},
      {"walled", 4, 0, 8, 0, "Brick_Green", "Ice"},
      {"wall", 6, 2, 7, 0, "Brick_Yellow", ""},
      {"column", 0, 0, 9, 0, "Brick_Red", ""},
  };
  std::vector<std::string> kinds;
  for (const auto& spec : specs) {
    kinds.push_back(spec.kind);
    std::string why;
    const auto blocks = crumble::MakeTowerShape(spec, why);
    ASSERT_FALSE(blocks.empty()) << spec.kind << ": " << why;
    std::vector<Box> boxes;
    for (const auto& b : blocks) boxes.push_back(boxOf(b));
    for (size_t i = 0; i < boxes.size(); ++i) {
      const Box& a = boxes[i];
      const float bottom = a.centre.y - a.half.y;
      EXPECT_GE(bottom, -1e-4f) << spec.kind << " block " << i;
      // What it stands on: blocks whose tops meet its bottom under its footprint.
      eng::Vec2 lo(1e9f), hi(-1e9f);
      // The corners of all supports are gathered into one rectangle, so a plank across two posts
      // passes although its centre is over the gap. With no support at all, lo stays above hi and
      // the centre test below cannot succeed. In these 2D vectors y holds the world's z.
      for (size_t j = 0; j < boxes.size(); ++j) {
        const Box& b = boxes[j];
        if (j == i) continue;
        // (A frozen block's collider stops a millimetre above what it rests on.)
        if (std::fabs(b.centre.y + b.half.y - bottom) < kRests && overlap(a, b, 0.05f))
          for (const auto& p : corners(b)) lo = glm::min(lo, p), hi = glm::max(hi, p);
        const bool sameHeight = std::fabs(a.centre.y - b.centre.y) < a.half.y + b.half.y - 1e-3f;
        EXPECT_FALSE(sameHeight && overlap(a, b, 1e-3f))
            << spec.kind << ": blocks " << i << " and " << j << " overlap";
      }
      if (bottom > kRests) {
        EXPECT_TRUE(a.centre.x >= lo.x && a.centre.x <= hi.x && a.centre.z >= lo.y &&
                    a.centre.z <= hi.y)
            << spec.kind << " block " << i << " at height " << bottom
            << " does not stand over what is under it";
      }
    }
  }
  // The kinds tried above must match the list of known shapes exactly, so a new shape has to get a
  // spec here before this test passes again.
  std::vector<std::string> all = crumble::TowerShapeKinds();
  std::sort(all.begin(), all.end());
  std::sort(kinds.begin(), kinds.end());
  EXPECT_EQ(kinds, all) << "every shape is checked";

  // The first three each have one size out of range, and the reason must name the option and its
  // limits. The fourth is no known kind. The wall is refused for its total number of blocks, not
  // for one size.
  const struct {
    crumble::ShapeSpec spec;
    const char* says;
  } refused[] = {
      {{"pyramid", 0, 1, 0, 0, "Brick_Red", ""}, "--length 1 to 30"},
      {{"ring", 0, 0, 4, 0.5f, "Brick_Red", ""}, "--radius 1 to 5"},
      {{"stairs", 2, 0, 0, 0, "Brick_Red", ""}, "--height 1 to 16"},
      {{"towers", 2, 2, 2, 0, "Brick_Red", ""}, "unknown shape"},
      {{"wall", 30, 6, 30, 0, "Brick_Red", ""}, "at most 1440"},
  };
  for (const auto& r : refused) {
    std::string why;
    EXPECT_TRUE(crumble::MakeTowerShape(r.spec, why).empty()) << r.spec.kind;
    EXPECT_NE(why.find(r.says), std::string::npos) << why;
  }
}

// The built-in defaults are the shipped values, and tuning.txt repeats
// them: a bad line falls back to the designed game, not to some other one.
// The level count is not among them: it follows the level table.
TEST(TuningTest, TheBuiltInDefaultsAreTheShippedValuesAndTheLevelCountFollowsTheTable) {
  const auto text = eng::readFile(eng::defaultContentFolder() / "tuning.txt");
  ASSERT_TRUE(text.has_value());
  std::map<std::string, std::string> file;
  crumble::ForEachKeyValue(
      *text, "tuning.txt",
      [&](const std::string& k, const std::string& v, int) { file[k] = crumble::Trim(v); });
  EXPECT_EQ(file.count("BattleController.mLevelCount"), 0u)
      << "the shipped level count follows the level table";
  // Two values that both read as numbers are compared as numbers, so 17 and 17.0 agree; otherwise
  // the text must match exactly. The loop after this one checks the opposite direction, so neither
  // the file nor the built-in table can have a key the other lacks.
  for (const auto& [key, value] : crumble::ShippedTuning()) {
    ASSERT_TRUE(file.count(key)) << key << " is tuned in the game but not in tuning.txt";
    const auto a = eng::parseFloat(file[key]), b = eng::parseFloat(value);
    if (a && b)
      EXPECT_FLOAT_EQ(*a, *b) << key;
    else
      EXPECT_EQ(file[key], value) << key;
  }
  for (const auto& [key, value] : file)
    EXPECT_TRUE(crumble::ShippedTuning().count(key)) << key << " has no built-in default";
  // A bad line keeps the shipped value.
  const crumble::Tuning bad("PlayerController.mRate = fast\nPlayerController.mTime = -3\n", "bad");
  // Both starting values are inside the allowed ranges, yet they must not survive: "fast" is no
  // number and -3 is below 1, so each is replaced by the shipped value, 17 and 1, with one error
  // each.
  float rate = 0.5f, time = 2.0f;  // the components' own defaults
  eng::LogCapture log;
  bad.Apply("PlayerController.mRate", rate, 0.0f, 100.0f);
  bad.Apply("PlayerController.mTime", time, 1.0f, 10.0f);
  EXPECT_EQ(rate, 17.0f);
  EXPECT_EQ(time, 1.0f);
  EXPECT_EQ(log.count(eng::LogLevel::Error), 2);
}
