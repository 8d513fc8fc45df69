/*
 * Checks the render side without drawing a picture: camera rays, mesh bounds, material ownership,
 * the list of enabled renderers, blend shapes, the aim line, sound playback and screenshots, using
 * the shared engine fixture. The second part tests ViewResolution by itself against a simulated 60
 * Hz display. There shownAfter turns the current scale into a frame time, run feeds that time back
 * through frameShown, and the scale chosen in reply sets the cost of the next frame.
 */
#include <algorithm>

#include <stb/stb_image.h>

#include "engine/audio/audio.h"
#include "engine/render/camera.h"
#include "engine/render/renderers.h"
#include "engine/render/screen_capture.h"
#include "engine/render/trajectory_line.h"
#include "engine/render/view_resolution.h"
#include "tests/support/engine_fixture.h"

namespace {

using RenderTest = testing_support::EngineTest;

// Compares by component, so a failure names the axis that is off. eps is the tolerance on each
// axis, not on the distance between the points.
void expectNear(eng::Vec3 a, eng::Vec3 b, float eps = 1e-3f) {
  EXPECT_NEAR(a.x, b.x, eps);
  EXPECT_NEAR(a.y, b.y, eps);
  EXPECT_NEAR(a.z, b.z, eps);
}

TEST_F(RenderTest, CameraRaysThroughTheCentreAndACornerAndBack) {
  engine->input().setScreenSize({1080, 1920});
  eng::Object* o = engine->createObject("Main Camera");
  o->tag = "MainCamera";
  o->transform().setPosition({0, 5, -20});
  auto* cam = o->addComponent<eng::Camera>();
  cam->fieldOfView = 60.0f;
  EXPECT_EQ(eng::Camera::main(*engine), cam);

  const eng::Ray centre = cam->screenPointToRay({540, 960});
  expectNear(centre.direction, {0, 0, 1});
  const eng::Ray corner = cam->screenPointToRay({1080, 1920});
  // The field of view is vertical, so half of 60 degrees gives the ray's slope at the top edge,
  // about 0.577. The side slope is scaled by width over height: 0.577 * 1080 / 1920 = 0.325. A
  // positive y here also fixes screen y as growing upward.
  const float t = std::tan(glm::radians(30.0f));
  expectNear(corner.direction, glm::normalize(eng::Vec3(t * 1080.0f / 1920.0f, t, 1.0f)));
  const eng::Ray left = cam->screenPointToRay({0, 960});
  EXPECT_LT(left.direction.x, 0.0f) << "screen left is world -x for a camera looking along +z";

  // The way back: a point 30 along the corner ray must land on the pixel the ray came from.
  const eng::Vec3 p = cam->worldToScreenPoint(corner.point(30.0f));
  EXPECT_NEAR(p.x, 1080.0f, 0.5f);
  EXPECT_NEAR(p.y, 1920.0f, 0.5f);

  o->transform().setEulerAngles({20, 0, 0});  // looking down
  EXPECT_LT(cam->screenPointToRay({540, 960}).direction.y, 0.0f);
}

TEST_F(RenderTest, PrimitiveBoundsAfterScaleAndRotation) {
  const struct {
    eng::PrimitiveType type;
    eng::Vec3 size;
  } unit[] = {{eng::PrimitiveType::Cube, {1, 1, 1}},
              {eng::PrimitiveType::Sphere, {1, 1, 1}},
              {eng::PrimitiveType::Cylinder, {1, 2, 1}},
              {eng::PrimitiveType::Capsule, {1, 2, 1}},
              {eng::PrimitiveType::Plane, {10, 0, 10}}};
  for (const auto& u : unit) expectNear(eng::primitiveMesh(u.type)->bounds.size(), u.size, 1e-2f);

  eng::Object* o = engine->createObject("Block");
  o->transform().setPosition({1, 2, 3});
  o->transform().setLocalScale({2, 1, 1});
  o->transform().setEulerAngles({0, 90, 0});
  auto* r = eng::addPrimitiveRenderer(*o, eng::PrimitiveType::Cube, {1, 0, 0, 1});
  // The scale applies before the turn: the cube is 2 long on x, and the 90 degree turn about y
  // lays that length along z. The centre stays at the object's position because the cube is
  // centred on its origin.
  const eng::Bounds b = r->bounds();
  expectNear(b.size(), {1, 1, 2});
  expectNear(b.center(), {1, 2, 3});
}

TEST_F(RenderTest, ARenderersOwnMaterialLeavesTheSharedOneAlone) {
  auto shared = std::make_shared<eng::Material>();
  shared->color = {0.2f, 0.8f, 0.2f, 1};
  auto* ground = engine->createObject("Ground")->addComponent<eng::MeshRenderer>();
  auto* other = engine->createObject("Other")->addComponent<eng::MeshRenderer>();
  ground->sharedMaterial = shared;
  other->sharedMaterial = shared;
  // Asking for material() gives the renderer its own copy and puts it in that renderer's
  // sharedMaterial. The shared object and the other renderer therefore keep their green.
  ground->material().color = {1, 0.5f, 0, 1};
  EXPECT_EQ(shared->color, (eng::Color{0.2f, 0.8f, 0.2f, 1}));
  EXPECT_EQ(other->sharedMaterial->color, shared->color);
  EXPECT_EQ(ground->sharedMaterial->color, (eng::Color{1, 0.5f, 0, 1}));

  eng::Object* clone = engine->instantiate(ground->object());
  // The clone starts out with the same material pointer as its source but without ownership. Its
  // first material() call must copy again, or painting the clone blue would recolour the source
  // too.
  clone->getComponent<eng::MeshRenderer>()->material().color = {0, 0, 1, 1};
  EXPECT_EQ(ground->sharedMaterial->color, (eng::Color{1, 0.5f, 0, 1}))
      << "a clone owns nothing yet";
}

// What a frame draws is read from the engine's list of enabled renderers:
// the list follows enabling, activation, clones and destruction.
TEST_F(RenderTest, TheRendererListFollowsEnablingActivationClonesAndDestruction) {
  // Counts occurrences instead of testing for presence, so a renderer listed twice is caught as
  // well.
  auto listed = [&](const eng::MeshRenderer* r) {
    const auto& list = engine->listed(eng::kListedRenderers);
    return std::count(list.begin(), list.end(), r);
  };
  eng::Object* parent = engine->createObject("Tower");
  eng::Object* block = engine->createObject("Block", parent);
  auto* r = block->addComponent<eng::MeshRenderer>();
  EXPECT_EQ(listed(r), 1);
  r->setEnabled(false);
  EXPECT_EQ(listed(r), 0);
  r->setEnabled(true);
  parent->setActive(false);
  EXPECT_EQ(listed(r), 0) << "an inactive parent takes its children's renderers off";
  parent->setActive(true);
  EXPECT_EQ(listed(r), 1) << "and puts them back once, not twice";
  eng::Object* copy = engine->instantiate(*parent);
  const auto* copied = copy->child(0)->getComponent<eng::MeshRenderer>();
  EXPECT_EQ(listed(copied), 1);
  EXPECT_EQ(copied->listedIn(), eng::kListedRenderers);
  // The list is read after a frame, by which time the destroy has taken effect. The clone is a
  // separate tree and must keep its own entry.
  engine->destroy(parent);
  frames(1);
  EXPECT_EQ(listed(copied), 1);
  EXPECT_EQ(engine->listed(eng::kListedRenderers).size(), 1u) << "the destroyed one is gone";
}

TEST_F(RenderTest, TheMainCameraIsTheFirstEnabledTaggedOneThatDrawsToTheScreen) {
  auto camera = [&](const std::string& name, eng::Object* parent = nullptr) {
    eng::Object* o = engine->createObject(name, parent);
    o->tag = "MainCamera";
    return o->addComponent<eng::Camera>();
  };
  // Rig is created before Later, so its child First precedes Later in the hierarchy although its
  // camera was enabled after it. This separates hierarchy order from enabling order.
  eng::Object* rig = engine->createObject("Rig");
  eng::Camera* later = camera("Later");
  eng::Camera* first = camera("First", rig);  // enabled after Later, but first in the hierarchy
  eng::Camera* image = camera("Image");
  image->targetTexture = std::make_shared<eng::RenderTexture>();
  EXPECT_EQ(eng::Camera::main(*engine), first);
  rig->setActive(false);
  EXPECT_EQ(eng::Camera::main(*engine), later);
  // With Rig inactive and Later disabled, only the camera with a target texture is still on, so
  // the answer must be null and not that camera.
  later->setEnabled(false);
  EXPECT_EQ(eng::Camera::main(*engine), nullptr)
      << "a camera drawing into an image is not the main one";
  rig->setActive(true);
  EXPECT_EQ(eng::Camera::main(*engine), first);
}

TEST_F(RenderTest, BlendShapeWeightsMoveTheVertices) {
  // The shape is added to a copy, so the mesh that primitiveMesh handed out is left without it.
  auto mesh = std::make_shared<eng::Mesh>(*eng::primitiveMesh(eng::PrimitiveType::Cylinder));
  eng::BlendShape squeeze{"Squeeze",
                          std::vector<eng::Vec3>(mesh->positions.size(), eng::Vec3(0, -1, 0))};
  mesh->blendShapes.push_back(squeeze);
  auto* r = engine->createObject("Barrel")->addComponent<eng::SkinnedMeshRenderer>();
  r->mesh = mesh;
  // Weights are percentages: 27 moves a vertex by 0.27 of its offset, and the offset here is one
  // unit down, so y falls by 0.27.
  r->setBlendShapeWeight(0, 27);
  EXPECT_FLOAT_EQ(r->getBlendShapeWeight(0), 27.0f);
  EXPECT_NEAR(r->deformedPositions()[0].y, mesh->positions[0].y - 0.27f, 1e-5f);
  r->setBlendShapeWeight(3, 10);  // no such shape: ignored
  EXPECT_EQ(r->getBlendShapeWeight(3), 0.0f);
}

TEST_F(RenderTest, TrajectoryLineKeepsTheHandedPointsAndRemovesThem) {
  auto* line = engine->createObject("PointWriter")->addComponent<eng::TrajectoryLine>();
  std::vector<eng::Vec3> arc;
  // Times run from 0.05 to 2.05, so the arc climbs from about y = 1.2 to its top of 3 at t = 1 and
  // drops to about 0.8. Its x is 0 throughout, which makes leftovers of the older arc, shifted to
  // x = 3, easy to spot.
  for (int i = 1; i <= 41; ++i) {
    const float t = 0.05f * static_cast<float>(i);
    arc.emplace_back(0.0f, 1.0f + 4.0f * t - 2.0f * t * t, 10.0f * t);
  }
  // The aim preview draws an older arc, then the same new one 20 times in a
  // frame: one line is shown, the last one, not twenty-one stacked.
  std::vector<eng::Vec3> older = arc;
  for (auto& p : older) p.x += 3.0f;
  line->drawLine(older);
  for (int i = 0; i < 20; ++i) line->drawLine(arc);
  // points() returns the points as handed over, while linePoints() is the thinned line. Thinning
  // must keep both ends and enough points for the bend.
  EXPECT_EQ(line->points(), arc);
  for (const eng::Vec3& p : line->linePoints())
    EXPECT_EQ(p.x, 0.0f) << "nothing of the older line remains";
  EXPECT_EQ(line->linePoints().front(), arc.front());
  EXPECT_EQ(line->linePoints().back(), arc.back());
  EXPECT_LT(line->linePoints().size(), arc.size()) << "straight stretches are thinned";
  EXPECT_GT(line->linePoints().size(), 10u) << "the arc keeps its curve";
  line->removeLine();
  EXPECT_FALSE(line->hasLine());
  EXPECT_TRUE(line->linePoints().empty());
}

TEST_F(RenderTest, AudioSourcePlaysForItsClipsLengthInTheSilentBackend) {
  auto clip = std::make_shared<eng::AudioClip>();
  clip->name = "knock";
  // 100 samples at 1000 per second last 0.1 s. Four frames of 0.02 s reach 0.08 and the clip still
  // plays; two more reach 0.12 and it has ended.
  clip->sampleRate = 1000;
  clip->samples.assign(100, 0.1f);  // 0.1 s
  auto* source = engine->createObject("Audio")->addComponent<eng::AudioSource>();
  source->clip = clip;
  EXPECT_FALSE(source->isPlaying());
  source->play();
  EXPECT_TRUE(source->isPlaying());
  // Playback must not follow the scaled clock: at this scale six frames would advance it by only
  // 0.000012 s and the clip would never finish.
  engine->time().timeScale = 0.0001;  // sound keeps real time
  frames(4, 0.02);
  EXPECT_TRUE(source->isPlaying());
  frames(2, 0.02);
  EXPECT_FALSE(source->isPlaying());
  source->loop = true;
  source->play();
  // One second is ten times the clip's length, so only looping can keep it playing until stop().
  frames(50, 0.02);
  EXPECT_TRUE(source->isPlaying());
  source->stop();
  EXPECT_FALSE(source->isPlaying());

  const auto wav = folder / "knock.wav";
  // saveWav returns an error text, and an empty one means success.
  ASSERT_TRUE(eng::saveWav(*clip, wav).empty());
  const auto back = eng::loadWav(wav);
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(back->samples.size(), 100u);
  EXPECT_NEAR(back->samples[0], 0.1f, 1e-3f);
  eng::LogCapture log;
  EXPECT_FALSE(eng::loadWav(folder / "missing.wav").has_value());
  EXPECT_TRUE(log.contains(eng::LogLevel::Error, "missing.wav"));
}

TEST_F(RenderTest, ScreenCaptureWritesWhatTheProviderDrew) {
  auto& capture = eng::ScreenCapture::of(*engine);
  eng::LogCapture log;
  // With no provider set there is nothing to take pixels from, so the request is dropped with a
  // warning.
  capture.captureScreenshot(folder / "none.png");
  frames(1);
  EXPECT_TRUE(log.contains(eng::LogLevel::Warning, "skipped"));
  // The provider decides the picture's size and fills it. A superSize of 2 makes it 8 by 4 pixels
  // at four bytes each, 128 bytes, all set to 200.
  capture.setProvider([](const eng::ScreenCapture::Request& r, eng::Pixels& px) {
    px.width = 4 * r.superSize;
    px.height = 2 * r.superSize;
    px.rgba.assign(static_cast<size_t>(px.width * px.height * 4), 200);
    return true;
  });
  capture.captureScreenshot(folder / "shot.png", 2);
  frames(1);
  EXPECT_FALSE(std::filesystem::exists(folder / "shot.png"))
      << "with a renderer, capture waits for the drawn frame";
  capture.process();  // the renderer does this once the frame is drawn
  int w = 0, h = 0, n = 0;
  // The last argument asks for four channels whatever the file holds, so data has a known layout.
  // PNG is lossless, which is why the value 200 can be compared exactly.
  unsigned char* data = stbi_load((folder / "shot.png").c_str(), &w, &h, &n, 4);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(w, 8);
  EXPECT_EQ(h, 4);
  EXPECT_EQ(data[0], 200);
  stbi_image_free(data);
}

}  // namespace

