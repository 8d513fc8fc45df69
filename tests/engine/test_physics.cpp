/*
 * Checks the physics layer by building small scenes of boxes and balls, stepping them with
 * frames(count, seconds) and comparing positions, velocities, sleep state and contact events with
 * values worked out by hand. PhysicsTest supplies the scene builders and reaches the world through
 * the fixture's engine; EnterCounter is attached to objects whose trigger and collision events
 * matter. Gravity acts unless a test sets it to zero, which it does before stepping so that motion
 * comes from the pushes alone. Tolerances leave room for solver error, while exact comparisons
 * mark values that must not move at all.
 */
#include <cmath>
#include "engine/physics/collider.h"
#include "engine/physics/physics_world.h"
#include "engine/physics/rigidbody.h"
#include "tests/support/brick_tower.h"
#include "tests/support/engine_fixture.h"

namespace {

class PhysicsTest : public testing_support::EngineTest {
 protected:
  eng::PhysicsWorld& world() { return eng::PhysicsWorld::of(*engine); }

  // The box is 1 high and centred at y = -0.5, so its top face lies at y = 0 and a unit box rests
  // on it with its centre at y = 0.5. It has no Rigidbody, so it stays put and is not counted as a
  // body.
  eng::Object* ground() {
    eng::Object* g = engine->createObject("Ground");
    g->transform().setPosition({0, -0.5f, 0});
    g->addComponent<eng::BoxCollider>()->size = {40, 1, 40};
    return g;
  }
  // size is the full edge length, not the half extent: a default box at x = 2 spans 1.5 to 2.5.
  // The distances expected in the tests below rest on this.
  eng::Object* box(const std::string& name, eng::Vec3 at, eng::Vec3 size = eng::Vec3(1),
                   float mass = 1.0f, eng::Object* parent = nullptr) {
    eng::Object* o = engine->createObject(name, parent);
    o->transform().setPosition(at);
    o->addComponent<eng::BoxCollider>()->size = size;
    o->addComponent<eng::Rigidbody>()->setMass(mass);
    return o;
  }
  // The object is named "Ball", which is the name the trigger test looks for; the tag is a
  // separate value. At mass 5 it outweighs the default box five to one.
  eng::Object* ball(eng::Vec3 at, float radius = 0.3f) {
    eng::Object* o = engine->createObject("Ball");
    o->tag = "Bullet";
    o->transform().setPosition(at);
    o->addComponent<eng::SphereCollider>()->radius = radius;
    o->addComponent<eng::Rigidbody>()->setMass(5.0f);
    return o;
  }
  /// The shared 3 x 3 brick tower, `levels` high, under one root.
  std::vector<eng::Object*> tower(int levels, eng::Object* root) {
    testbeds::BrickTower spec;
    spec.levels = levels;
    return testbeds::buildBrickTower(*engine, spec, root);
  }
};

TEST_F(PhysicsTest, AStackedTowerStandsStillForThirtySecondsAndABallKnocksItDown) {
  ground();
  // The iteration defaults are set before the tower is built, so its bodies are created under
  // them.
  world().setDefaultSolverIterations(30);
  world().setDefaultSolverVelocityIterations(8);
  eng::Object* root = engine->createObject("Tower");
  const auto blocks = tower(10, root);
  std::vector<eng::Vec3> start;
  for (auto* b : blocks) start.push_back(b->transform().position());
  // 50 steps of 0.02 s make the first second, in which contacts may still settle. The positions
  // taken after it are the baseline for crept, while sank and slid are measured from the positions
  // as built.
  frames(50, 0.02);
  std::vector<eng::Vec3> settled;
  for (auto* b : blocks) settled.push_back(b->transform().position());
  frames(100, 0.02);
  // The solver gets fewer iterations after 3 s, so the remaining 27 s also show that the tower
  // stays still under the smaller setting.
  world().setDefaultSolverIterations(20);
  frames(1350, 0.02);  // 30 s in all
  // Each figure is the worst over the blocks, so one bad block fails the test. Sinking counts
  // downward motion only, sliding is the horizontal distance, and creeping is the full distance
  // since the first second.
  float sank = 0.0f, slid = 0.0f, crept = 0.0f;
  for (size_t i = 0; i < blocks.size(); ++i) {
    const eng::Vec3 p = blocks[i]->transform().position();
    sank = std::max(sank, start[i].y - p.y);
    slid = std::max(slid, glm::length(eng::Vec2(p.x - start[i].x, p.z - start[i].z)));
    crept = std::max(crept, glm::length(p - settled[i]));
  }
  EXPECT_LT(sank, 0.05f) << "contacts settle by a few millimetres a level at most";
  EXPECT_LT(slid, 0.01f) << "no sideways creep";
  EXPECT_LT(crept, 0.005f) << "still after the first second";
  EXPECT_EQ(world().awakeBodyCount(), 0) << "a settled tower sleeps";

  eng::Object* b = ball({0, 3.0f, -8});
  // The ball starts 8 m in front of the tower's axis at 25 m/s along +z, so it arrives after
  // roughly a third of a second; the 3 s that follow leave time for blocks to fall.
  b->getComponent<eng::Rigidbody>()->setVelocity({0, 0, 25});
  frames(150, 0.02);
  int moved = 0;
  for (size_t i = 0; i < blocks.size(); ++i)
    moved += glm::length(blocks[i]->transform().position() - start[i]) > 0.5f;
  EXPECT_GE(moved, 10) << "the ball woke the tower and knocked blocks down";
}

TEST_F(PhysicsTest, ExplosionPushesInsideTheRadiusOnlyAndFallsOff) {
  world().settings().gravity = {0, 0, 0};
  eng::Object* near = box("Near", {2, 0, 0});
  eng::Object* mid = box("Mid", {4, 0, 0});
  eng::Object* far = box("Far", {9, 0, 0});
  frames(1);
  // The push is measured to the nearest point of the collider, not to its centre. Near's face at
  // 1.5 gives 10 * (1 - 1.5 / 6) = 7.5, Mid's face at 3.5 gives about 4.2, and Far's face at 8.5
  // is beyond the radius of 6. With a mass of 1 kg the impulse equals the change in speed.
  for (auto* o : {near, mid, far})
    o->getComponent<eng::Rigidbody>()->addExplosionForce(10.0f, {0, 0, 0}, 6.0f, 0.0f,
                                                         eng::ForceMode::Impulse);
  frames(1);
  const float vNear = near->getComponent<eng::Rigidbody>()->velocity().x;
  const float vMid = mid->getComponent<eng::Rigidbody>()->velocity().x;
  EXPECT_GT(vNear, 0.0f);
  EXPECT_GT(vNear, vMid) << "linear fall-off with distance";
  EXPECT_NEAR(vNear, 10.0f * (1.0f - 1.5f / 6.0f), 0.3f)
      << "measured to the closest point, face at x = 1.5";
  // An exact comparison is right here: with no gravity and no push, nothing may alter the velocity
  // even slightly.
  EXPECT_EQ(far->getComponent<eng::Rigidbody>()->velocity(), eng::Vec3(0.0f))
      << "outside the radius";

  eng::Object* lifted = box("Lifted", {0, 0, 3});
  frames(1);
  // Radius 0 means no limit and no fall-off, so the full 10 m/s arrives. The upward modifier of 2
  // only tilts the direction: the box is level with the blast, so any y speed comes from the
  // modifier, while the length stays 10.
  lifted->getComponent<eng::Rigidbody>()->addExplosionForce(10.0f, {0, 0, 0}, 0.0f, 2.0f,
                                                            eng::ForceMode::VelocityChange);
  frames(1);
  const eng::Vec3 v = lifted->getComponent<eng::Rigidbody>()->velocity();
  EXPECT_GT(v.y, 0.0f) << "the upward modifier lifts";
  EXPECT_NEAR(glm::length(v), 10.0f, 0.3f) << "radius 0: no fall-off";
}

TEST_F(PhysicsTest, ForceModesOnTwoMasses) {
  world().settings().gravity = {0, 0, 0};
  // Impulse divides by mass (10 / 4 = 2.5), VelocityChange ignores it, Force is spread over the
  // step and divided by mass (10 * 0.02 / 4 = 0.05), and Acceleration is spread over the step only
  // (10 * 0.02 = 0.2).
  const struct {
    eng::ForceMode mode;
    float lightV, heavyV;  // after one 0.02 s step of a push of 10 on 1 kg and 4 kg
  } cases[] = {
      {eng::ForceMode::Impulse, 10.0f, 2.5f},
      {eng::ForceMode::VelocityChange, 10.0f, 10.0f},
      {eng::ForceMode::Force, 0.2f, 0.05f},
      {eng::ForceMode::Acceleration, 0.2f, 0.2f},
  };
  for (const auto& c : cases) {
    eng::Object* light = box("Light", {0, 0, 0}, eng::Vec3(1), 1.0f);
    // Placed 5 m away so that the light box, which moves at most 0.2 m in the measured step,
    // cannot touch it and spoil the speeds.
    eng::Object* heavy = box("Heavy", {5, 0, 0}, eng::Vec3(1), 4.0f);
    frames(1);
    light->getComponent<eng::Rigidbody>()->addForce({10, 0, 0}, c.mode);
    heavy->getComponent<eng::Rigidbody>()->addForce({10, 0, 0}, c.mode);
    frames(1);
    EXPECT_NEAR(light->getComponent<eng::Rigidbody>()->velocity().x, c.lightV, 1e-3f)
        << int(c.mode);
    EXPECT_NEAR(heavy->getComponent<eng::Rigidbody>()->velocity().x, c.heavyV, 1e-3f)
        << int(c.mode);
    // The next round puts its boxes in the same two places, so these must be gone before it
    // starts.
    engine->destroyImmediate(light);
    engine->destroyImmediate(heavy);
  }
}

// Records the events its object receives so that a test can read them afterwards. Triggers add the
// other object's name, and repeated entries stay visible as duplicates; collisions are counted,
// with the relative speed of the latest one kept.
class EnterCounter : public eng::Behaviour<EnterCounter> {
 public:
  std::vector<std::string> mEntered;
  int mCollisions = 0;
  float mLastSpeed = 0.0f;
  bool mDestroySelfOnHit = false;
  void onTriggerEnter(eng::Collider& other) override { mEntered.push_back(other.object().name); }
  void onCollisionEnter(const eng::Collision& c) override {
    ++mCollisions;
    mLastSpeed = glm::length(c.relativeVelocity);
    // Must stay the last statement: the counter is a component of the object it destroys here, so
    // no member may be used afterwards.
    if (mDestroySelfOnHit) engine().destroyImmediate(&object());
  }
};

TEST_F(PhysicsTest, ATriggerVolumeReportsEveryBodyThatEntersOnce) {
  eng::Object* kill = engine->createObject("Kill");
  kill->transform().setPosition({0, -10, 0});
  auto* volume = kill->addComponent<eng::BoxCollider>();
  volume->size = {50, 4, 50};
  // The volume spans y = -12 to -8, with nothing below or above it to stop the bodies. They start
  // at different heights and so enter at different times.
  volume->isTrigger = true;
  auto* counter = kill->addComponent<EnterCounter>();
  box("A", {0, 0, 0});
  box("B", {3, 2, 0});
  ball({-3, 4, 0});
  frames(150, 0.02);
  std::vector<std::string> got = counter->mEntered;
  // Sorted because the order of arrival is not under test. A second entry by the same body would
  // show up as a repeated name.
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, (std::vector<std::string>{"A", "B", "Ball"}))
      << "each once, though they fall through";
  EXPECT_EQ(counter->mCollisions, 0) << "a trigger pushes nothing";
}

