// What the renderer sends to the GPU and how many draws it takes, drawn in
// a real window (run under Xvfb). A wall of blocks on a ground, as a level's
// tower stands: a standing wall sends nothing; a block that moves sends its
// own corners only, once for its colours and its shadow together; a block
// that comes or goes, or a batch of glass, is sent again as the rule for each
// says. A canvas of many sprites is drawn in one draw. A view where nothing
// moved is drawn once into a picture and shown from it, to the same pixels.
#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/log.h"
#include "engine/platform/sdl/sdl_window.h"
#include "engine/render/camera.h"
#include "engine/render/gl/gl_renderer.h"
#include "engine/render/renderers.h"
#include "engine/scene/engine.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/sprites.h"
#include "engine/ui/widgets.h"
#include "tests/support/engine_fixture.h"

namespace {

constexpr const char* kFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
constexpr int kSize = 256;

class RenderUploads : public testing_support::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    std::string why;
    eng::WindowOptions options;
    options.width = options.height = kSize;
    options.vsync = false;
    window = eng::SdlWindow::open(options, why);
    if (!window) GTEST_SKIP() << "no window here: " << why;
    renderer = std::make_unique<eng::GlRenderer>(*engine, eng::FontBake(kFont));
    eng::Object* cam = engine->createObject("Main Camera");
    cam->tag = "MainCamera";
    cam->transform().setPosition({0, 2, -8});
    cam->addComponent<eng::Camera>()->fieldOfView = 60.0f;
    eng::Object* ground = engine->createObject("Ground");
    ground->transform().setLocalScale({2, 1, 2});
    auto* g = ground->addComponent<eng::MeshRenderer>();
    g->mesh = eng::primitiveMesh(eng::PrimitiveType::Plane);
    g->receiveShadows = true;
    g->sharedMaterial = std::make_shared<eng::Material>(
        eng::Material{"ground", {0.4f, 0.7f, 0.3f, 1}, "", false, false});
  }
  void TearDown() override {
    renderer.reset();
    window.reset();
    EngineTest::TearDown();
  }

  /// A row of `n` blocks of one material (glass when `glass`).
  std::vector<eng::Object*> wall(int n, bool glass = false) {
    auto material = std::make_shared<eng::Material>(
        eng::Material{"block", {0.8f, 0.3f, 0.2f, glass ? 0.5f : 1.0f}, "", glass, !glass});
    std::vector<eng::Object*> blocks;
    for (int i = 0; i < n; ++i) {
      eng::Object* b = engine->createObject("Block");
      b->transform().setPosition({-2.0f + 0.45f * static_cast<float>(i % 10),
                                  0.2f + 0.41f * static_cast<float>(i / 10), glass ? -1.0f : 0.0f});
      b->transform().setLocalScale({0.4f, 0.4f, 0.4f});
      auto* r = b->addComponent<eng::MeshRenderer>();
      r->mesh = eng::primitiveMesh(eng::PrimitiveType::Cube);
      r->sharedMaterial = material;
      blocks.push_back(b);
    }
    return blocks;
  }

  /// Bytes of mesh data one frame sends.
  long frameBytes() {
    engine->step(1.0 / 60.0);
    renderer->render(kSize, kSize);
    window->swap();
    return renderer->stats().sceneBytes;
  }

  /// The frame just drawn.
  std::vector<unsigned char> screen() { return renderer->readScreen(kSize, kSize).rgba; }
  /// The largest difference of one colour level between two pictures.
  static int largestDifference(const std::vector<unsigned char>& a,
                               const std::vector<unsigned char>& b) {
    int most = a.size() == b.size() ? 0 : 256;
    for (size_t i = 0; i < std::min(a.size(), b.size()); ++i)
      most = std::max(most, std::abs(a[i] - b[i]));
    return most;
  }
  eng::Object* canvasObject() {
    engine->input().setScreenSize({kSize, kSize});
    eng::Object* canvas = engine->createObject("Panel");
    canvas->addComponent<eng::Canvas>();
    canvas->addComponent<eng::RectTransform>()->stretch();
    return canvas;
  }

  std::unique_ptr<eng::SdlWindow> window;
  std::unique_ptr<eng::GlRenderer> renderer;
};

// A merged corner is 12 floats; the cube has 24 corners.
constexpr long kCopyBytes = 24 * 12 * sizeof(float);