namespace view_resolution {

/// A frame that costs `fixedMs` plus `fullMs` for a view at the screen's own
/// resolution, shown at the next of the display's 60 Hz ticks.
double shownAfter(float scale, double fixedMs, double fullMs) {
  const double cost = (fixedMs + fullMs * scale * scale) / 1000.0;
  // The small subtraction keeps a cost of exactly one tick from being rounded up to two by
  // floating-point error.
  return std::ceil(cost * 60.0 - 1e-9) / 60.0;
}

struct Run {
  float scale;       // where it ended
  int changesLate;   // steps taken in the run's second half
  float lowestSeen;  // the lowest scale it ever drew at
};

// v is taken by reference and keeps its state, so several runs in a row act as one session under a
// changing load. Time advances by the simulated frame times, so a slow machine delivers fewer
// frames in the same number of seconds.
Run run(eng::ViewResolution& v, double seconds, double fixedMs, double fullMs) {
  Run r{0.0f, 0, v.scale()};
  // v may have made changes in an earlier run, so the count at the start is the base and not zero.
  const int before = v.changes();
  int half = before;
  for (double t = 0.0; t < seconds;) {
    const double dt = shownAfter(v.scale(), fixedMs, fullMs);
    v.frameShown(dt);
    t += dt;
    // Follows the count until the midpoint and then stays fixed, so the difference at the end is
    // the number of changes in the second half.
    if (t < seconds / 2) half = v.changes();
    r.lowestSeen = std::min(r.lowestSeen, v.scale());
  }
  r.scale = v.scale();
  r.changesLate = v.changes() - std::max(half, before);
  return r;
}

}  // namespace view_resolution