TEST_F(PhysicsTest, RayCastsFindTheNearestHitRespectLayersAndListAllHits) {
  world().settings().gravity = {0, 0, 0};
  eng::Object* a = box("A", {0, 0, 5});
  eng::Object* b = box("B", {0, 0, 10});
  eng::Object* hidden = box("Hidden", {0, 0, 2});
  hidden->setLayer(2);
  eng::RaycastHit hit;
  // No frame has run since the boxes were made, so the world has to know their places and layers
  // without a step. The hit distance is to the near face: A is centred at z = 5 and half a metre
  // deep on that side, hence 4.5.
  ASSERT_TRUE(world().raycast({0, 0, 0}, {0, 0, 1}, hit));
  EXPECT_EQ(&hit.collider->object(), a) << "layer 2 is left out by default";
  EXPECT_NEAR(hit.distance, 4.5f, 1e-3f);
  EXPECT_NEAR(hit.normal.z, -1.0f, 1e-3f);
  EXPECT_EQ(hit.rigidbody, a->getComponent<eng::Rigidbody>());
  // With layer 2 included, Hidden at z = 2 is the nearest of the three.
  ASSERT_TRUE(world().raycast({0, 0, 0}, {0, 0, 1}, hit, 100.0f, eng::kAllLayers));
  EXPECT_EQ(&hit.collider->object(), hidden);
  // The default mask skips Hidden, and A's face at 4.5 is past the limit of 4, so nothing is left
  // to hit.
  EXPECT_FALSE(world().raycast({0, 0, 0}, {0, 0, 1}, hit, 4.0f)) << "beyond the maximum distance";
  // The mask holds layer 7 alone, and none of the boxes was put there.
  EXPECT_FALSE(world().raycast({0, 0, 0}, {0, 0, 1}, hit, 100.0f, 1u << 7));

  auto all = world().raycastAll({0, 0, 0}, {0, 0, 1}, 100.0f, eng::kAllLayers);
  std::vector<std::string> names;
  for (auto& h : all) names.push_back(h.collider->object().name);
  // The names are sorted so that the check does not depend on the order in which raycastAll lists
  // its hits.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"A", "B", "Hidden"}));

  // The sphere reaches from z = 4 to 6. Hidden ends at 2.5 and B begins at 9.5, so only A
  // overlaps.
  auto around = world().overlapSphere({0, 0, 5}, 1.0f);
  ASSERT_EQ(around.size(), 1u);
  EXPECT_EQ(&around[0]->object(), a);
  (void)b;
}

