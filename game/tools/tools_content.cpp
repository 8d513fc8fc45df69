#include "game/tools/tools_content.h"

#include <string>

#include "engine/scene/engine.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/widgets.h"
#include "game/boot/ui_art.h"
#include "game/boot/ui_build.h"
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
    if (eng::Text* t = label.get(); f && t) t->text = f->text + (f->isFocused() ? "|" : "");
  }
};

eng::Object* invisibleButton(eng::Engine& e, eng::Object& parent, const char* name,
                             eng::Vec2 anchor, eng::Vec2 pos, eng::Vec2 size,
                             std::function<void()> fn) {
  eng::Object* b = ui::Node(e, &parent, name, anchor, pos, size);
  ui::AddImage(e, *b, "", {1, 1, 1, 0});  // invisible, but it takes the taps
  ui::AddButton(*b, std::move(fn));
  return b;
}

}  // namespace

void BuildHiddenTools(eng::Engine& e, eng::Object& hud) {
  auto* tools = hud.addComponent<TestManager>();
  auto* ads = hud.addComponent<ADTest>();
  eng::Ref<TestManager> t(tools);
  eng::Ref<ADTest> a(ads);
  invisibleButton(e, hud, "TestButton", {0.5f, 1}, {0, -50}, {360, 90}, [t] {
    if (t) t->OnClickTestButton();
  });
  invisibleButton(e, hud, "ADTestButton", {0, 0}, {80, 80}, {160, 160}, [a] {
    if (a) a->OnClickADTest();
  });

  eng::Object* panel = ui::Canvas(e, "TestPanel", 40);
  ui::AddImage(e, *ui::Fill(e, panel, "Dim"), "", {0.05f, 0.05f, 0.08f, 0.8f})->raycastTarget =
      true;
  eng::Object* card = ui::Node(e, panel, "Card", {0.5f, 0.5f}, {0, 0}, {960, 1300});
  ui::AddImage(e, *card, art::kPanel, art::kWhite)->raycastTarget = true;
  eng::Text* title = ui::AddText(*ui::Node(e, card, "Title", {0.5f, 1}, {0, -90}, {900, 100}),
                                 "PHYSICS (whole numbers)", 60, art::kInk);
  title->outline = false;
  struct Row {
    const char* label;
    eng::Ref<eng::InputField> TestManager::*field;
    void (TestManager::*apply)();
  };
  const Row rows[] = {
      {"Ball mass", &TestManager::mBulletMass, &TestManager::ChangeBulletMass},
      {"Ball speed", &TestManager::mBulletSpeed, &TestManager::ChangeBulletSpeed},
      {"Ball size", &TestManager::mBulletRadius, &TestManager::ChangeBulletRadius},
      {"Blast radius", &TestManager::mExplodeRadius, &TestManager::ChangeExplodeRadius},
      {"Blast force", &TestManager::mExplodeForce, &TestManager::ChangeExplodeForce},
      {"Block mass", &TestManager::mCubeMass, &TestManager::ChangeCubeMass}};
  float y = -240;
  for (const Row& r : rows) {
    eng::Text* label = ui::AddText(*ui::Node(e, card, r.label, {0, 1}, {210, y}, {340, 100}),
                                   r.label, 46, art::kInk);
    label->outline = false;
    label->alignment = eng::TextAnchor::MiddleLeft;
    eng::Object* box = ui::Node(e, card, "Field", {0, 1}, {560, y}, {300, 110});
    ui::AddImage(e, *box, art::kPanel, {0.9f, 0.89f, 0.94f, 1})->raycastTarget = true;
    auto* field = box->addComponent<eng::InputField>();
    field->characterLimit = 12;
    const auto apply = r.apply;
    field->onEndEdit.push_back([t, apply](const std::string&) {
      if (t) ((*t).*apply)();
    });
    auto* shown = box->addComponent<FieldLabel>();
    shown->field = field;
    shown->label = ui::AddText(*ui::Fill(e, box, "Text"), "", 48, art::kInk);
    shown->label->outline = false;
    eng::Object* set = ui::Node(e, card, "Set", {0, 1}, {820, y}, {170, 110});
    ui::AddImage(e, *set, art::kPanel, art::kCoral);
    ui::AddButton(*set, [t, apply] {
      if (t) ((*t).*apply)();
    });
    ui::AddText(*ui::Fill(e, set, "Caption"), "SET", 46);
    tools->*(r.field) = field;
    y -= 160;
  }
  eng::Object* close = ui::Node(e, card, "Close", {0.5f, 0}, {0, 110}, {360, 120});
  ui::AddImage(e, *close, art::kPanel, {0.55f, 0.53f, 0.6f, 1});
  ui::AddButton(*close, [t] {
    if (t) t->CloseTestPanel();
  });
  ui::AddText(*ui::Fill(e, close, "Caption"), "CLOSE", 50);
  panel->setActive(false);
  tools->mTestPanel = panel;
}

}  // namespace crumble