TEST(ViewResolutionTest, SettlesOnTheSharpestViewThatHoldsTheRateAndStaysThere) {
  using view_resolution::run;
  // The expected bounds come from solving the budget for s. For "slow", s = sqrt((16.67 - 6) /
  // 90), about 0.344. The lower bound makes sure the view is not left needlessly coarse.
  struct Case {
    const char* machine;
    double fixedMs, fullMs;
    float expectAtLeast, expectAtMost;
  };
  // The view's cost at full scale: a slow rasteriser, a faster one, a GPU.
  // Holding 60 Hz wants fixed + full * s^2 <= 16.7 ms.
  const Case cases[] = {
      {"slow", 6.0, 90.0, 0.30f, 0.345f},      // s <= 0.345
      {"faster", 4.0, 30.0, 0.55f, 0.651f},    // s <= 0.651
      {"gpu", 2.0, 5.0, 1.0f, 1.0f},           // the screen's own resolution holds
      {"hopeless", 20.0, 10.0, 0.25f, 0.25f},  // nothing holds: the floor, not below
  };
  for (const Case& c : cases) {
    // Every case starts halfway at 0.5, so "slow" and "hopeless" must come down while "faster" and
    // "gpu" must climb. A new object per case keeps one machine's back-off from affecting the
    // next.
    eng::ViewResolution v({.ceiling = 1.0f, .floor = 0.25f, .start = 0.5f});
    const auto r = run(v, 600.0, c.fixedMs, c.fullMs);
    EXPECT_GE(r.scale, c.expectAtLeast) << c.machine;
    EXPECT_LE(r.scale, c.expectAtMost) << c.machine;
    EXPECT_GE(r.lowestSeen, v.floor()) << c.machine;
    // Probing a step up that fails is backed off: a handful of tries in five minutes.
    EXPECT_LE(r.changesLate, 12) << c.machine;
  }
}

