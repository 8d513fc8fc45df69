/*
 * Builds the HUD canvas and the settings panel in code and hands each piece that changes during
 * play to MainUI or SettingPanel, which do the work from then on. Button callbacks hold a Ref to
 * their panel and test it before calling, so a tap that arrives after the panel is gone does
 * nothing. Whether the scene is a workshop try is read once, while building, so sTrial must be set
 * before the scene loads. The result, rating, new-skin and hidden tool panels are added last by
 * their own builders.
 */
#include "game/boot/hud_scene.h"

#include "engine/animation/animator.h"
#include "engine/render/camera.h"
#include "engine/scene/engine.h"
#include "engine/ui/sprites.h"
#include "game/battle/battle_controller.h"
#include "game/boot/id_asset.h"
#include "game/boot/main_ui.h"
#include "game/boot/setting_panel.h"
#include "game/boot/ui_art.h"
#include "game/boot/ui_build.h"
#include "game/rewards/result_content.h"
#include "game/skins/skin_content.h"
#include "game/tools/tools_content.h"
#include "game/tools/visual_helpers.h"
#include "game/tools/workshop.h"

namespace crumble {

namespace {

const eng::Color kShade{0.15f, 0.12f, 0.22f, 0.35f};

/// The button's press pulse: a quick squeeze and spring back.
void addShell(eng::Animator& a, const std::string& path) {
  // The scale goes from 1 to 0.86 at 0.08 s, to 1.06 at 0.18 s and back to 1 at 0.25 s, the
  // state's length. Because it ends where it began, repeated presses leave no change in size.
  eng::AnimationStateDef shell;
  shell.name = "UI_MainPanel_shell";
  shell.length = 0.25f;
  shell.tracks.push_back({path,
                          eng::TrackProperty::LocalScale,
                          {{0.0f, eng::Vec4(1)},
                           {0.08f, eng::Vec4(0.86f)},
                           {0.18f, eng::Vec4(1.06f)},
                           {0.25f, eng::Vec4(1)}},
                          nullptr});
  a.states.push_back(shell);
}

// Pointers into one fire button, owned by the scene. `count` is null for a button without a stock.
struct FireButton {
  eng::Image* face;
  eng::Image* icon;
  eng::Text* count;
  eng::Animator* animator;
};

FireButton fireButton(eng::Engine& engine, eng::Object* hud, const char* name, float y,
                      const char* icon, bool counted, std::function<void()> onClick) {
  // Two nested nodes: the outer one holds the place, the fade group and the animator, while the
  // inner "Pulse" carries the face, the button, the icon and the badge. The press animation scales
  // only the inner node, so the parts squeeze together and the outer node's layout stays
  // untouched.
  eng::Object* o = ui::Node(engine, hud, name, {1, 0}, {-130, y}, {170, 170});
  o->addComponent<eng::CanvasGroup>();
  o->addComponent<ShowHideImage>();
  eng::Object* pulse = ui::Fill(engine, o, "Pulse");
  // Until the stock is known, a counted shot shows the empty face.
  eng::Image* face =
      ui::AddImage(engine, *pulse, counted ? art::kButtonNone : art::kButtonHave, art::kWhite);
  ui::AddButton(*pulse, std::move(onClick));
  eng::Object* ic = ui::Node(engine, pulse, "Icon", {0.5f, 0.5f}, {0, 0}, {96, 96});
  eng::Image* iconImage = ui::AddImage(engine, *ic, icon, art::kInk);
  eng::Text* count = nullptr;
  if (counted) {
    eng::Object* badge = ui::Node(engine, pulse, "Count", {1, 1}, {-14, -14}, {70, 70});
    ui::AddImage(engine, *badge, art::kDisc, art::kCoral);
    count = ui::AddText(*ui::Fill(engine, badge, "Label"), "0", 44);
  }
  auto* animator = o->addComponent<eng::Animator>();
  // The track finds its target by this path, so it must match the name of the child made above.
  addShell(*animator, "Pulse");
  return {face, iconImage, count, animator};
}

eng::Object* settingRow(eng::Engine& engine, eng::Object* panel, const char* label, float y,
                        std::function<void()> on, std::function<void()> off, eng::Object*& onMark,
                        eng::Object*& offMark) {
  // Builds a label and a two-part switch. The marks of the two halves come back through `onMark`
  // and `offMark`; both are left active here, so the row itself does not say which setting is on.
  eng::Object* row = ui::Node(engine, panel, label, {0.5f, 0.5f}, {0, y}, {720, 130});
  eng::Text* text = ui::AddText(*ui::Node(engine, row, "Label", {0, 0.5f}, {150, 0}, {300, 100}),
                                label, 54, art::kInk);
  text->outline = false;
  text->alignment = eng::TextAnchor::MiddleLeft;
  eng::Object* sw = ui::Node(engine, row, "Switch", {1, 0.5f}, {-190, 0}, {340, 136});
  ui::AddImage(engine, *sw, art::kPanel, {0.88f, 0.87f, 0.92f, 1});
  // Each half is 164 wide and centred 84 from the middle, so it covers 2 to 166 on its side: a gap
  // of 4 between the halves and a rim of 4 inside the 340 wide switch.
  auto half = [&](const char* name, float x, const char* caption, std::function<void()> fn,
                  eng::Color lit, eng::Object*& mark) {
    eng::Object* h = ui::Node(engine, sw, name, {0.5f, 0.5f}, {x, 0}, {164, 124});
    // Almost transparent, yet still an image on the button's own node, so the half has a surface
    // to tap even while its Lit mark is hidden.
    ui::AddImage(engine, *h, art::kPanel, {1, 1, 1, 0.01f});
    ui::AddButton(*h, std::move(fn));
    // Made before the caption, so that the caption lies over the lit colour.
    mark = ui::Fill(engine, h, "Lit");
    ui::AddImage(engine, *mark, art::kPanel, lit);
    eng::Text* t = ui::AddText(*ui::Fill(engine, h, "Caption"), caption, 44);
    t->outline = false;
    t->color = art::kInk;
  };
  half("On", -84, "ON", std::move(on), {0.45f, 0.85f, 0.5f, 1}, onMark);
  half("Off", 84, "OFF", std::move(off), {0.72f, 0.7f, 0.78f, 1}, offMark);
  return row;
}

}  // namespace

void BuildHudScene(eng::Engine& engine, eng::Scene&) {
  art::RegisterSprites(engine);
  auto& sprites = eng::SpriteRegistry::of(engine);

  eng::Object* camera = engine.createObject("MainUICamera");
  auto* uiCamera = camera->addComponent<eng::Camera>();
  // The camera object starts inactive; MainUI gets the component below and can still reach it
  // through that.
  camera->setActive(false);

  eng::Object* hud = ui::Canvas(engine, "HUD");
  auto* main = hud->addComponent<MainUI>();
  main->mLoadStageName = "Level";
  main->mMainUICamera = uiCamera;
  // Looked up by name, which needs the RegisterSprites call above to have run.
  main->mNoSprite = sprites.find(art::kButtonNone);
  main->mHaveSprite = sprites.find(art::kButtonHave);
  main->mSelectSprite = sprites.find(art::kButtonSelect);

  // The level badges with the progress bar between them.
  eng::Object* top = ui::Node(engine, hud, "LevelBar", {0.5f, 1}, {0, -190}, {760, 150});
  auto badge = [&](const char* name, float x, eng::Color c) {
    eng::Object* b = ui::Node(engine, top, name, {0.5f, 0.5f}, {x, 0}, {140, 140});
    ui::AddImage(engine, *b, art::kDisc, c);
    eng::Object* box = ui::Fill(engine, b, "Number");
    // The box stretches over the 140 wide disc, so a width delta of -26 leaves 114 for the digits.
    // That is the width shrinkToFit has to work with.
    box->getComponent<eng::RectTransform>()->sizeDelta = {-26, 0};  // the disc's inner width
    eng::Text* number = ui::AddText(*box, "1", 68);
    number->shrinkToFit = true;  // level 1000 and on keep inside the disc
    return number;
  };
  // The discs reach inward to 150 from the centre (220 less a radius of 70) and the 290 wide bar
  // reaches out to 145, so 5 stays clear on each side.
  main->mLevelNumText = badge("Current", -220, art::kCoral);
  main->mLevelNumText2 = badge("Next", 220, {0.62f, 0.6f, 0.7f, 1});
  eng::Object* bar = ui::Node(engine, top, "Progress", {0.5f, 0.5f}, {0, 0}, {290, 44});
  ui::AddImage(engine, *bar, art::kPanel, kShade);
  eng::Object* fill = ui::Node(engine, bar, "Fill", {0.5f, 0.5f}, {0, 0}, {274, 28});
  main->mProgress = ui::AddImage(engine, *fill, art::kPanel, {0.36f, 0.86f, 0.48f, 1});
  main->mProgress->type = eng::ImageType::Filled;
  main->mProgress->fillAmount = 0.0f;
  main->mProgressGameobject = bar;
  // The bar starts hidden and empty; MainUI holds both the bar object and its fill, to show the
  // one and move the other.
  bar->setActive(false);

  // The shop (with its new-skin mark) and the settings.
  eng::Object* shop = ui::Node(engine, hud, "Shop", {0, 1}, {120, -190}, {150, 150});
  ui::AddImage(engine, *shop, art::kPanel, {1, 1, 1, 0.92f});
  // Copied into the callbacks below in place of the raw pointer, so they can tell when the HUD is
  // gone.
  eng::Ref<MainUI> hudRef(main);
  main->mShopButton = ui::AddButton(*shop, [hudRef] {
    if (hudRef) hudRef->ChangeSkinScene();
  });
  ui::AddImage(engine, *ui::Node(engine, shop, "Icon", {0.5f, 0.5f}, {0, 0}, {110, 110}),
               art::kIconCannon, art::kInk);
  eng::Object* mark = ui::Node(engine, shop, "NewSkin", {1, 1}, {-12, -12}, {44, 44});
  ui::AddImage(engine, *mark, art::kDisc, {0.95f, 0.2f, 0.2f, 1});
  main->mShopTipMark = mark;
  // Hidden at first, so the mark shows only once something finds a new skin to point at.
  mark->setActive(false);
  if (BattleController::sTrial) {
    // A tower tried from the workshop: no cannons to win, and a way back
    // under the shop's place (clear of the level badge on a narrow phone).
    shop->setActive(false);
    // The back gesture finds this button by the name "TrialBack" directly under the HUD. Under
    // another name the gesture would answer Held and the try could not be left that way.
    eng::Object* back = ui::Node(engine, hud, "TrialBack", {0, 1}, {130, -350}, {200, 140});
    ui::AddImage(engine, *back, art::kPanel, {0.3f, 0.5f, 0.9f, 1});
    ui::AddButton(*back, [] { Workshop::LeaveTrial(); });
    ui::AddText(*ui::Fill(engine, back, "Caption"), "BACK", 48)->shrinkToFit = true;
  }
  eng::Object* gear = ui::Node(engine, hud, "Settings", {1, 1}, {-120, -190}, {150, 150});
  ui::AddImage(engine, *gear, art::kPanel, {1, 1, 1, 0.92f});
  ui::AddButton(*gear, [hudRef] {
    if (hudRef) hudRef->OpenSettingPanel();
  });
  ui::AddImage(engine, *ui::Node(engine, gear, "Icon", {0.5f, 0.5f}, {0, 0}, {104, 104}),
               art::kIconGear, art::kInk);

  // The fire modes, stacked at the lower right.
  const FireButton normal = fireButton(engine, hud, "Normal", 640, art::kIconBall, false, [hudRef] {
    if (hudRef) hudRef->ChangeNormal();
  });
  const FireButton burst =
      fireButton(engine, hud, "Constant", 450, art::kIconBurst, true, [hudRef] {
        if (hudRef) hudRef->ChangeConstant();
      });
  const FireButton ray = fireButton(engine, hud, "Ray", 260, art::kIconRay, true, [hudRef] {
    if (hudRef) hudRef->ChangeRay();
  });
  main->mCurrentNormalImage = normal.face;
  main->mCurrentConstantImage = burst.face;
  main->mCurrentRayImage = ray.face;
  main->mCurrentConstantText = burst.count;
  main->mCurrentRayText = ray.count;
  main->mConstantIcon = burst.icon;
  main->mRayIcon = ray.icon;
  // Play starts in normal mode, so its face takes the selected look in place of the one fireButton
  // gave it.
  normal.face->sprite = main->mSelectSprite;
  // The order is normal, burst, ray. Code that picks an animator by position depends on it.
  main->mButtonAni = {normal.animator, burst.animator, ray.animator};

  // The drag hint: a hand sliding along an arrow.
  eng::Object* hint = ui::Node(engine, hud, "DragToStart", {0.5f, 0}, {0, 470}, {600, 220});
  eng::Object* arrow = ui::Node(engine, hint, "Arrow", {0.5f, 0.5f}, {0, 40}, {360, 110});
  ui::AddImage(engine, *arrow, art::kIconArrow, {1, 1, 1, 0.85f});
  eng::Object* hand = ui::Node(engine, hint, "Hand", {0.5f, 0.5f}, {-140, -10}, {130, 130});
  ui::AddImage(engine, *hand, art::kIconHand, art::kWhite);
  eng::Text* drag = ui::AddText(*ui::Node(engine, hint, "Caption", {0.5f, 0}, {0, 0}, {600, 70}),
                                "DRAG TO AIM", 48);
  (void)drag;
  auto* slide = hint->addComponent<eng::Animator>();
  eng::AnimationStateDef loop;
  loop.name = "Slide";
  loop.length = 1.6f;
  loop.loop = true;
  // The hand takes 1.1 s to go from -140 to 140 and 0.5 s to return. The last key equals the
  // first, so the loop restarts without a jump, and both equal the place the hand was laid out at.
  loop.tracks.push_back({"Hand",
                         eng::TrackProperty::LocalPosition,
                         {{0.0f, eng::Vec4(-140, -10, 0, 0)},
                          {1.1f, eng::Vec4(140, -10, 0, 0)},
                          {1.6f, eng::Vec4(-140, -10, 0, 0)}},
                         [](eng::Object& o, const eng::Vec4& v) {
                           // Writes the anchored position, the same measure the hand was placed
                           // with, so the keys can use layout numbers. A target without a
                           // RectTransform is left alone.
                           if (auto* r = o.getComponent<eng::RectTransform>())
                             r->anchoredPosition = {v.x, v.y};
                         }});
  // Replaces the LocalPosition given above, so that the values go through the setter instead of
  // straight to the transform.
  loop.tracks.back().property = eng::TrackProperty::Custom;
  slide->states.push_back(loop);
  slide->defaultState = "Slide";
  main->mDragToStartImage = hint;

  // The settings panel: a dimmed screen, switches, restart and close.
  eng::Object* settings = ui::Canvas(engine, "SettingsPanel", 10);
  auto* panel = settings->addComponent<SettingPanel>();
  eng::Object* dim = ui::Fill(engine, settings, "Dim");
  ui::AddImage(engine, *dim, "", {0.08f, 0.06f, 0.14f, 0.6f})->raycastTarget =
      true;  // the game below waits
  // "Card" here and "Close" further down form the path "Card/Close" by which the back gesture
  // finds the close button. Renaming either would leave the gesture unable to close the settings.
  eng::Object* card = ui::Node(engine, settings, "Card", {0.5f, 0.5f}, {0, 40}, {860, 900});
  ui::AddImage(engine, *card, art::kPanel, art::kWhite)->raycastTarget = true;
  eng::Text* title = ui::AddText(*ui::Node(engine, card, "Title", {0.5f, 1}, {0, -110}, {700, 120}),
                                 "SETTINGS", 80, art::kInk);
  title->outline = false;
  eng::Ref<SettingPanel> p(panel);
  // Left unset here: settingRow assigns all four through its reference parameters before they are
  // read below.
  eng::Object *soundOn, *soundOff, *hapticOn, *hapticOff;
  settingRow(
      engine, card, "SOUND", 150,
      [p] {
        if (p) p->SoundOn();
      },
      [p] {
        if (p) p->SoundOff();
      },
      soundOn, soundOff);
  settingRow(
      engine, card, "HAPTICS", -10,
      [p] {
        if (p) p->HapticOn();
      },
      [p] {
        if (p) p->HapticOff();
      },
      hapticOn, hapticOff);
  // SettingPanel gets both marks of each switch, so it can light one half and hide the other.
  panel->mSoundOn = soundOn;
  panel->mSoundOff = soundOff;
  panel->mHapticOn = hapticOn;
  panel->mHapticOff = hapticOff;
  eng::Object* restart = ui::Node(engine, card, "Restart", {0.5f, 0}, {0, 150}, {520, 140});
  ui::AddImage(engine, *restart, art::kPanel, art::kCoral);
  ui::AddButton(*restart, [p] {
    if (p) p->Restart();
  });
  ui::AddText(*ui::Fill(engine, restart, "Caption"), "RESTART", 60);
  // Centred at 305 and 130 high, it starts at 240, which is 20 above the top of the restart button
  // (150 plus half of 140).
  eng::Object* workshop = ui::Node(engine, card, "Workshop", {0.5f, 0}, {0, 305}, {520, 130});
  ui::AddImage(engine, *workshop, art::kPanel, {0.3f, 0.5f, 0.9f, 1});
  ui::AddButton(*workshop, [p] {
    if (p) p->OpenWorkshop();
  });
  ui::AddText(*ui::Fill(engine, workshop, "Caption"), "WORKSHOP", 56);
  eng::Object* close = ui::Node(engine, card, "Close", {1, 1}, {-80, -80}, {124, 124});
  ui::AddImage(engine, *close, art::kDisc, {0.9f, 0.88f, 0.94f, 1});
  ui::AddButton(*close, [p] {
    if (p) p->CloseSettingPanel();
  });
  ui::AddImage(engine, *ui::Node(engine, close, "Icon", {0.5f, 0.5f}, {0, 0}, {56, 56}),
               art::kIconClose, art::kInk);
  // Closed only once all its children are built. MainUI keeps the panel component, through which
  // the inactive panel can still be opened.
  settings->setActive(false);
  main->mSettingPanel = panel;

  BuildResultPanel(engine, *main);
  // Loads the id asset here, since this scene holds no reference to the one the services use.
  BuildRatePanel(engine, *main, LoadIDAsset(engine));
  BuildWatchGetSkinPanel(engine, *main);
  BuildHiddenTools(engine, *hud);
}

}  // namespace crumble