// A ray of no set length that passes beside a box does not hit it, and one
// that hits it hits its face: Bullet's own cast reported rays that passed
// 30 cm from a brick as hitting it hundreds of metres away, and a shot aimed
// past a tower's edge flew there. The bricks are turned so that the rays cross their bounding
// boxes; a far wall makes the world as large as a level's.
TEST_F(PhysicsTest, AnEndlessRayHitsABoxOnlyOnItsSurface) {
  world().settings().gravity = {0, 0, 0};
  eng::Object* far = engine->createObject("Far");
  far->transform().setPosition({0, -14, 160});
  // The wall spans y = -17 to -11, but the rays have dropped to about y = -24 or lower by the time
  // they reach z = 160. They pass beneath it, so a reported hit can only be meant for the brick.
  far->addComponent<eng::BoxCollider>()->size = {300, 6, 1};
  const eng::Vec3 eye{0.0f, 5.2f, -6.8f};
  int hits = 0, misses = 0;
  std::string wrong;
  for (float turn : {30.0f, 45.0f, 60.0f}) {
    eng::Object* brick = box("Brick", {0, 1.25f, 14}, {1.0f, 0.5f, 0.5f});
    brick->transform().setLocalEulerAngles({0, turn, 0});
    frames(1);
    const eng::Transform& t = brick->transform();
    // The grid spans 0.72 m to each side and 0.30 m up and down around the brick's centre. The
    // turned brick reaches at most about 0.56 m sideways and 0.25 m vertically, so the grid gives
    // both clear hits and near misses.
    for (int i = -60; i <= 60; ++i)
      for (int j = -6; j <= 6; ++j) {
        const eng::Vec3 through = t.position() + eng::Vec3(0.012f * i, 0.05f * j, 0);
        eng::RaycastHit hit;
        // The direction is passed unnormalised, about 21 m long, and no maximum distance is given:
        // this is the endless ray of the test's name.
        if (!world().raycast(eye, through - eye, hit)) {
          ++misses;
          continue;
        }
        ++hits;
        // In the brick's own space the turn drops out and the half extents are 0.5, 0.25 and 0.25.
        // What remains after subtracting them and clamping at zero is the distance from the hit to
        // the box. For example, a local x of 0.8 leaves 0.3 m.
        const eng::Vec3 local = glm::abs(t.inverseTransformPoint(hit.point));
        const eng::Vec3 off = glm::max(local - eng::Vec3(0.5f, 0.25f, 0.25f), eng::Vec3(0));
        if (glm::length(off) > 1e-3f && wrong.empty())
          wrong = "turned " + std::to_string(turn) + ": a hit " + std::to_string(glm::length(off)) +
                  " m off the brick";
      }
    // The frame after the destroy lets it take effect before the next brick is put in the same
    // place.
    engine->destroy(brick);
    frames(1);
  }
  // Without a fair number of both outcomes the loop would prove nothing, since wrong also stays
  // empty when no ray hits.
  EXPECT_GT(hits, 100);
  EXPECT_GT(misses, 100);
  EXPECT_EQ(wrong, "");
}

