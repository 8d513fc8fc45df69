// Small builders for the UI content of the scenes: a rectangle placed by an
// anchor, an image, a text, a button. Canvas units (reference 1080 x 1920).
#pragma once

#include <functional>
#include <string>

#include "engine/core/math.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/widgets.h"

namespace eng {
class Engine;
class Object;
}  // namespace eng

namespace crumble::ui {

/// A canvas root covering the screen.
eng::Object* Canvas(eng::Engine& engine, const std::string& name, int sortingOrder = 0);
/// A rectangle of `size` whose centre sits `pos` from the anchor point of its parent.
eng::Object* Node(eng::Engine& engine, eng::Object* parent, const std::string& name,
                  eng::Vec2 anchor, eng::Vec2 pos, eng::Vec2 size);
/// A rectangle over the whole parent.
eng::Object* Fill(eng::Engine& engine, eng::Object* parent, const std::string& name);
/// An image that lets touches through (AddButton makes it take them).
eng::Image* AddImage(eng::Engine& engine, eng::Object& o, const std::string& sprite,
                     eng::Color color);
eng::Text* AddText(eng::Object& o, const std::string& text, float size,
                   eng::Color color = {1, 1, 1, 1});
/// A button on `o`; its image (if any) takes touches.
eng::Button* AddButton(eng::Object& o, std::function<void()> onClick);

}  // namespace crumble::ui
