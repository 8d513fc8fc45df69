// What a frame draws: the enabled renderers, lines with points, top-level
// canvases and cameras of every loaded scene, read from the lists the engine
// keeps of them (no walk of the scenes, no cast per component). Canvases,
// cameras and lines keep the hierarchy's order among equals.
#include <algorithm>

#include "engine/render/camera.h"
#include "engine/render/gl/gl_internal.h"
#include "engine/render/renderers.h"
#include "engine/render/trajectory_line.h"
#include "engine/scene/engine.h"
#include "engine/ui/rect_transform.h"

namespace eng::gl {

namespace {

/// Sorts `list` by `key`, equals in the hierarchy's order.
template <class T, class Key>
void sortInHierarchy(std::vector<T*>& list, const Engine& engine, Key key) {
  if (list.size() < 2) return;
  std::vector<std::pair<std::vector<int>, T*>> placed;
  placed.reserve(list.size());
  for (T* t : list) placed.emplace_back(engine.placeOf(t->object()), t);
  std::sort(placed.begin(), placed.end(), [&](const auto& a, const auto& b) {
    const auto ka = key(a.second), kb = key(b.second);
    return ka != kb ? ka < kb : a.first < b.first;
  });
  for (size_t i = 0; i < list.size(); ++i) list[i] = placed[i].second;
}

/// An ancestor of `o` holds a canvas: a canvas on `o` is drawn by that one.
bool insideCanvas(const Object& o) {
  for (const Object* at = o.parent(); at; at = at->parent())
    for (const auto& c : at->components())
      if (c->listedIn() == kListedCanvases && !c->isDestroying()) return true;
  return false;
}

}  // namespace

void gather(Engine& engine, Frame& f) {
  for (Component* c : engine.listed(kListedRenderers)) {
    ++f.visited;
    auto* r = static_cast<MeshRenderer*>(c);
    if (!c->isDestroying() && r->mesh) f.renderers.push_back(r);
  }
  for (Component* c : engine.listed(kListedLines)) {
    ++f.visited;
    auto* l = static_cast<TrajectoryLine*>(c);
    if (!c->isDestroying() && l->linePoints().size() >= 2) f.lines.push_back(l);
  }
  for (Component* c : engine.listed(kListedCanvases)) {
    ++f.visited;
    if (!c->isDestroying() && !insideCanvas(c->object()))
      f.canvases.push_back(static_cast<Canvas*>(c));
  }
  for (Component* c : engine.listed(kListedCameras)) {
    ++f.visited;
    if (!c->isDestroying()) f.cameras.push_back(static_cast<Camera*>(c));
  }
  sortInHierarchy(f.canvases, engine, [](const Canvas* c) { return c->sortingOrder; });
  sortInHierarchy(f.cameras, engine, [](const Camera* c) { return c->depth; });
  sortInHierarchy(f.lines, engine, [](const TrajectoryLine*) { return 0; });
}

}  // namespace eng::gl
