#include "game/boot/notice.h"

#include "engine/scene/engine.h"
#include "game/boot/ui_art.h"
#include "game/boot/ui_build.h"
#include "game/save/data_manager.h"

namespace crumble {

void Notice::Show(const std::string& text, float seconds) {
  if (eng::Text* t = mText.get()) t->text = text;
  if (eng::Object* strip = mStrip.get()) strip->setActive(true);
  mHideAt = engine().time().unscaledTime + seconds;
}

void Notice::Say(const std::string& text, float seconds) {
  if (Notice* notice = mInstance) notice->Show(text, seconds);
}

std::string Notice::Shown() const {
  const eng::Object* strip = mStrip.get();
  const eng::Text* t = mText.get();
  return strip && strip->activeSelf() && t ? t->text : std::string();
}

void Notice::update() {
  const double now = engine().time().unscaledTime;
  if (DataManager* data = DataManager::mInstance; data && now >= mNextSaveCheck) {
    mNextSaveCheck = now + 0.5;
    const std::string trouble = data->SaveTrouble();
    if (trouble != mSaveTrouble) {
      if (!trouble.empty())
        Show(trouble, 8.0f);
      else
        Show("Progress is saved again.", 3.0f);
      mSaveTrouble = trouble;
    }
  }
  eng::Object* strip = mStrip.get();
  if (strip && strip->activeSelf() && engine().time().unscaledTime >= mHideAt)
    strip->setActive(false);
}

Notice* BuildNotice(eng::Engine& engine) {
  art::RegisterSprites(engine);
  eng::Object* root = ui::Canvas(engine, "Notice", 60);
  engine.dontDestroyOnLoad(root);
  auto* notice = root->addComponent<Notice>();
  eng::Object* strip = ui::Node(engine, root, "Strip", {0.5f, 1}, {0, -360}, {980, 150});
  ui::AddImage(engine, *strip, art::kPanel, {0.12f, 0.1f, 0.18f, 0.9f});
  eng::Text* text = ui::AddText(*ui::Fill(engine, strip, "Text"), "", 42);
  text->outline = false;
  notice->mStrip = strip;
  notice->mText = text;
  strip->setActive(false);
  return notice;
}

}  // namespace crumble