TEST_F(PhysicsTest, AChildColliderBelongsToItsParentsBody) {
  world().settings().gravity = {0, 0, 0};
  eng::Object* parent = engine->createObject("Block");
  parent->addComponent<eng::Rigidbody>();
  eng::Object* child = engine->createObject("Shape", parent);
  child->transform().setLocalPosition({0, 0, 1});
  auto* col = child->addComponent<eng::BoxCollider>();
  // The child has no Rigidbody of its own, so its collider joins the nearest one above it. The hit
  // below therefore names the child's collider but the parent's body.
  EXPECT_EQ(col->attachedRigidbody(), parent->getComponent<eng::Rigidbody>());
  eng::RaycastHit hit;
  ASSERT_TRUE(world().raycast({0, 5, 1}, {0, -1, 0}, hit));
  EXPECT_EQ(hit.collider, col);
  EXPECT_EQ(hit.rigidbody, parent->getComponent<eng::Rigidbody>());
  parent->getComponent<eng::Rigidbody>()->setVelocity({1, 0, 0});
  frames(50, 0.02);
  EXPECT_NEAR(child->transform().position().x, 1.0f, 0.02f) << "the child moves with its body";
}

TEST_F(PhysicsTest, CodeMovesTeleportKeepingVelocityAndKinematicBodiesPush) {
  world().settings().gravity = {0, 0, 0};
  eng::Object* ball = box("Ball", {0, 0, 0});
  auto* rb = ball->getComponent<eng::Rigidbody>();
  rb->setVelocity({2, 0, 0});
  // The first 10 steps carry the ball to x = 0.4. The jump then sets x back to 0, so 0.4 at the
  // end shows that the velocity outlived it; a lost velocity would leave 0 and an ignored jump
  // 0.8.
  frames(10, 0.02);
  ball->transform().setPosition({0, 5, 0});  // a teleport by code
  frames(10, 0.02);
  EXPECT_NEAR(ball->transform().position().y, 5.0f, 1e-4f);
  EXPECT_NEAR(ball->transform().position().x, 0.4f, 1e-3f) << "10 steps of 2 m/s after the jump";
  EXPECT_NEAR(rb->velocity().x, 2.0f, 1e-3f);

  eng::Object* paddle = box("Paddle", {-3, 5, 0});
  paddle->getComponent<eng::Rigidbody>()->setKinematic(true);
  // The paddle advances 0.1 m per 0.02 s step, or 5 m/s, against the ball's 2 m/s. It closes the
  // 2.4 m gap in about 0.8 s of the 1.2 s loop and ends at -3 + 60 * 0.1 = 3.
  for (int i = 0; i < 60; ++i) {
    paddle->transform().setPosition(paddle->transform().position() +
                                    eng::Vec3(0.1f, 0, 0));  // moved by code
    frames(1, 0.02);
  }
  EXPECT_NEAR(paddle->transform().position().x, 3.0f, 1e-3f)
      << "a kinematic body follows its transform";
  // Left alone, the ball would coast to 0.4 + 2 * 1.2 = 2.8, so anything past 3.4 needs the push.
  EXPECT_GT(ball->transform().position().x, 3.4f) << "and pushes what is in its way";
}

