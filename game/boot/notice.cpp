/*
 * Keeps one strip of text on its own canvas and takes it down by the clock. Show wraps the
 * message, sizes the strip to it and sets the moment it must go, and update hides the strip once
 * that moment has passed. There is no queue, so a newer message replaces the one on screen and
 * starts its own time. Every half second or so update also compares the save trouble with the one
 * last told, and speaks through the same Show when it has changed.
 */
#include "game/boot/notice.h"

#include <algorithm>

#include "engine/scene/engine.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/text_layout.h"
#include "game/boot/ui_art.h"
#include "game/boot/ui_build.h"
#include "game/save/data_manager.h"

namespace crumble {

namespace {
constexpr float kStripWidth = 980.0f;
constexpr float kStripTop = -285.0f;  // below the level badges
constexpr float kFontSize = 42.0f;
constexpr float kLineHeight = 52.0f;
}  // namespace

void Notice::Show(const std::string& text, float seconds) {
  // A long message (a folder's path and the system's reason) is broken into
  // lines that fit the strip, and the strip grows down to hold them.
  const std::string wrapped =
      eng::WrapText(eng::TextMeasure::of(engine()), text, kFontSize, kStripWidth - 60.0f);
  const auto lines = static_cast<float>(std::count(wrapped.begin(), wrapped.end(), '\n') + 1);
  mMessage = text;
  if (eng::Text* t = mText.get()) t->text = wrapped;
  if (eng::Object* strip = mStrip.get()) {
    if (auto* rect = strip->getComponent<eng::RectTransform>()) {
      const float height = std::max(150.0f, lines * kLineHeight + 50.0f);
      // The strip is placed by its centre, so half the height is taken off to keep the top edge at
      // -285. Three lines need 3 * 52 + 50 = 206, which puts the centre at -388, while a single
      // line needs just 102 and gets the minimum of 150.
      rect->sizeDelta = {kStripWidth, height};
      rect->anchoredPosition = {0, kStripTop - height / 2.0f};
    }
    strip->setActive(true);
  }
  mHideAt = engine().time().unscaledTime + seconds;
}

void Notice::Say(const std::string& text, float seconds) {
  if (Notice* notice = mInstance) notice->Show(text, seconds);
}

std::string Notice::Shown() const {
  const eng::Object* strip = mStrip.get();
  return strip && strip->activeSelf() ? mMessage : std::string();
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
      // Remembered after it is told, so the same trouble is not repeated at the next check, while
      // a different reason is told anew.
      mSaveTrouble = trouble;
    }
  }
  eng::Object* strip = mStrip.get();
  // Tested after the save check, so a message shown in this very update already has its new end
  // time and stays up.
  if (strip && strip->activeSelf() && engine().time().unscaledTime >= mHideAt)
    strip->setActive(false);
}

Notice* BuildNotice(eng::Engine& engine) {
  art::RegisterSprites(engine);
  eng::Object* root = ui::Canvas(engine, "Notice", 60);
  engine.dontDestroyOnLoad(root);
  // The component sits on the root and not on the strip, so hiding the strip does not switch off
  // the object whose update watches the saves.
  auto* notice = root->addComponent<Notice>();
  eng::Object* strip =
      ui::Node(engine, root, "Strip", {0.5f, 1}, {0, kStripTop - 75.0f}, {kStripWidth, 150});
  ui::AddImage(engine, *strip, art::kPanel, {0.12f, 0.1f, 0.18f, 0.9f});
  eng::Text* text = ui::AddText(*ui::Fill(engine, strip, "Text"), "", kFontSize);
  text->outline = false;
  notice->mStrip = strip;
  notice->mText = text;
  strip->setActive(false);
  return notice;
}

}  // namespace crumble
