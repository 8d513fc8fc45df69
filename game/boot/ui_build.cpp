/*
 * Each helper either creates an object with its rectangle set up or adds one component to an
 * object it is given, and returns a pointer so the caller can set what the arguments leave out.
 */
#include "game/boot/ui_build.h"

#include "engine/scene/engine.h"
#include "engine/ui/sprites.h"

namespace crumble::ui {

eng::Object* Canvas(eng::Engine& engine, const std::string& name, int sortingOrder) {
  eng::Object* o = engine.createObject(name);
  o->addComponent<eng::Canvas>()->sortingOrder = sortingOrder;
  o->addComponent<eng::RectTransform>()->stretch();
  return o;
}

eng::Object* Node(eng::Engine& engine, eng::Object* parent, const std::string& name,
                  eng::Vec2 anchor, eng::Vec2 pos, eng::Vec2 size) {
  eng::Object* o = engine.createObject(name, parent);
  auto* r = o->addComponent<eng::RectTransform>();
  // With both anchors at one point the rectangle does not stretch with its parent, so sizeDelta is
  // the size itself.
  r->anchorMin = r->anchorMax = anchor;
  r->anchoredPosition = pos;
  r->sizeDelta = size;
  return o;
}

eng::Object* Fill(eng::Engine& engine, eng::Object* parent, const std::string& name) {
  eng::Object* o = engine.createObject(name, parent);
  o->addComponent<eng::RectTransform>()->stretch();
  return o;
}

eng::Image* AddImage(eng::Engine& engine, eng::Object& o, const std::string& sprite,
                     eng::Color color) {
  auto* img = o.addComponent<eng::Image>();
  // The lookup can yield null, so the sprite is tested before its border is read.
  if (!sprite.empty()) img->sprite = eng::SpriteRegistry::of(engine).find(sprite);
  // A sprite with a border (the rounded panel) keeps its corners at any size.
  if (img->sprite && img->sprite->border > 0.0f) img->type = eng::ImageType::Sliced;
  img->color = color;
  img->raycastTarget = false;  // decoration lets touches through; buttons take them
  return img;
}

eng::Text* AddText(eng::Object& o, const std::string& text, float size, eng::Color color) {
  auto* t = o.addComponent<eng::Text>();
  t->text = text;
  t->fontSize = size;
  t->color = color;
  return t;
}

eng::Button* AddButton(eng::Object& o, std::function<void()> onClick) {
  auto* b = o.addComponent<eng::Button>();
  b->addListener(std::move(onClick));
  // The image is looked up once, so it has to be on the object before this call; one added later
  // by AddImage keeps letting touches through.
  if (auto* img = o.getComponent<eng::Image>()) img->raycastTarget = true;
  return b;
}

}  // namespace crumble::ui