TEST_F(PhysicsTest, DestroyingABodyInsideItsOwnContactCallbackIsSafe) {
  ground();
  eng::Object* a = box("A", {0, 1, 0});
  auto* counter = a->addComponent<EnterCounter>();
  counter->mDestroySelfOnHit = true;
  // The raw pointers a and counter dangle once the callback has run; the Ref turns false instead,
  // so the outcome is read through it.
  eng::Ref<eng::Object> ref(a);
  // B falls together with A from higher up, so A meets the ground first and is destroyed there. B
  // then lands and is the one body left.
  box("B", {0.2f, 3, 0});
  frames(100, 0.02);
  EXPECT_FALSE(ref);
  EXPECT_EQ(world().bodyCount(), 1);
}

TEST_F(PhysicsTest, KinematicFrozenBlockReportsRelativeSpeedAndIsReleasedBySwitchingOff) {
  eng::Object* frozen = box("Ice", {0, 2, 0});
  auto* rb = frozen->getComponent<eng::Rigidbody>();
  rb->setUseGravity(false);
  rb->setKinematic(true);
  auto* counter = frozen->addComponent<EnterCounter>();
  eng::Object* b = ball({0, 2, -3});
  b->getComponent<eng::Rigidbody>()->setUseGravity(false);
  b->getComponent<eng::Rigidbody>()->setVelocity({0, 0, 5});
  // The ball has 3 - 0.5 - 0.3 = 2.2 m to cover at 5 m/s, so it strikes after about 0.44 s, well
  // within this second.
  frames(50, 0.02);
  EXPECT_EQ(frozen->transform().position(), eng::Vec3(0, 2, 0)) << "kinematic bodies hold";
  EXPECT_EQ(counter->mCollisions, 1);
  EXPECT_NEAR(counter->mLastSpeed, 5.0f, 0.2f);
  rb->setKinematic(false);
  rb->setUseGravity(true);
  // Half a second of free fall at about 9.81 m/s² is some 1.2 m, which takes the block from y = 2
  // to about 0.8.
  frames(25, 0.02);
  EXPECT_LT(frozen->transform().position().y, 1.0f);
}

