/*
 * Exercises the UI layer without drawing anything: rectangle geometry, pointer hits, clicks, text
 * entry, row layout and line breaking. The fixture builds a canvas that fills a 1080 x 1920
 * screen, and the tests hang panels under it, then feed fingers, keys and text into the engine's
 * input. Hit queries answer at once, whereas clicks and typed text are handled when frames run.
 * Layout and wrapping tests install their own text measure first, so that the widths are round
 * numbers which can be added up by hand.
 */
#include "engine/ui/event_system.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/text_layout.h"
#include "engine/ui/widgets.h"
#include "tests/support/engine_fixture.h"

namespace {

/// Hits only outside a centred hole (the inverted mask of a tutorial spotlight).
class HoleFilter : public eng::Behaviour<HoleFilter>, public eng::RaycastFilter {
 public:
  // Screen pixels, here the middle of the fixture's 1080 x 1920 screen.
  eng::Vec2 mHoleCenter{540, 960};
  float mHoleRadius = 100.0f;
  // The comparison is strict, so a point exactly on the radius still belongs to the hole.
  bool isRaycastLocationValid(eng::Vec2 p) const override {
    return glm::length(p - mHoleCenter) > mHoleRadius;
  }
};

class UiTest : public testing_support::EngineTest {
 protected:
  // The base class has to run first because it provides the engine used here. With the screen at
  // the canvas's reference size, one canvas unit is one pixel, which lets the tests use the same
  // numbers for panels and fingers.
  void SetUp() override {
    EngineTest::SetUp();
    engine->input().setScreenSize({1080, 1920});
    canvasObject = engine->createObject("Canvas");
    canvasObject->addComponent<eng::Canvas>();
    canvasObject->addComponent<eng::RectTransform>()->stretch();
  }
  // Anchors and pivot keep their defaults, and the tests count on these being the centre: a 400 x
  // 400 panel at {0, 0} covers x 340 to 740 and y 760 to 1160. The Image is what a pointer can
  // hit.
  eng::Object* panel(const std::string& name, eng::Object* parent, eng::Vec2 pos, eng::Vec2 size) {
    eng::Object* o = engine->createObject(name, parent);
    auto* r = o->addComponent<eng::RectTransform>();
    r->anchoredPosition = pos;
    r->sizeDelta = size;
    o->addComponent<eng::Image>();
    return o;
  }
  eng::Object* canvasObject = nullptr;
};

TEST_F(UiTest, WorldCornersOfAnchoredRectangles) {
  engine->input().setScreenSize({540, 960});  // half the reference: scale 0.5
  eng::Object* bar = engine->createObject("Bar", canvasObject);
  auto* r = bar->addComponent<eng::RectTransform>();
  r->anchorMin = {0, 1};
  r->anchorMax = {1, 1};  // stretched along the top edge
  r->pivot = {0.5f, 1.0f};
  r->sizeDelta = {-100, 200};
  r->anchoredPosition = {0, -50};
  const auto c = r->worldCorners();
  // Order is bottom left, top left, top right, bottom right, with y growing upwards. Width is
  // (1080 - 100) * 0.5 = 490 around x = 270, so 25 to 515. The top is (1920 - 50) * 0.5 = 935 and
  // the bottom lies 200 * 0.5 = 100 below it.
  const eng::Vec2 expected[4] = {{25, 835}, {25, 935}, {515, 935}, {515, 835}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_NEAR(c[static_cast<size_t>(i)].x, expected[i].x, 1e-3f) << i;
    EXPECT_NEAR(c[static_cast<size_t>(i)].y, expected[i].y, 1e-3f) << i;
  }
  bar->transform().setLocalScale({0.5f, 1, 1});  // scaled about the pivot (top centre)
  // The half width shrinks from 245 to 122.5 around the pivot at x = 270.
  EXPECT_NEAR(r->worldCorners()[0].x, 147.5f, 1e-3f);
  eng::Object* icon = engine->createObject("Icon", bar);
  auto* ir = icon->addComponent<eng::RectTransform>();
  ir->anchorMin = ir->anchorMax = {0, 0};
  ir->pivot = {0, 0};
  ir->sizeDelta = {40, 40};
  EXPECT_NEAR(ir->worldCorners()[0].x, 147.5f, 1e-3f) << "children follow the parent's scale";
  // 40 units * canvas scale 0.5 * parent scale 0.5 = 10 pixels.
  EXPECT_NEAR(ir->worldCorners()[2].x, 147.5f + 10.0f, 1e-3f);
}

TEST_F(UiTest, PointerOverUiRespectsNestedGroupsAndAnInvertedMask) {
  auto& events = eng::EventSystem::of(*engine);
  eng::Object* hud = panel("Hud", canvasObject, {0, 0}, {600, 600});
  eng::Object* inner = panel("Inner", hud, {0, 0}, {300, 300});
  auto* outerGroup = hud->addComponent<eng::CanvasGroup>();
  auto* innerGroup = inner->addComponent<eng::CanvasGroup>();
  innerGroup->alpha = 0.5f;
  outerGroup->alpha = 0.5f;
  // Nested groups multiply: 0.5 * 0.5.
  EXPECT_FLOAT_EQ(inner->getComponent<eng::Image>()->effectiveAlpha(), 0.25f);

  engine->input().pressFinger(0, {540, 960});
  EXPECT_TRUE(events.isPointerOverGameObject(0));
  EXPECT_FALSE(events.isPointerOverGameObject(1)) << "no such finger";
  // Inner lies under the finger too, and its own group still blocks raycasts; the outer group has
  // to win over it.
  outerGroup->blocksRaycasts = false;  // applies to the whole subtree
  EXPECT_FALSE(events.isPointerOverGameObject(0));
  outerGroup->blocksRaycasts = true;

  eng::Object* shade = panel("Shade", canvasObject, {0, 0}, {1080, 1920});
  // The hud would otherwise still be under the finger and hide the effect of the hole.
  hud->setActive(false);
  shade->addComponent<HoleFilter>();
  EXPECT_FALSE(events.isPointerOverGameObject(0)) << "the hole lets the finger through";
  engine->input().moveFinger(0, {100, 100});
  EXPECT_TRUE(events.isPointerOverGameObject(0)) << "outside the hole the shade takes the hit";
  // The filter accepts this point, so the miss can come only from the image no longer being a
  // target.
  shade->getComponent<eng::Image>()->raycastTarget = false;
  EXPECT_FALSE(events.isPointerOverGameObject(0));
}

TEST_F(UiTest, ClicksGoToTheTopMostButtonOnRelease) {
  eng::Object* under = panel("Under", canvasObject, {0, 0}, {400, 400});
  // Created after Under, so it lies on top of its sibling where the two overlap.
  eng::Object* over = panel("Over", canvasObject, {0, 0}, {200, 200});
  int underClicks = 0, overClicks = 0;
  under->addComponent<eng::Button>()->addListener([&] { ++underClicks; });
  auto* overButton = over->addComponent<eng::Button>();
  overButton->addListener([&] { ++overClicks; });
  // Press and release get a frame each, as in an ordinary tap.
  auto tap = [&](eng::Vec2 p) {
    engine->input().pressFinger(0, p);
    frames(1);
    engine->input().releaseFinger(0, p);
    frames(1);
  };
  tap({540, 960});
  EXPECT_EQ(overClicks, 1);
  EXPECT_EQ(underClicks, 0);
  // x = 690 is outside Over, which ends at 640, but inside Under, which ends at 740.
  tap({540 + 150, 960});
  EXPECT_EQ(underClicks, 1);
  overButton->interactable = false;
  tap({540, 960});
  EXPECT_EQ(overClicks, 1) << "a disabled button on top swallows the click";
  EXPECT_EQ(underClicks, 1);

  // Both events arrive before any frame runs. The click must still count, and just once although
  // two frames follow.
  engine->input().pressFinger(0, {540 + 150, 960});
  engine->input().releaseFinger(0, {540 + 150, 960});  // a click quicker than a frame
  frames(2);
  EXPECT_EQ(underClicks, 2);

  engine->input().pressFinger(0, {540 + 150, 960});
  frames(1);
  engine->input().releaseFinger(0, {100, 100});  // dragged off before release
  frames(1);
  EXPECT_EQ(underClicks, 2);
}

TEST_F(UiTest, TextFieldTakesTypedTextAndReportsTheEndOfEditing) {
  eng::Object* o = panel("Field", canvasObject, {0, 0}, {400, 100});
  auto* field = o->addComponent<eng::InputField>();
  field->characterLimit = 4;
  std::string ended;
  field->onEndEdit.push_back([&](const std::string& t) { ended = t; });
  engine->input().pressFinger(0, {540, 960});
  frames(1);
  engine->input().releaseFinger(0, {540, 960});
  // No frame has run since the release, so the press frame is enough to give the field its focus.
  EXPECT_TRUE(field->isFocused());
  // Five characters but six bytes, as é takes two in UTF-8. Counting bytes would cut the text off
  // before the 7.
  engine->input().typeText("30é7x");
  frames(1);
  EXPECT_EQ(field->text, "30é7") << "the limit counts characters";
  engine->input().pressKey(eng::key::Backspace);
  frames(1);
  EXPECT_EQ(field->text, "30é");
  engine->input().pressKey(eng::key::Return);
  frames(1);
  EXPECT_EQ(ended, "30é");
  EXPECT_FALSE(field->isFocused());
}

}  // namespace