TEST_F(RenderUploads, OnlyTheCopiesThatMovedAreSentAndShadowsSendNothingOfTheirOwn) {
  const auto blocks = wall(40);
  EXPECT_GT(frameBytes(), 40 * kCopyBytes) << "the first frame sends the wall";
  EXPECT_EQ(frameBytes(), 0) << "a standing wall sends nothing";

  blocks[7]->transform().setPosition(blocks[7]->transform().position() + eng::Vec3(0, 0.01f, 0));
  EXPECT_EQ(frameBytes(), kCopyBytes) << "one block moved: its corners, and no shadow of its own";
  EXPECT_EQ(frameBytes(), 0);

  for (int i : {3, 4, 5, 30}) blocks[i]->transform().setEulerAngles({0, 10, 5});
  EXPECT_EQ(frameBytes(), 4 * kCopyBytes) << "four blocks moved";

  // A block that goes changes the batch's renderers: it is made again, once.
  blocks[12]->setActive(false);
  EXPECT_GT(frameBytes(), 38 * kCopyBytes);
  EXPECT_EQ(frameBytes(), 0);
}

TEST_F(RenderUploads, ABlockThatCastsNoShadowGetsACasterBatchKeptAsWell) {
  const auto blocks = wall(20);
  blocks[0]->getComponent<eng::MeshRenderer>()->castShadows = false;
  EXPECT_GT(frameBytes(), 0);
  EXPECT_EQ(frameBytes(), 0) << "the casters' own batch is kept too";
  blocks[5]->transform().setPosition(blocks[5]->transform().position() + eng::Vec3(0.01f, 0, 0));
  EXPECT_EQ(frameBytes(), 2 * kCopyBytes) << "the moved block in its colours and in the casters";
}

TEST_F(RenderUploads, GlassStandingStillSendsNothingAndAMovedPaneOnlyItself) {
  const auto panes = wall(10, true);
  EXPECT_GT(frameBytes(), 0);
  EXPECT_EQ(frameBytes(), 0) << "glass sorted the same way as last frame sends nothing";
  panes[2]->transform().setPosition(panes[2]->transform().position() + eng::Vec3(0, 0.01f, 0));
  EXPECT_EQ(frameBytes(), kCopyBytes);
}

TEST_F(RenderUploads, ACanvasOfManySpritesIsOneDraw) {
  eng::Object* canvas = canvasObject();
  // Eight sprites of their own, side by side, and a sliced panel of one more.
  for (int i = 0; i < 9; ++i) {
    eng::Object* o = engine->createObject("Icon", canvas);
    auto* r = o->addComponent<eng::RectTransform>();
    r->anchoredPosition = {-400.0f + 100.0f * static_cast<float>(i), 0.0f};
    r->sizeDelta = {90, 90};
    auto* img = o->addComponent<eng::Image>();
    img->sprite = i < 8 ? eng::makeCircle("dot" + std::to_string(i), 64 + 8 * i)
                        : eng::makeRoundedRect("panel", 128, 128, 40);
    if (i == 8) img->type = eng::ImageType::Sliced;
  }
  frameBytes();
  EXPECT_EQ(renderer->stats().uiDrawCalls, 1) << "the canvas's images share one texture";
  // A sprite too large for the shared texture keeps its own: one draw more.
  eng::Object* big = engine->createObject("Backdrop", canvas);
  big->addComponent<eng::RectTransform>()->sizeDelta = {50, 50};
  big->addComponent<eng::Image>()->sprite = eng::makeCircle("big", 512);
  frameBytes();
  EXPECT_EQ(renderer->stats().uiDrawCalls, 2);
}

// Buttons of a sprite under an outlined label: the sprites go in one draw
// and the labels in another, and what lies over a label stays over it.
TEST_F(RenderUploads, ACanvasBatchesByKindAndKeepsWhatOverlapsInOrder) {
  eng::Object* canvas = canvasObject();
  auto node = [&](eng::Vec2 at, eng::Vec2 size) {
    eng::Object* o = engine->createObject("Node", canvas);
    auto* r = o->addComponent<eng::RectTransform>();
    r->anchoredPosition = at;
    r->sizeDelta = size;
    return o;
  };
  for (int i = 0; i < 5; ++i) {
    const eng::Vec2 at(-400.0f + 200.0f * static_cast<float>(i), 300.0f);
    node(at, {180, 180})->addComponent<eng::Image>()->sprite =
        eng::makeCircle("button" + std::to_string(i), 96);
    auto* label = node(at, {180, 180})->addComponent<eng::Text>();
    label->text = "8";
    label->fontSize = 150;
  }
  frameBytes();
  EXPECT_EQ(renderer->stats().uiDrawCalls, 2) << "the sprites, then the outlined labels";
  // A plain square over the first label, painted after it.
  node({-400, 300}, {120, 120})->addComponent<eng::Image>()->color = {0, 1, 0, 1};
  frameBytes();
  EXPECT_EQ(renderer->stats().uiDrawCalls, 3);
  const auto shot = renderer->readScreen(kSize, kSize);
  // The square's middle on screen: the canvas is scaled to the window.
  const float scale = canvas->getComponent<eng::Canvas>()->scaleFactor();
  const int x = static_cast<int>(kSize / 2.0f - 400.0f * scale);
  const int y = static_cast<int>(kSize / 2.0f - 300.0f * scale);  // rows from the top
  const unsigned char* px = &shot.rgba[(static_cast<size_t>(y) * kSize + x) * 4];
  EXPECT_LT(px[0], 10);
  EXPECT_GT(px[1], 245) << "the square covers the label it was painted after";
}