TEST_F(PhysicsTest, AColliderRebuiltInTheSameSlotReportsEnterAgain) {
  // The ground under a resting box, and a trigger around a body, are each
  // replaced at once by a new collider (which takes the freed handle slot).
  eng::Object* first = ground();
  eng::Object* b = box("Box", {0, 0.5f, 0});
  auto* counter = b->addComponent<EnterCounter>();
  frames(100, 0.02);
  // The box starts exactly at rest height, and 2 s of lying there must count as a single enter.
  ASSERT_EQ(counter->mCollisions, 1);
  // No frame runs between removing the old ground and adding the new one. A contact pair
  // remembered only by its slot would look unbroken and give no second enter.
  engine->destroyImmediate(first);
  ground();
  frames(20, 0.02);
  EXPECT_EQ(counter->mCollisions, 2) << "the new ground is touched anew";

  world().settings().gravity = {0, 0, 0};
  auto makeVolume = [&] {
    eng::Object* zone = engine->createObject("Zone");
    zone->transform().setPosition({10, 0, 0});
    auto* c = zone->addComponent<eng::BoxCollider>();
    c->size = eng::Vec3(4);
    c->isTrigger = true;
    return zone->addComponent<EnterCounter>();
  };
  // The zone also overlaps the ground, yet only the visitor is expected: neither the zone nor the
  // ground has a Rigidbody.
  EnterCounter* zone = makeVolume();
  box("Visitor", {10, 0, 0});
  frames(5, 0.02);
  ASSERT_EQ(zone->mEntered.size(), 1u);
  engine->destroyImmediate(&zone->object());
  // The new zone has a new, empty counter, so the name found in it must come from an enter
  // reported for the second collider.
  zone = makeVolume();
  frames(5, 0.02);
  EXPECT_EQ(zone->mEntered, (std::vector<std::string>{"Visitor"}));
}

