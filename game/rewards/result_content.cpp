/*
 * Builds two panels in code, the level's result panel and the rating prompt, and leaves both
 * inactive for other code to show. Each builder creates its objects, stores references to them in
 * the panel component, and puts that component in the HUD. The small helpers above the builders
 * make animation tracks and states; the animators built from them are driven through trigger and
 * state names, so those strings must agree with the code that uses them. Button callbacks hold a
 * reference to the panel and test it before each call.
 */
#include "game/rewards/result_content.h"

#include <string>
#include <vector>

#include "engine/animation/animator.h"
#include "engine/scene/engine.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/sprites.h"
#include "engine/ui/text_layout.h"
#include "game/boot/id_asset.h"
#include "game/boot/main_ui.h"
#include "game/boot/ui_art.h"
#include "game/boot/ui_build.h"
#include "game/rewards/rate_game_panel.h"
#include "game/rewards/settle_panel.h"
#include "game/tools/visual_helpers.h"

namespace crumble {

namespace {

const eng::Color kSlot{1, 1, 1, 0.22f};

// Places in the panel, from its top centre (canvas units, 1080 x 1920).
const eng::Vec2 kStarSlot[3] = {{-230, -640}, {0, -600}, {230, -640}};
const float kStarSize[3] = {180, 230, 180};
// Has to match the star built inside BottomStars: that row sits at (0, -1250) and its star 300
// left of the centre. The flying stars land here and FlyStar starts here, so moving the row means
// changing this too.
const eng::Vec2 kCounterStar{-300, -1250};  // the star of the bar under the chest
const eng::Vec2 kChest{0, -1000};

// Anchors a node to the parent's top centre, so y runs negative down the screen and the layout
// keeps its distance from the top edge on taller screens.
eng::Object* top(eng::Engine& e, eng::Object* parent, const char* name, eng::Vec2 pos,
                 eng::Vec2 size) {
  return ui::Node(e, parent, name, {0.5f, 1}, pos, size);
}

eng::Vec4 v(float x, float y = 0, float z = 0) {
  return {x, y, z, 0};
}

/// A track of the anchored position of the object at `path`.
eng::AnimationTrack placeTrack(const std::string& path, std::vector<eng::AnimationKey> keys) {
  // The anchored position has no built-in property here, so the track is Custom and `apply` writes
  // x and y of each sampled value into the RectTransform. An object without one is left alone.
  eng::AnimationTrack t;
  t.path = path;
  t.property = eng::TrackProperty::Custom;
  t.keys = std::move(keys);
  t.apply = [](eng::Object& o, const eng::Vec4& p) {
    if (auto* r = o.getComponent<eng::RectTransform>()) r->anchoredPosition = {p.x, p.y};
  };
  return t;
}

// An empty path means the object that carries the animator; other paths name its descendants, as
// in "TwoCard/Burst".
eng::AnimationTrack scaleTrack(const std::string& path, std::vector<eng::AnimationKey> keys) {
  return {path, eng::TrackProperty::LocalScale, std::move(keys), nullptr};
}

// `next` names the state that follows once this one has run its length; left empty, no follower is
// set.
eng::AnimationStateDef state(const std::string& name, float length,
                             std::vector<eng::AnimationTrack> tracks, std::string next = "") {
  eng::AnimationStateDef s;
  s.name = name;
  s.length = length;
  s.tracks = std::move(tracks);
  s.next = std::move(next);
  return s;
}

/// Star k: hidden, then popping into its slot, where it stays while a copy
/// of it flies to the counter under the chest (the landing is the panel's event).
eng::Animator* flyingStar(eng::Engine& e, eng::Object* content, int k) {
  // The star object is the one that stays in the slot, and Flyer is its child, the copy that
  // travels. The animator sits on the star, so "" addresses the slot star and "Flyer" the copy.
  eng::Object* star = top(e, content, ("Star" + std::to_string(k)).c_str(), kStarSlot[k],
                          {kStarSize[k], kStarSize[k]});
  ui::AddImage(e, *star, art::kStar, art::kGold);
  eng::Object* flyer =
      ui::Node(e, star, "Flyer", {0.5f, 0.5f}, {0, 0}, {kStarSize[k], kStarSize[k]});
  ui::AddImage(e, *flyer, art::kStar, art::kGold);
  star->addComponent<StarEvent>();
  auto* a = star->addComponent<eng::Animator>();
  // The flight, in the slot's own units: from the slot to the counter.
  const eng::Vec4 land = v(kCounterStar.x - kStarSlot[k].x, kCounterStar.y - kStarSlot[k].y);
  // Shared by Hidden, Appear and Gone, so the copy is at zero scale in each state but Fly. Without
  // it the copy would sit on top of the slot star.
  const auto hidden = scaleTrack("Flyer", {{0, v(0, 0, 1)}});
  a->states.push_back(state("Hidden", 0.01f, {scaleTrack("", {{0, v(0, 0, 1)}}), hidden}));
  eng::AnimationStateDef appear = state(
      "Appear", 0.45f,
      {scaleTrack("", {{0, v(0, 0, 1)}, {0.25f, v(1.3f, 1.3f, 1)}, {0.45f, v(1, 1, 1)}}), hidden});
  // The shots line counts down once per panel: star 0 appears whenever it
  // has anything to count (two stars or more).
  if (k == 0) appear.events.push_back({0.45f, "GetPoint30To20", ""});
  // push_back copies the state, so the event for star 0 has to be added before this line.
  a->states.push_back(appear);
  // `land` is an offset from the slot because Flyer is anchored to the star's centre. For star 0
  // it is (-300 + 230, -1250 + 640) = (-70, -610); for star 2 it is (-530, -610). The slot star is
  // held at full size meanwhile, since scaling it would scale the copy and its path as well.
  eng::AnimationStateDef fly =
      state("Fly", 0.55f,
            {scaleTrack("", {{0, v(1, 1, 1)}}), placeTrack("Flyer", {{0, v(0, 0)}, {0.55f, land}}),
             scaleTrack("Flyer", {{0, v(1, 1, 1)}, {0.55f, v(0.35f, 0.35f, 1)}})},
            "Gone");
  // Fires at 0.55 s, the time of the last position key, so the landing is reported when the copy
  // has reached the counter.
  fly.events.push_back({0.55f, "OnStarMoveFinish", ""});
  a->states.push_back(fly);
  // Keeps the slot star at full size and hides the landed copy, which is how the star remains
  // after the flight.
  a->states.push_back(state("Gone", 0.01f, {scaleTrack("", {{0, v(1, 1, 1)}}), hidden}));
  a->transitions = {{"Any", "canAppear", "Appear"}, {"Any", "canFly", "Fly"}};
  a->defaultState = "Hidden";
  // Hides the star from the moment it is built, before the animator has applied its Hidden state.
  star->transform().setLocalScale({0, 0, 1});
  return a;
}

/// A reward card: a white card with the shot's picture and a "+N" label.
eng::Object* card(eng::Engine& e, eng::Object* parent, const char* name, eng::Vec2 pos,
                  const char* icon, eng::Image** picture, eng::Text** count,
                  eng::Text** second = nullptr) {
  // `picture` and `second` may be null, but `count` is written without a test and must point
  // somewhere. Count2 has the same place and size as Count, so the two labels would overprint if
  // both had text.
  eng::Object* c = ui::Node(e, parent, name, {0.5f, 0.5f}, pos, {280, 380});
  ui::AddImage(e, *c, art::kPanel, art::kWhite);
  eng::Object* pic = ui::Node(e, c, "Picture", {0.5f, 0.5f}, {0, 50}, {180, 180});
  eng::Image* img = ui::AddImage(e, *pic, icon, art::kInk);
  if (picture) *picture = img;
  eng::Text* t =
      ui::AddText(*ui::Node(e, c, "Count", {0.5f, 0}, {0, 80}, {260, 100}), "", 76, art::kCoral);
  t->outline = false;
  *count = t;
  if (second) {
    eng::Text* t2 =
        ui::AddText(*ui::Node(e, c, "Count2", {0.5f, 0}, {0, 80}, {260, 100}), "", 76, art::kCoral);
    t2->outline = false;
    *second = t2;
  }
  return c;
}

}  // namespace

// Creates the whole result panel and fills in the references SettlePanel works with. The sprites
// are registered first because the lookups further down fetch them from the registry.
void BuildResultPanel(eng::Engine& e, MainUI& hud) {
  art::RegisterSprites(e);
  auto& sprites = eng::SpriteRegistry::of(e);
  eng::Object* root = ui::Canvas(e, "SettlePanel", 15);
  auto* p = root->addComponent<SettlePanel>();
  hud.mSettlePanel = p;
  // The button callbacks can outlast the panel, so they capture this reference rather than the raw
  // pointer.
  eng::Ref<SettlePanel> panel(p);

  ui::AddImage(e, *ui::Fill(e, root, "Dim"), "", {0.08f, 0.06f, 0.14f, 0.72f})->raycastTarget =
      true;  // the level waits under the panel
  eng::Object* content = ui::Fill(e, root, "Content");

  // The verdict: the title and the shots line ("LESS THAN" 10 "SHOTS").
  p->mTittleText =
      ui::AddText(*top(e, content, "Title", {0, -300}, {1000, 170}), "", 124, art::kGold);
  // The line is laid out from its texts' widths: any count fits between the words.
  eng::Object* shotsLine = top(e, content, "ShotsLine", {0, -450}, {1000, 110});
  // The children are created with a nominal width of 10 and placed by the layout, so the order of
  // the lineText calls is the order of the words on screen.
  shotsLine->addComponent<eng::HorizontalLayout>()->spacing = 22;
  auto lineText = [&](const char* name, const char* text, float size, eng::Color color) {
    return ui::AddText(*ui::Node(e, shotsLine, name, {0.5f, 0.5f}, {0, 0}, {10, 110}), text, size,
                       color);
  };
  p->mLessThanText = lineText("LessThan", "", 54, art::kWhite);
  p->mShotedBallCountText = lineText("Shots", "15", 88, art::kCoral);
  lineText("ShotsWord", "SHOTS", 54, art::kWhite);

  // The stars collected so far, top left above the level badges, inside
  // the width a tall phone shows (about 880 of the 1080 units).
  eng::Object* badge = top(e, content, "StarTotal", {-300, -60}, {220, 90});
  ui::AddImage(e, *badge, art::kPanel, {0, 0, 0, 0.3f});
  ui::AddImage(e, *ui::Node(e, badge, "Icon", {0, 0.5f}, {50, 0}, {70, 70}), art::kStar,
               art::kGold);
  p->mStarCountText =
      ui::AddText(*ui::Node(e, badge, "Count", {0.5f, 0.5f}, {30, 0}, {130, 80}), "0", 54);

  // Three star slots, and the stars that fill them.
  for (int k = 0; k < 3; ++k)
    ui::AddImage(e, *top(e, content, "Slot", kStarSlot[k], {kStarSize[k], kStarSize[k]}),
                 art::kStar, kSlot);
  // Star k goes with slot k, and the vector keeps that order, left to right.
  for (int k = 0; k < 3; ++k) p->mStarsAni.emplace_back(flyingStar(e, content, k));

  // The smile after the stars, bobbing.
  eng::Object* smile = top(e, content, "Smile", {0, -800}, {130, 130});
  ui::AddImage(e, *smile, art::kIconSmile, art::kGold);
  auto* bob = smile->addComponent<eng::Animator>();
  eng::AnimationStateDef bobbing =
      state("Bob", 1.2f,
            {scaleTrack("", {{0, v(1, 1, 1)}, {0.6f, v(1.15f, 1.15f, 1)}, {1.2f, v(1, 1, 1)}})});
  // The first and last keys both have scale 1, so the loop restarts without a jump. The flag must
  // be set before the state is copied into the animator.
  bobbing.loop = true;
  bob->states.push_back(bobbing);
  bob->defaultState = "Bob";
  p->mSmileAni = smile;

  // The chest: closed (it shakes as each star lands), and open.
  eng::Object* chest = top(e, content, "Chest", kChest, {340, 340});
  p->mBoxEmptyImage = ui::AddImage(e, *chest, art::kChestAshClose, art::kWhite);
  auto* shake = chest->addComponent<eng::Animator>();
  shake->states.push_back(state("Idle", 0.01f, {}));
  // This animator has no transitions, so the shake has to be started by this exact state name. The
  // keys squash the chest to 1.14 wide by 0.88 high, stretch it the other way, and end at scale 1.
  shake->states.push_back(state("UI_SettementPanel_box(1)", 0.35f,
                                {scaleTrack("", {{0, v(1, 1, 1)},
                                                 {0.1f, v(1.14f, 0.88f, 1)},
                                                 {0.22f, v(0.94f, 1.08f, 1)},
                                                 {0.35f, v(1, 1, 1)}})}));
  shake->defaultState = "Idle";
  p->mBoxShakeAni = shake;
  // The open chest is a second object on the same centre, so opening is a matter of showing this
  // one in place of the closed one.
  eng::Object* open = top(e, content, "ChestOpen", kChest, {360, 360});
  p->mBoxFullImage = ui::AddImage(e, *open, art::kChestAshOpen, art::kWhite);
  open->setActive(false);
  p->mBoxOpen = open;
  // Both looks are looked up in advance, letting the panel change between ash and gold by swapping
  // sprites on the two chest images.
  p->mBoxAshClose = sprites.find(art::kChestAshClose);
  p->mBoxAshOpen = sprites.find(art::kChestAshOpen);
  p->mBoxGoldClose = sprites.find(art::kChestGoldClose);
  p->mBoxGoldOpen = sprites.find(art::kChestGoldOpen);

  // Under the chest: the star, the fill bar and "3/5".
  eng::Object* bottom = top(e, content, "BottomStars", {0, -1250}, {700, 120});
  p->mBottomStarGameobject = bottom;
  eng::Object* bar = ui::Node(e, bottom, "Bar", {0.5f, 0.5f}, {40, 0}, {540, 64});
  ui::AddImage(e, *bar, art::kPanel, {0, 0, 0, 0.35f});
  // Smaller than the bar by 16 units each way, which leaves an 8 unit rim: (540 - 524) / 2 and (64
  // - 48) / 2.
  eng::Object* fill = ui::Node(e, bar, "Fill", {0.5f, 0.5f}, {0, 0}, {524, 48});
  p->mBoxFillAmount = ui::AddImage(e, *fill, art::kPanel, art::kGold);
  // With the Filled type the image is drawn in part, according to its fill amount, so progress
  // needs no resizing.
  p->mBoxFillAmount->type = eng::ImageType::Filled;
  p->mStarBottomText = ui::AddText(*ui::Fill(e, bar, "Count"), "0/5", 46);
  eng::Object* barStar = ui::Node(e, bottom, "Star", {0.5f, 0.5f}, {-300, 0}, {120, 120});
  ui::AddImage(e, *barStar, art::kStar, art::kGold);
  auto* pulse = barStar->addComponent<eng::Animator>();
  pulse->states.push_back(state("Idle", 0.01f, {}));
  // Like the chest's shake, this pulse has no transition leading to it and is reached by its state
  // name.
  pulse->states.push_back(
      state("UI_CommonPanel_Button_huxi", 0.6f,
            {scaleTrack("", {{0, v(1, 1, 1)}, {0.3f, v(1.3f, 1.3f, 1)}, {0.6f, v(1, 1, 1)}})}));
  pulse->defaultState = "Idle";
  p->mStarShakeAni = pulse;

  // The star that goes from the counter into the chest when it opens.
  eng::Object* flyStar = top(e, content, "FlyStar", kCounterStar, {120, 120});
  ui::AddImage(e, *flyStar, art::kStar, art::kGold);
  flyStar->transform().setLocalScale({0, 0, 1});
  auto* fly = flyStar->addComponent<eng::Animator>();
  fly->states.push_back(state("Hidden", 0.01f, {scaleTrack("", {{0, v(0, 0, 1)}})}));
  // The object is anchored to the panel's top centre like the chest, so both constants serve as
  // keys directly, without the subtraction the slot stars need. It shrinks from 120 to 36 units on
  // the way and then returns to Hidden, ready for another flight.
  fly->states.push_back(state(
      "Fly", 0.8f,
      {placeTrack("", {{0, v(kCounterStar.x, kCounterStar.y)}, {0.8f, v(kChest.x, kChest.y)}}),
       scaleTrack("", {{0, v(1, 1, 1)}, {0.8f, v(0.3f, 0.3f, 1)}})},
      "Hidden"));
  fly->transitions = {{"Any", "canFly", "Fly"}};
  fly->defaultState = "Hidden";
  p->mFlyStarAni = fly;

  // The offer: watch an ad for the missing stars or the gold chest.
  eng::Object* look = top(e, content, "LookAd", {0, -1440}, {600, 160});
  ui::AddImage(e, *look, art::kPanel, {0.36f, 0.8f, 0.45f, 1});
  ui::AddButton(*look, [panel] {
    if (panel) panel->LookAd();
  });
  // The film, the star and the offer's text ("+2" or "Upgrade!") in a row.
  look->addComponent<eng::HorizontalLayout>()->spacing = 24;
  // The layout places the film, star and label in the order they are created, so keep these three
  // in sequence.
  ui::AddImage(e, *ui::Node(e, look, "Film", {0.5f, 0.5f}, {0, 0}, {100, 100}), art::kIconFilm,
               art::kWhite);
  eng::Object* star = ui::Node(e, look, "Star", {0.5f, 0.5f}, {0, 0}, {80, 80});
  ui::AddImage(e, *star, art::kStar, art::kGold);
  p->mAdText = ui::AddText(*ui::Node(e, look, "Label", {0.5f, 0.5f}, {0, 0}, {300, 110}), "", 64);
  // Starts hidden. Whether this object is active also tells RateGamePanel if the offer still
  // stands, so it should be off whenever there is no offer.
  look->setActive(false);
  p->mLookAd = look;
  eng::Object* no = top(e, content, "NoThanks", {0, -1600}, {400, 124});
  // A nearly invisible image gives the text button a tap area of the full 400 by 124 units.
  ui::AddImage(e, *no, "", {1, 1, 1, 0.01f});
  ui::AddButton(*no, [panel] {
    if (panel) panel->NoThanks();
  });
  eng::Text* noText = ui::AddText(*ui::Fill(e, no, "Label"), "No thanks", 50, {1, 1, 1, 0.8f});
  noText->outline = false;
  no->setActive(false);
  p->mNoThanks = no;

  // The cards the chest gives: one (bursts) or two (bursts and rays).
  eng::Object* cards = top(e, content, "Cards", {0, -700}, {900, 420});
  auto* cardAni = cards->addComponent<eng::Animator>();
  // Grows a card from nothing to 1.15 and settles it at 1 within 0.4 s, the length of both card
  // states.
  auto pop = [](const char* path) {
    return scaleTrack(path, {{0, v(0, 0, 1)}, {0.25f, v(1.15f, 1.15f, 1)}, {0.4f, v(1, 1, 1)}});
  };
  cardAni->states.push_back(state("None", 0.01f, {}));
  cardAni->states.push_back(state("OneCard", 0.4f, {pop("OneCard")}));
  // The two cards are scaled separately, each about its own centre; scaling their parent would
  // make them slide apart as they grow.
  cardAni->states.push_back(state("TwoCard", 0.4f, {pop("TwoCard/Burst"), pop("TwoCard/Ray")}));
  // The triggers have the same names as the states they lead to. They only run the animation: the
  // OneCard and TwoCard objects start inactive and have to be activated as well.
  cardAni->transitions = {{"Any", "OneCard", "OneCard"}, {"Any", "TwoCard", "TwoCard"}};
  cardAni->defaultState = "None";
  p->mCardAni = cardAni;
  eng::Image* oneImage = nullptr;
  eng::Text* oneConstant = nullptr;
  eng::Text* oneRay = nullptr;
  // The single card can show either reward, so it gets a picture that can be swapped and a label
  // for each kind.
  eng::Object* one =
      card(e, cards, "OneCard", {0, 0}, art::kIconBurst, &oneImage, &oneConstant, &oneRay);
  one->setActive(false);
  p->mOneCard = one;
  p->mOneCardImage = oneImage;
  p->mGetConstantText = oneConstant;
  p->mGetRayText = oneRay;
  eng::Object* two = ui::Fill(e, cards, "TwoCard");
  eng::Text* twoConstant = nullptr;
  eng::Text* twoRay = nullptr;
  // The icons of the pair are fixed, so no picture pointer is asked for. At 280 wide and 170
  // either side of the centre, the cards span -310 to -30 and 30 to 310, leaving a gap of 60.
  card(e, two, "Burst", {-170, 0}, art::kIconBurst, nullptr, &twoConstant);
  card(e, two, "Ray", {170, 0}, art::kIconRay, nullptr, &twoRay);
  two->setActive(false);
  p->mTwoCard = two;
  p->mTwoCardConstantText = twoConstant;
  p->mTwoCardRayText = twoRay;
  // The sprites for the single card's picture, matching its burst and ray labels.
  p->mConstantSprite = sprites.find(art::kIconBurst);
  p->mRaySprite = sprites.find(art::kIconRay);

  root->setActive(false);
}

// Creates the rating prompt and wires its stars and back button to RateGamePanel. `identity` may
// be null: the store id is then empty, fails the id check, and no store page opens.
void BuildRatePanel(eng::Engine& e, MainUI& hud, std::shared_ptr<const IDAsset> identity) {
  // Both builders register the sprites, so neither relies on the other having run first.
  art::RegisterSprites(e);
  eng::Object* root = ui::Canvas(e, "RateGamePanel", 18);
  auto* group = root->addComponent<eng::CanvasGroup>();
  // Starts transparent so that the fade-in requested by ShowRateGame has something to do.
  group->alpha = 0.0f;
  root->addComponent<ShowHideImage>()->alphaSpeed = 6.0f;
  auto* rate = root->addComponent<RateGamePanel>();
  rate->mIDAsset = std::move(identity);
  hud.mRateGamePanel = rate;
  eng::Ref<RateGamePanel> r(rate);

  // The dim layer catches taps beside the card, which keeps them from reaching what lies
  // underneath.
  ui::AddImage(e, *ui::Fill(e, root, "Dim"), "", {0.05f, 0.04f, 0.1f, 0.55f})->raycastTarget = true;
  eng::Object* box = ui::Node(e, root, "Card", {0.5f, 0.5f}, {0, 60}, {900, 720});
  ui::AddImage(e, *box, art::kPanel, art::kWhite)->raycastTarget = true;
  eng::Text* title = ui::AddText(*ui::Node(e, box, "Title", {0.5f, 1}, {0, -120}, {820, 110}),
                                 "ENJOYING CRUMBLE?", 68, art::kInk);
  title->outline = false;
  eng::Text* line = ui::AddText(*ui::Node(e, box, "Line", {0.5f, 1}, {0, -220}, {820, 80}),
                                "Tap a star to rate the game", 44, {0.45f, 0.43f, 0.52f, 1});
  line->outline = false;
  // The centres run from -320 to 320 in steps of 160, so stars 140 wide have 20 units between
  // them. The order of mStarList matters: OnClickStar colours by index, and button k reports k + 1
  // stars.
  for (int k = 0; k < 5; ++k) {
    eng::Object* s =
        ui::Node(e, box, "Star", {0.5f, 0.5f}, {-320.0f + 160.0f * k, -20}, {140, 140});
    rate->mStarList.emplace_back(ui::AddImage(e, *s, art::kStar, rate->mGrayColor));
    ui::AddButton(*s, [r, k] {
      if (r) r->OnClickStar(k + 1);
    });
  }
  eng::Object* back = ui::Node(e, box, "Back", {0.5f, 0}, {0, 110}, {360, 124});
  ui::AddImage(e, *back, art::kPanel, {0.88f, 0.87f, 0.92f, 1});
  ui::AddButton(*back, [r] {
    if (r) r->OnClickBack();
  });
  eng::Text* later = ui::AddText(*ui::Fill(e, back, "Label"), "NOT NOW", 46, art::kInk);
  later->outline = false;
  root->setActive(false);
}

}  // namespace crumble