TEST(ViewResolutionTest, FollowsALoadThatComesAndGoesAndIgnoresAHiddenPage) {
  using view_resolution::run;
  eng::ViewResolution v({.ceiling = 1.0f, .floor = 0.25f, .start = 1.0f});
  // At full scale the cost is 2 + 10 = 12 ms, under the 16.7 ms tick, so nothing should pull the
  // scale down.
  run(v, 30.0, 2.0, 10.0);
  EXPECT_FLOAT_EQ(v.scale(), 1.0f);
  // The same view now costs 62 ms at full scale, and holding the rate needs s <= sqrt(14.67 / 60),
  // about 0.494.
  run(v, 30.0, 2.0, 60.0);  // another program takes the rasteriser's time
  EXPECT_LE(v.scale(), 0.49f);
  // A page hidden for ten seconds gets one frame at the end: not a slow frame.
  const float before = v.scale();
  v.frameShown(10.0);
  // The frames after the gap arrive on time, so a drop in scale could only come from counting the
  // ten seconds as a slow frame.
  for (int i = 0; i < 20; ++i) v.frameShown(1.0 / 60.0);
  EXPECT_GE(v.scale(), before);
  run(v, 120.0, 2.0, 10.0);  // the load goes: back to full, despite the back-offs
  EXPECT_FLOAT_EQ(v.scale(), 1.0f);
}