TEST_F(PhysicsTest, BodiesRestingOnSomethingRemovedOrChangedAreWoken) {
  enum class Change { DestroyLower, DisableCollider, DisableBody, MakeKinematic };
  // The upper box falls when the collider beneath it goes. With only the body disabled or made
  // kinematic, the lower collider still stands there and holds it at y = 1.5. In all four cases it
  // must wake.
  const struct {
    Change change;
    bool upperFalls;
  } cases[] = {{Change::DestroyLower, true},
               {Change::DisableCollider, true},
               {Change::DisableBody, false},
               {Change::MakeKinematic, false}};
  for (const auto& c : cases) {
    eng::Object* g = ground();
    eng::Object* lower = box("Lower", {0, 0.5f, 0});
    eng::Object* upper = box("Upper", {0, 1.5f, 0});
    // Refs rather than raw pointers, because DestroyLower has already removed one of the three by
    // the time the cleanup loop runs.
    const eng::Ref<eng::Object> made[] = {g, lower, upper};
    frames(150, 0.02);
    auto* up = upper->getComponent<eng::Rigidbody>();
    ASSERT_TRUE(up->isSleeping()) << "settled stacks sleep";
    switch (c.change) {
      case Change::DestroyLower:
        engine->destroyImmediate(lower);
        break;
      case Change::DisableCollider:
        lower->getComponent<eng::BoxCollider>()->setEnabled(false);
        break;
      case Change::DisableBody:
        lower->getComponent<eng::Rigidbody>()->setEnabled(false);
        break;
      case Change::MakeKinematic:
        lower->getComponent<eng::Rigidbody>()->setKinematic(true);
        break;
    }
    // One step is enough to see the wake-up; a later check could find the box asleep again.
    frames(1, 0.02);
    EXPECT_FALSE(up->isSleeping()) << "case " << int(c.change);
    // The upper box needs about 0.45 s to drop the 1 m to its new rest height of 0.5, and these
    // steps give it 0.8 s.
    frames(40, 0.02);
    if (c.upperFalls)
      EXPECT_LT(upper->transform().position().y, 1.0f)
          << "case " << int(c.change) << ": no block floats";
    else
      EXPECT_NEAR(upper->transform().position().y, 1.5f, 0.05f) << "case " << int(c.change);
    for (const eng::Ref<eng::Object>& o : made)
      if (o) engine->destroyImmediate(o.get());
    frames(1, 0.02);
  }
}

// A sleeping plank across two posts, the posts knocked out from under both
// ends (as balls knock stilts away): the plank falls. Bullet only lets a
// sleeping body that a moving one touches "want to sleep", and puts it back
// to sleep as soon as it is alone, in the air.
TEST_F(PhysicsTest, APlankWhosePostsAreKnockedAwayFalls) {
  ground();
  eng::Object* left = box("Left", {-0.7f, 0.5f, 0}, {0.5f, 1, 0.5f});
  eng::Object* right = box("Right", {0.7f, 0.5f, 0}, {0.5f, 1, 0.5f});
  // The posts are 1 high, so the plank's underside at 1.15 - 0.15 = 1.0 lies exactly on them. It
  // reaches from x = -1 to 1.
  eng::Object* plank = box("Plank", {0, 1.15f, 0}, {2, 0.3f, 0.5f});
  frames(150, 0.02);
  ASSERT_TRUE(plank->getComponent<eng::Rigidbody>()->isSleeping()) << "settled, it sleeps";
  left->getComponent<eng::Rigidbody>()->setVelocity({-8, 0, 0});
  right->getComponent<eng::Rigidbody>()->setVelocity({8, 0, 0});
  frames(150, 0.02);
  // A post is 0.5 wide, so with its centre past 1.3 its inner side is past 1.05, clear of the
  // plank's end at 1. This makes sure the fall is tested with no support left.
  for (eng::Object* post : {left, right})
    ASSERT_GT(std::fabs(post->transform().position().x), 1.3f) << "the posts are out from under it";
  EXPECT_LT(plank->transform().position().y, 0.5f) << "the plank fell to the ground";
}

}  // namespace
