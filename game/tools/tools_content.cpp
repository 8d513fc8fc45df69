/*
 * Builds the testers' hidden tools: three undrawn tap areas on the HUD and two panels on canvases
 * of their own. Taps go from an area to a component on the HUD object, which holds the panel it
 * deals with or, for the ads, calls on its own. Both panels are built up front and left inactive,
 * so opening one only means switching it on. The callbacks hold eng::Ref handles and test them
 * before each call, because a panel is not created under the HUD and the two need not end
 * together.
 */
#include "game/tools/tools_content.h"

#include <string>

#include "engine/scene/engine.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/widgets.h"
#include "game/boot/ui_art.h"
#include "game/boot/ui_build.h"
#include "game/services/vibrate.h"
#include "game/tools/tap_area.h"
#include "game/tools/test_manager.h"

namespace crumble {

namespace {

/// Shows an input field's text (with a caret while it is edited).
class FieldLabel : public eng::Behaviour<FieldLabel> {
 public:
  eng::Ref<eng::InputField> field;
  eng::Ref<eng::Text> label;

 protected:
  void update() override {
    const eng::InputField* f = field.get();
    // The caret goes into the label's copy only, so the field's own text stays exactly what was
    // typed and can be read as a number.
    if (eng::Text* t = label.get(); f && t) t->text = f->text + (f->isFocused() ? "|" : "");
  }
};

/// A hidden tap area: nothing is drawn and nothing blocks the aim there.
void hiddenTapArea(eng::Engine& e, eng::Object& parent, const char* name, eng::Vec2 anchor,
                   eng::Vec2 pos, eng::Vec2 size, std::function<void()> fn) {
  eng::Object* area = ui::Node(e, &parent, name, anchor, pos, size);
  area->addComponent<TapArea>()->onTap = std::move(fn);
}

/// A tool panel: a dimmed screen with a white card and its title; the card is returned.
eng::Object* toolPanel(eng::Engine& e, const char* name, const char* title, eng::Vec2 size,
                       eng::Object*& canvas) {
  // The caller gets two objects back: `canvas`, the root to switch on and off, and the card, on
  // which it places its rows.
  canvas = ui::Canvas(e, name, 40);
  // The dim takes raycasts across the whole canvas, so a touch beside the card lands on the panel
  // and not on what lies behind it.
  ui::AddImage(e, *ui::Fill(e, canvas, "Dim"), "", {0.05f, 0.05f, 0.08f, 0.8f})->raycastTarget =
      true;
  eng::Object* card = ui::Node(e, canvas, "Card", {0.5f, 0.5f}, {0, 0}, size);
  ui::AddImage(e, *card, art::kPanel, art::kWhite)->raycastTarget = true;
  eng::Text* heading = ui::AddText(
      *ui::Node(e, card, "Title", {0.5f, 1}, {0, -90}, {size.x - 60, 100}), title, 60, art::kInk);
  heading->outline = false;
  return card;
}

/// A labelled caption button on a card, placed from the card's top left.
void cardButton(eng::Engine& e, eng::Object& card, const std::string& caption, eng::Vec2 pos,
                eng::Vec2 size, eng::Color color, std::function<void()> fn) {
  // Anchored to the card's top left with y pointing up, so positions down the card have a negative
  // y.
  eng::Object* b = ui::Node(e, &card, caption, {0, 1}, pos, size);
  ui::AddImage(e, *b, art::kPanel, color);
  ui::AddButton(*b, std::move(fn));
  ui::AddText(*ui::Fill(e, b, "Caption"), caption, 42);
}

/// A number field on a card, its text shown by a label that follows the typing.
eng::InputField* numberField(eng::Engine& e, eng::Object& card, eng::Vec2 pos, eng::Vec2 size) {
  eng::Object* box = ui::Node(e, &card, "Field", {0, 1}, pos, size);
  ui::AddImage(e, *box, art::kPanel, {0.9f, 0.89f, 0.94f, 1})->raycastTarget = true;
  auto* field = box->addComponent<eng::InputField>();
  // Room for the longest 32-bit whole number, -2147483648, which has eleven characters.
  field->characterLimit = 12;
  auto* shown = box->addComponent<FieldLabel>();
  shown->field = field;
  shown->label = ui::AddText(*ui::Fill(e, box, "Text"), "", 48, art::kInk);
  shown->label->outline = false;
  return field;
}

// A left-aligned caption. `pos` is the middle of its 340-wide box, so x = 210 puts the box's left
// edge at 40.
eng::Text* rowLabel(eng::Object& card, eng::Engine& e, const char* text, eng::Vec2 pos) {
  eng::Text* label =
      ui::AddText(*ui::Node(e, &card, text, {0, 1}, pos, {340, 100}), text, 46, art::kInk);
  label->outline = false;
  label->alignment = eng::TextAnchor::MiddleLeft;
  return label;
}

// Builds the physics panel from a table: each row ties a caption to the TestManager field it fills
// and the method that applies it.
void buildTuningPanel(eng::Engine& e, TestManager& tools) {
  eng::Ref<TestManager> t(&tools);
  eng::Object* panel = nullptr;
  eng::Object* card = toolPanel(e, "TestPanel", "PHYSICS (whole numbers)", {960, 1300}, panel);
  struct Row {
    const char* label;
    eng::Ref<eng::InputField> TestManager::*field;
    void (TestManager::*apply)();
  };
  // The card has room for these six: y runs from -240 to -1040 in steps of 160, and a seventh row
  // at -1200 would cover CLOSE at -1190.
  const Row rows[] = {
      {"Ball mass", &TestManager::mBulletMass, &TestManager::ChangeBulletMass},
      {"Ball speed", &TestManager::mBulletSpeed, &TestManager::ChangeBulletSpeed},
      {"Ball size", &TestManager::mBulletRadius, &TestManager::ChangeBulletRadius},
      {"Blast radius", &TestManager::mExplodeRadius, &TestManager::ChangeExplodeRadius},
      {"Blast force", &TestManager::mExplodeForce, &TestManager::ChangeExplodeForce},
      {"Block mass", &TestManager::mCubeMass, &TestManager::ChangeCubeMass}};
  float y = -240;
  for (const Row& r : rows) {
    rowLabel(*card, e, r.label, {210, y});
    eng::InputField* field = numberField(e, *card, {560, y}, {300, 124});
    // Copied out because `rows` is gone when this function returns, while the callbacks live on
    // with the widgets.
    const auto apply = r.apply;
    // Ending the edit and pressing SET run the same method. The text passed in is ignored.
    field->onEndEdit.push_back([t, apply](const std::string&) {
      if (t) ((*t).*apply)();
    });
    cardButton(e, *card, "SET", {820, y}, {170, 124}, art::kCoral, [t, apply] {
      if (t) ((*t).*apply)();
    });
    // Hands the new field to TestManager through the member pointer.
    tools.*(r.field) = field;
    y -= 160;
  }
  cardButton(e, *card, "CLOSE", {480, -1190}, {360, 120}, {0.55f, 0.53f, 0.6f, 1}, [t] {
    if (t) t->CloseTestPanel();
  });
  panel->setActive(false);
  tools.mTestPanel = panel;
}

/// The haptics test panel: a button per feedback kind and a custom waveform
/// (three timings in milliseconds and three amplitudes).
eng::Object* buildHapticsPanel(eng::Engine& e) {
  eng::Object* panel = nullptr;
  eng::Object* card = toolPanel(e, "VibratePanel", "HAPTICS", {960, 1500}, panel);
  auto* haptics = panel->addComponent<VibratePanel>();
  eng::Ref<VibratePanel> h(haptics);
  const struct {
    const char* caption;
    void (VibratePanel::*run)();
  } kinds[] = {{"SELECT", &VibratePanel::OnSelection},  {"SUCCESS", &VibratePanel::OnSuccess},
               {"WARNING", &VibratePanel::OnWarning},   {"FAILURE", &VibratePanel::OnFailure},
               {"LIGHT", &VibratePanel::OnLightImpact}, {"MEDIUM", &VibratePanel::OnMediumImpact},
               {"HEAVY", &VibratePanel::OnHeavyImpact}, {"RIGID", &VibratePanel::OnRigidImpact},
               {"SOFT", &VibratePanel::OnSoftImpact}};
  // The count must match `kinds`. Buttons fill three columns row by row, with i / 3 a whole-number
  // division: MEDIUM, i = 5, is in column 2 of row 1, at x = 780, y = -370.
  for (int i = 0; i < 9; ++i) {
    const auto run = kinds[i].run;
    cardButton(e, *card, kinds[i].caption,
               {180.0f + 300.0f * static_cast<float>(i % 3), -230.0f - 140.0f * (i / 3)},
               {270, 110}, {0.45f, 0.62f, 0.95f, 1}, [h, run] {
                 if (h) ((*h).*run)();
               });
  }
  rowLabel(*card, e, "Timings", {210, -700});
  rowLabel(*card, e, "Amplitudes", {210, -850});
  // Both lists grow in step, so the timing and the amplitude at the same index stand in one
  // column.
  for (int i = 0; i < 3; ++i) {
    const float x = 470.0f + 190.0f * static_cast<float>(i);
    haptics->mPatternList.emplace_back(numberField(e, *card, {x, -700}, {170, 124}));
    haptics->mamplitudesList.emplace_back(numberField(e, *card, {x, -850}, {170, 124}));
  }
  cardButton(e, *card, "CUSTOM", {480, -1010}, {360, 120}, art::kCoral, [h] {
    if (h) h->OnCustomImpact();
  });
  eng::Ref<eng::Object> self(panel);
  cardButton(e, *card, "CLOSE", {480, -1380}, {360, 120}, {0.55f, 0.53f, 0.6f, 1}, [self] {
    if (self) self->setActive(false);
  });
  panel->setActive(false);
  return panel;
}

}  // namespace

// The components come first because the tap areas and panels need them. The areas sit at the top
// centre, the bottom left corner and the bottom right corner.
void BuildHiddenTools(eng::Engine& e, eng::Object& hud) {
  auto* tools = hud.addComponent<TestManager>();
  auto* ads = hud.addComponent<ADTest>();
  auto* haptics = hud.addComponent<VibrateTest>();
  eng::Ref<TestManager> t(tools);
  eng::Ref<ADTest> a(ads);
  eng::Ref<VibrateTest> v(haptics);
  hiddenTapArea(e, hud, "TestButton", {0.5f, 1}, {0, -50}, {360, 90}, [t] {
    if (t) t->OnClickTestButton();
  });
  hiddenTapArea(e, hud, "ADTestButton", {0, 0}, {80, 80}, {160, 160}, [a] {
    if (a) a->OnClickADTest();
  });
  hiddenTapArea(e, hud, "VibrateTestButton", {1, 0}, {-80, 80}, {160, 160}, [v] {
    if (v) v->OnClickADTest();
  });
  buildTuningPanel(e, *tools);
  haptics->mVibratePanel = buildHapticsPanel(e);
}

}  // namespace crumble