TEST_F(RenderUploads, AStillViewIsShownFromItsPictureUntilSomethingInItMoves) {
  const auto blocks = wall(30);
  frameBytes();
  EXPECT_FALSE(renderer->stats().viewKept);
  const auto drawn = screen();
  for (int i = 0; i < eng::GlRenderer::kStillFrames; ++i) {
    frameBytes();  // the same again, and then the picture is made
    EXPECT_FALSE(renderer->stats().viewKept);
  }
  frameBytes();
  EXPECT_TRUE(renderer->stats().viewKept);
  EXPECT_EQ(renderer->stats().drawCalls, 0) << "nothing of the 3D view is drawn again";
  EXPECT_EQ(screen(), drawn) << "the picture shows what was drawn";

  blocks[4]->transform().setPosition(blocks[4]->transform().position() + eng::Vec3(0, 0.3f, 0));
  frameBytes();
  EXPECT_FALSE(renderer->stats().viewKept) << "a block moved";
  EXPECT_NE(screen(), drawn);
  for (int i = 0; i <= eng::GlRenderer::kStillFrames; ++i) frameBytes();
  EXPECT_TRUE(renderer->stats().viewKept);
  const auto moved = screen();

  // The sky's colour is part of the view.
  eng::Camera::main(*engine)->backgroundColor = {0.9f, 0.5f, 0.5f, 1};
  frameBytes();
  EXPECT_FALSE(renderer->stats().viewKept) << "the sky changed colour";
  EXPECT_NE(screen(), moved);
  eng::Camera::main(*engine)->backgroundColor = {0.2f, 0.25f, 0.3f, 1};
  for (int i = 0; i <= eng::GlRenderer::kStillFrames; ++i) frameBytes();

  // A lost context takes the picture with it: the view is drawn again.
  renderer->rebuildForNewContext(false);
  frameBytes();
  EXPECT_FALSE(renderer->stats().viewKept);
  EXPECT_EQ(screen(), moved);
}

TEST_F(RenderUploads, APanelsDimIsKeptWithTheViewAndThePanelAboveItMovesFreely) {
  wall(30);
  eng::Object* canvas = canvasObject();
  auto dimTo = [&](float alpha) {
    eng::Object* dim = engine->createObject("Dim", canvas);
    dim->addComponent<eng::RectTransform>()->stretch();
    dim->addComponent<eng::Image>()->color = {0, 0, 0.1f, alpha};
    return dim->getComponent<eng::Image>();
  };
  eng::Image* dim = dimTo(0.5f);
  eng::Object* card = engine->createObject("Card", canvas);
  auto* rect = card->addComponent<eng::RectTransform>();
  rect->sizeDelta = {300, 300};
  card->addComponent<eng::Image>()->color = {0.9f, 0.8f, 0.3f, 1};
  frameBytes();
  const auto drawn = screen();  // the dim painted around the card, with the canvas
  for (int i = 0; i <= eng::GlRenderer::kStillFrames; ++i) frameBytes();
  EXPECT_TRUE(renderer->stats().viewKept);
  EXPECT_LE(largestDifference(screen(), drawn), 1) << "the kept dim looks as the painted one";

  rect->anchoredPosition = {40, 0};  // the card slides: the view stays kept
  frameBytes();
  EXPECT_TRUE(renderer->stats().viewKept);
  EXPECT_NE(screen(), drawn);
  dim->color.a = 0.7f;  // the dim darkens: drawn anew
  frameBytes();
  EXPECT_FALSE(renderer->stats().viewKept);
}

}  // namespace