namespace {

TEST_F(UiTest, ARowLaysItsChildrenOutFromTheirMeasuredWidths) {
  // At font size 10 each byte is 10 wide.
  eng::TextMeasure::of(*engine).setProvider(
      [](const std::string& text, float size) { return size * static_cast<float>(text.size()); });
  eng::Object* row = panel("Row", canvasObject, {0, 0}, {1000, 100});
  auto* layout = row->addComponent<eng::HorizontalLayout>();
  layout->spacing = 10;
  auto text = [&](const char* name, const char* t) {
    eng::Object* o = engine->createObject(name, row);
    // The 5 matches no measured width, so the expected centres come out only if the layout
    // replaces it with the width of the text.
    o->addComponent<eng::RectTransform>()->sizeDelta = {5, 50};
    o->addComponent<eng::Text>()->text = t;
    o->getComponent<eng::Text>()->fontSize = 10;
    return o;
  };
  text("Word", "LESS");                // 40 wide
  eng::Object* count = text("N", "");  // empty: no width
  eng::Object* icon = panel("Icon", row, {0, 0}, {30, 30});
  eng::Object* hidden = text("Hidden", "XXXXXXXX");
  // Its 80 units would shift the whole row if inactive children were counted.
  hidden->setActive(false);
  const struct {
    const char* count;
    // The row is centred on 0. For "10" the total is 40 + 10 + 20 + 10 + 30 = 110, starting at
    // -55, which puts the centres at -35, 5 and 40. The empty count takes no spacing either: 40 +
    // 10 + 30 = 80 gives -20 and 25.
    std::vector<float> centres;  // of the placed children, in order
  } cases[] = {{"", {-20, 25}}, {"10", {-35, 5, 40}}, {"100", {-40, 5, 45}}};
  for (const auto& c : cases) {
    count->getComponent<eng::Text>()->text = c.count;
    layout->arrange();
    std::vector<float> centres;
    for (eng::Object* o : {row->child(0), count, icon})
      if (o != count || *c.count)
        centres.push_back(o->getComponent<eng::RectTransform>()->anchoredPosition.x);
    EXPECT_EQ(centres, c.centres) << "count \"" << c.count << "\"";
  }
  EXPECT_EQ(icon->getComponent<eng::RectTransform>()->sizeDelta.x, 30) << "an icon keeps its width";
}

TEST_F(UiTest, ARowShownByATweenCallbackIsLaidOutInTheFrameItShows) {
  // A tween's callback runs after the updates: the row it shows has not
  // started yet, and it is drawn at the end of that same frame.
  eng::TextMeasure::of(*engine).setProvider(
      [](const std::string& text, float size) { return size * static_cast<float>(text.size()); });
  eng::Object* row = panel("Row", canvasObject, {0, 0}, {1000, 100});
  row->addComponent<eng::HorizontalLayout>()->spacing = 10;
  eng::Object* icon = panel("Icon", row, {0, 0}, {30, 30});
  eng::Object* label = panel("Label", row, {0, 0}, {5, 50});
  label->addComponent<eng::Text>()->fontSize = 10;
  row->setActive(false);
  // The row is inactive during these frames, so its layout has had no chance to start before the
  // hook shows it.
  frames(2);
  bool shown = false;
  // Plays the part of the tween callback. The flag makes it act once, on the next frame.
  engine->addHook(eng::FramePhase::AfterUpdate, [&] {
    if (shown) return;
    shown = true;
    row->setActive(true);
    // Set after the row is activated, so a layout done at the moment of activation would measure
    // an empty label.
    label->getComponent<eng::Text>()->text = "+3";  // 20 wide
  });
  frames(1);
  // 30 + 10 + 20 = 60, so the row starts at -30: the icon is centred at -15 and the label at 20.
  EXPECT_EQ(icon->getComponent<eng::RectTransform>()->anchoredPosition.x, -15);
  EXPECT_EQ(label->getComponent<eng::RectTransform>()->anchoredPosition.x, 20);
}

TEST_F(UiTest, TextIsBrokenIntoLinesThatFitAtSpacesPathsAndInsideLongWords) {
  // Each code point is one unit wide at font size 1.
  eng::TextMeasure& measure = eng::TextMeasure::of(*engine);
  measure.setProvider([](const std::string& text, float size) {
    float glyphs = 0;
    // UTF-8 continuation bytes have the form 10xxxxxx and are skipped, which leaves one count per
    // character.
    for (const unsigned char c : text) glyphs += (c & 0xC0) != 0x80;
    return size * glyphs;
  });
  // A line may fill the width exactly: "one two" is 7 wide and fits in 7. Spaces at a break are
  // dropped, even two in a row, while a line break already in the text stays. A word is split only
  // when it is wider than a whole line.
  const struct {
    const char* text;
    float width;
    const char* lines;
  } cases[] = {
      {"fits", 10, "fits"},
      {"", 10, ""},
      {"one two three", 7, "one two\nthree"},
      {"Saving failed in /home/player/Save (No space)", 18,
       "Saving failed in\n/home/player/Save\n(No space)"},
      {"abcdefghij", 4, "abcd\nefgh\nij"},
      {"\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9", 2,
       "\xc3\xa9\xc3\xa9\n\xc3\xa9\xc3\xa9\n\xc3\xa9"},  // never inside a character
      {"kept\nbreak here", 6, "kept\nbreak\nhere"},
      {"a  b", 1, "a\nb"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(eng::WrapText(measure, c.text, 1.0f, c.width), c.lines) << c.text;
}

}  // namespace
