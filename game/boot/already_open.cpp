/*
 * Builds a single notice screen out of UI nodes placed in code, and words the same message as one
 * sentence for use outside the screen. The close button's callback is the only action the screen
 * offers.
 */
#include "game/boot/already_open.h"

#include "engine/scene/engine.h"
#include "engine/ui/text_layout.h"
#include "game/boot/ui_art.h"
#include "game/boot/ui_build.h"

namespace crumble {

std::string AlreadyOpenText(const std::string& folder) {
  return "The game is already open with the data folder " + folder +
         ". Play on in that window: this one would save nothing there, so it plays nothing.";
}

void BuildAlreadyOpenScreen(eng::Engine& engine, const std::string& folder,
                            std::function<void()> onClose) {
  // The card and the button name their sprite by art::kPanel, so the sprites are registered before
  // either is made.
  art::RegisterSprites(engine);
  eng::Object* root = ui::Canvas(engine, "AlreadyOpen", 0);
  ui::AddImage(engine, *ui::Fill(engine, root, "Backdrop"), "", {0.97f, 0.87f, 0.9f, 1});
  eng::Object* card = ui::Node(engine, root, "Card", {0.5f, 0.5f}, {0, 0}, {920, 1100});
  ui::AddImage(engine, *card, art::kPanel, {1, 1, 1, 1});
  eng::Text* title = ui::AddText(*ui::Node(engine, card, "Title", {0.5f, 1}, {0, -120}, {840, 120}),
                                 "ALREADY OPEN", 76, {0.2f, 0.18f, 0.3f, 1});
  title->outline = false;
  const std::string body =
      "Crumble is already open with this data folder:\n\n" + folder +
      "\n\nPlay on in that window. This one would save nothing there, so it plays nothing.";
  // The text is measured at size 44, the size it is drawn at, and wrapped at 800 to fit the 820
  // wide node. Change both sizes together, or lines may overrun.
  eng::Text* text = ui::AddText(*ui::Node(engine, card, "Text", {0.5f, 0.5f}, {0, 40}, {820, 640}),
                                eng::WrapText(eng::TextMeasure::of(engine), body, 44, 800), 44,
                                {0.2f, 0.18f, 0.3f, 1});
  text->outline = false;
  eng::Object* close = ui::Node(engine, card, "Close", {0.5f, 0}, {0, 150}, {520, 140});
  ui::AddImage(engine, *close, art::kPanel, art::kCoral);
  ui::AddText(*ui::Fill(engine, close, "Label"), "CLOSE", 60);
  ui::AddButton(*close, std::move(onClose));
}

}  // namespace crumble
