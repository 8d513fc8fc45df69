/*
 * Builds two object trees in code and wires them to the components that run them. The skin scene
 * hangs under one root, so switching that root shows or hides the carousel, its camera and the
 * shop together. The new-skin offer is a HUD canvas plus a separate stage of models, whose camera
 * draws into a texture that the canvas shows as a picture. The builders fill in the references
 * that SkinManager, ShopPanel and WatchGetSkinPanel work with, and button callbacks hold Refs that
 * they test before each call.
 */
#include "game/skins/skin_content.h"

#include <string>

#include "engine/animation/animator.h"
#include "engine/audio/audio.h"
#include "engine/physics/collider.h"
#include "engine/render/camera.h"
#include "engine/render/renderers.h"
#include "engine/scene/engine.h"
#include "engine/ui/rect_transform.h"
#include "game/boot/main_ui.h"
#include "game/boot/ui_art.h"
#include "game/boot/ui_build.h"
#include "game/shooting/arsenal.h"
#include "game/skins/shop_panel.h"
#include "game/skins/skin_manager.h"
#include "game/skins/watch_get_skin_panel.h"

namespace crumble {

namespace {

constexpr float kSpace = 2.3f;                     // between neighbouring skins of the carousel
const eng::Vec3 kPreviewSpot{200.0f, 0.0f, 0.0f};  // far from everything, on its own layer

/// A turn about the model's up axis, once round.
eng::AnimationStateDef turnAround(float baseYaw) {
  eng::AnimationStateDef s;
  s.name = "rotate";
  s.length = 1.0f;
  eng::AnimationTrack t;
  t.property = eng::TrackProperty::Custom;
  // The two keys are 360 degrees apart, so the model ends in the pose it started from: a base of
  // -140 runs to 220.
  t.keys = {{0.0f, eng::Vec4(baseYaw, 0, 0, 0)}, {1.0f, eng::Vec4(baseYaw + 360.0f, 0, 0, 0)}};
  t.apply = [](eng::Object& o, const eng::Vec4& v) {
    o.transform().setLocalEulerAngles({0, v.x, 0});
  };
  s.tracks.push_back(t);
  return s;
}

// An empty caption leaves the button without text, for callers that put their own icon or shifted
// label on it.
eng::Object* button(eng::Engine& e, eng::Object* parent, const char* name, eng::Vec2 anchor,
                    eng::Vec2 pos, eng::Vec2 size, eng::Color colour, const std::string& caption,
                    std::function<void()> fn) {
  eng::Object* b = ui::Node(e, parent, name, anchor, pos, size);
  ui::AddImage(e, *b, art::kPanel, colour);
  ui::AddButton(*b, std::move(fn));
  if (!caption.empty()) ui::AddText(*ui::Fill(e, b, "Caption"), caption, 60);
  return b;
}

// Reaches the children present at the time of the call, so it has to run after the models are
// built.
void setLayerDeep(eng::Object& o, int layer) {
  o.setLayer(layer);
  for (int i = 0; i < o.childCount(); ++i) setLayerDeep(*o.child(i), layer);
}

}  // namespace

void BuildSkinScene(eng::Engine& e, eng::Scene&) {
  art::RegisterSprites(e);
  eng::Object* root = e.createObject("SkinRoot");
  auto* skins = root->addComponent<SkinManager>();
  skins->mSkinRoot = root;
  // The same spacing places the skins below and moves the row on a swipe, so one step brings the
  // neighbour exactly to the middle. SkinManager::start also lays the skins out again with it.
  skins->mTabelSpace = kSpace;
  skins->mSelectSize = 1.3f;
  skins->mUnselectSize = 0.6f;

  // The skins' own view, the main camera while the shop is up.
  eng::Object* cam = e.createObject("SkinCamera", root);
  cam->tag = "MainCamera";
  // Far enough back that the neighbours show at the edges.
  cam->transform().setPosition({0, 2.2f, -8.0f});
  // The direction depends on where the camera stands, so the position is set first.
  cam->transform().lookAt({0, 0.55f, 0});
  auto* camera = cam->addComponent<eng::Camera>();
  camera->fieldOfView = 50.0f;
  camera->backgroundColor = {0.98f, 0.92f, 0.84f, 1};
  // Clears the one bit of the offer's display models and leaves the other layers as they were.
  camera->cullingMask &= ~(1u << kSkinPreviewLayer);
  cam->addComponent<eng::AudioListener>();

  // The shop's own sky, over the level's background.
  eng::Object* sky = ui::Canvas(e, "SkinBackdrop", -1);
  // Under the root, so the backdrop goes away with the shop and does not cover the level.
  sky->setParent(root, false);
  ui::AddImage(e, *ui::Fill(e, sky, "Colour"), "", {0.99f, 0.94f, 0.87f, 1});

  // The floor and the lit spot of the selected skin.
  eng::Object* floor = e.createObject("Floor", root);
  // With a cube one unit high, the scale of 0.1 puts the floor's top at -0.05 + 0.05 = 0, the
  // height the holders stand at.
  floor->transform().setPosition({0, -0.05f, 0});
  floor->transform().setLocalScale({30, 0.1f, 24});
  auto* floorRenderer =
      eng::addPrimitiveRenderer(*floor, eng::PrimitiveType::Cube, {0.95f, 0.8f, 0.68f, 1});
  floorRenderer->receiveShadows = true;
  floorRenderer->castShadows = false;
  eng::Object* spot = e.createObject("Spot", root);
  spot->transform().setPosition({0, 0.01f, 0});
  spot->transform().setLocalScale({2.6f, 0.02f, 2.6f});
  eng::addPrimitiveRenderer(*spot, eng::PrimitiveType::Cylinder, {1.0f, 0.93f, 0.75f, 1})
      ->castShadows = false;

  // The carousel: the six cannons in a row on a moving top.
  eng::Object* top = e.createObject("SkinTabelTop", root);
  skins->mSkinTabelTop = &top->transform();
  // The order of creation is the skin's number everywhere else: in the saved flags, the shop's
  // level table and the cannon handed to the game. SkinManager keeps base scales for six skins, so
  // a longer list needs that array to grow too.
  for (int k = 0; k < static_cast<int>(CannonNames().size()); ++k) {
    eng::Object* holder = e.createObject("Skin" + std::to_string(k), top);
    // The holder carries the place and the size, the model inside it only the turn. SkinManager
    // can therefore scale a skin while its animation writes the model's angles. Skin 2 stands at x
    // = 4.6.
    holder->transform().setLocalPosition({kSpace * static_cast<float>(k), 0, 0});
    eng::Object* model = BuildCannonModel(e, k, holder);
    constexpr float kYaw = -140.0f;  // three quarters: the barrel and the side
    model->transform().setLocalEulerAngles({0, kYaw, 0});
    auto* skin = holder->addComponent<Skin>();
    auto* spin = model->addComponent<eng::Animator>();
    // CheckOperationUp plays this state by its name, "rotate", so the two must agree.
    spin->states.push_back(turnAround(kYaw));
    skin->mAni = spin;
    skins->mSkinTabel.emplace_back(skin);
  }

  // The surface the swipe is read from, between the camera and the skins.
  eng::Object* drag = e.createObject("DragSurface", root);
  // The swipe's ray cast is masked to this layer, so the surface must be on it or no drag is ever
  // measured.
  drag->setLayer(kSkinDragLayer);
  drag->transform().setPosition({0, 1.0f, -2.0f});
  // Wide and thin: the hit point's x follows the finger across the view, at nearly the same depth
  // throughout.
  drag->addComponent<eng::BoxCollider>()->size = {40, 20, 0.1f};

  // The shop: the title, the back button and the three states.
  eng::Object* canvas = ui::Canvas(e, "ShopCanvas", 5);
  canvas->setParent(root, false);
  auto* shop = canvas->addComponent<ShopPanel>();
  // Through this link the carousel tells the shop which skin to describe after a swipe.
  skins->mShopPanel = shop;
  eng::Ref<ShopPanel> s(shop);
  eng::Text* title = ui::AddText(*ui::Node(e, canvas, "Title", {0.5f, 1}, {0, -190}, {700, 130}),
                                 "CANNONS", 96, art::kInk);
  title->outline = false;
  eng::Object* back =
      button(e, canvas, "Back", {0, 1}, {120, -190}, {150, 150}, {1, 1, 1, 0.95f}, "", [s] {
        if (s) s->BackToGame();
      });
  eng::Object* arrow = ui::Node(e, back, "Icon", {0.5f, 0.5f}, {0, 0}, {100, 100});
  ui::AddImage(e, *arrow, art::kIconArrow, art::kInk);
  arrow->transform().setLocalScale({-1, 1, 1});  // pointing back
  // One arrow icon serves both sides: -1 places it at x = -440 and mirrors it, 1 places it at 440
  // as drawn.
  for (float side : {-1.0f, 1.0f}) {
    eng::Object* hint = ui::Node(e, canvas, "Swipe", {0.5f, 0.5f}, {side * 440, 120}, {90, 90});
    ui::AddImage(e, *hint, art::kIconArrow, {0.22f, 0.2f, 0.3f, 0.35f});
    hint->transform().setLocalScale({side, 1, 1});
  }

  // The three state groups share the bottom centre of the screen and overlap, which works because
  // ChangeShopPanelState shows one of them at a time.
  eng::Object* have = button(e, canvas, "Start", {0.5f, 0}, {0, 330}, {560, 170},
                             {0.36f, 0.8f, 0.45f, 1}, "START", [s] {
                               if (s) s->UseCurrentCannonToStart();
                             });
  shop->mHaveImage = have;
  eng::Object* look = button(e, canvas, "Unlock", {0.5f, 0}, {0, 330}, {560, 170},
                             {0.98f, 0.62f, 0.2f, 1}, "", [s] {
                               if (s) s->LookAd();
                             });
  ui::AddImage(e, *ui::Node(e, look, "Film", {0, 0.5f}, {110, 0}, {100, 100}), art::kIconFilm,
               art::kWhite);
  ui::AddText(*ui::Node(e, look, "Caption", {0.5f, 0.5f}, {50, 0}, {380, 120}), "UNLOCK", 60);
  shop->mLookAdImage = look;
  eng::Object* lock = ui::Node(e, canvas, "Locked", {0.5f, 0}, {0, 360}, {760, 300});
  ui::AddImage(e, *lock, art::kPanel, {1, 1, 1, 0.9f});
  ui::AddImage(e, *ui::Node(e, lock, "Lock", {0, 0.5f}, {120, 0}, {130, 130}), art::kIconLock,
               art::kInk);
  // Both lines start empty; ChangeShopPanelState writes them when a locked skin is selected.
  shop->mClearLevelText = ui::AddText(
      *ui::Node(e, lock, "Clear", {0.5f, 0.5f}, {70, 50}, {520, 90}), "", 56, art::kInk);
  shop->mClearLevelText->outline = false;
  shop->mUnlockLevelText = ui::AddText(
      *ui::Node(e, lock, "Progress", {0.5f, 0.5f}, {70, -60}, {520, 90}), "", 56, art::kCoral);
  shop->mUnlockLevelText->outline = false;
  shop->mLockImage = lock;
}

void BuildWatchGetSkinPanel(eng::Engine& e, MainUI& hud) {
  art::RegisterSprites(e);
  eng::Object* root = ui::Canvas(e, "WatchGetSkinPanel", 16);
  auto* offer = root->addComponent<WatchGetSkinPanel>();
  hud.mWatchGetSkinPanel = offer;
  eng::Ref<WatchGetSkinPanel> o(offer);
  offer->mRotateSpeed = 70.0f;

  // The display models, far away on their own layer, and the camera that
  // draws only that layer into the offer's picture.
  eng::Object* stage = e.createObject("SkinPreview");
  stage->transform().setPosition(kPreviewSpot);
  // Starts at 1 because the first cannon is never on offer, so entry 0 of the list holds skin 1
  // and entry 4 skin 5.
  for (int k = 1; k < static_cast<int>(CannonNames().size()); ++k) {
    eng::Object* model = BuildCannonModel(e, k, stage);
    // The models all stand on the same spot, so they start hidden and the one on offer is to be
    // shown alone.
    model->setActive(false);
    offer->mDangong.emplace_back(model);
  }
  // After the loop, so that every part of every model is moved; a part left on another layer would
  // be missing from the picture.
  setLayerDeep(*stage, kSkinPreviewLayer);
  eng::Object* rtCam = e.createObject("PreviewCamera", stage);
  rtCam->transform().setLocalPosition({0, 1.4f, -4.2f});
  // The camera's position is local to the stage, but the point it looks at is given in the world,
  // hence the added spot: (200, 0.75, 0).
  rtCam->transform().lookAt(kPreviewSpot + eng::Vec3(0, 0.75f, 0));
  auto* camera = rtCam->addComponent<eng::Camera>();
  camera->fieldOfView = 38.0f;
  camera->backgroundColor = {0.98f, 0.9f, 0.72f, 1};
  // Exactly one bit is set, the counterpart of the bit the shop's camera clears.
  camera->cullingMask = 1u << kSkinPreviewLayer;
  camera->depth = -1.0f;
  camera->frameInterval = 2;  // a slow turn: 30 pictures a second look the same
  // The texture is shared: the camera draws into it here, and the card's picture below shows the
  // same object.
  camera->targetTexture = std::make_shared<eng::RenderTexture>();
  camera->targetTexture->name = "SkinPreview";
  camera->targetTexture->width = camera->targetTexture->height = 512;  // until the offer sizes it
  // The camera starts switched off, so nothing is drawn into the texture until it is activated.
  rtCam->setActive(false);
  offer->mRTCamera = rtCam;

  // The dimming covers the whole canvas and takes touches, so a tap beside the card does not reach
  // the HUD under it.
  ui::AddImage(e, *ui::Fill(e, root, "Dim"), "", {0.08f, 0.06f, 0.14f, 0.72f})->raycastTarget =
      true;
  eng::Object* card = ui::Node(e, root, "Card", {0.5f, 0.5f}, {0, 60}, {880, 1200});
  ui::AddImage(e, *card, art::kPanel, art::kWhite)->raycastTarget = true;
  eng::Text* title = ui::AddText(*ui::Node(e, card, "Title", {0.5f, 1}, {0, -110}, {800, 120}),
                                 "NEW CANNON!", 92, art::kCoral);
  title->outline = false;
  eng::Object* picture = ui::Node(e, card, "Picture", {0.5f, 0.5f}, {0, 90}, {640, 640});
  ui::AddImage(e, *picture, "", art::kWhite)->renderTexture = camera->targetTexture;
  offer->mPicture = picture;

  // The free and the paid button lie on the same place and make the same call; which of them
  // applies is the panel's matter, not the button's.
  auto take = [o] {
    if (o) o->WatchToUseSkin();
  };
  eng::Object* free = button(e, card, "Take", {0.5f, 0}, {0, 250}, {560, 160},
                             {0.36f, 0.8f, 0.45f, 1}, "TAKE IT", take);
  offer->mNoPlayButton = free;
  eng::Object* paid =
      button(e, card, "Watch", {0.5f, 0}, {0, 250}, {560, 160}, {0.98f, 0.62f, 0.2f, 1}, "", take);
  ui::AddImage(e, *ui::Node(e, paid, "Film", {0, 0.5f}, {110, 0}, {100, 100}), art::kIconFilm,
               art::kWhite);
  ui::AddText(*ui::Node(e, paid, "Caption", {0.5f, 0.5f}, {50, 0}, {380, 120}), "GET IT", 60);
  eng::Object* waiting = ui::Node(e, paid, "NoVideo", {1, 1}, {-20, -20}, {70, 70});
  ui::AddImage(e, *waiting, art::kDisc, {0.55f, 0.53f, 0.6f, 1});
  ui::AddText(*ui::Fill(e, waiting, "Dots"), "...", 40);
  // A badge on the corner of the paid button. AutoPlayer presses that button only while the badge
  // is hidden.
  offer->mIconAd = waiting;
  offer->mPlayButton = paid;
  eng::Object* no = ui::Node(e, card, "NoThanks", {0.5f, 0}, {0, 100}, {400, 124});
  // Almost invisible, yet it gives the plain words a touch area of 400 by 124.
  ui::AddImage(e, *no, "", {1, 1, 1, 0.01f});
  offer->mNoThanks = ui::AddButton(*no, [o] {
    if (o) o->NoThanks();
  });
  eng::Text* noText =
      ui::AddText(*ui::Fill(e, no, "Label"), "No thanks", 50, {0.45f, 0.43f, 0.52f, 1});
  noText->outline = false;
  root->setActive(false);
}

}  // namespace crumble
