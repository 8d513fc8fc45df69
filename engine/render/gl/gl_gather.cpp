// What a frame draws: the enabled renderers, lines with points, top-level
// canvases and cameras of every loaded scene, in hierarchy order.
#include <algorithm>

#include "engine/render/camera.h"
#include "engine/render/gl/gl_internal.h"
#include "engine/render/renderers.h"
#include "engine/render/trajectory_line.h"
#include "engine/scene/engine.h"
#include "engine/ui/rect_transform.h"

namespace eng::gl {

namespace {

/// One walk of a scene's active objects, parent before children, children
/// in order (so each list keeps the hierarchy's order): each component is
/// looked at once for the four kinds. `inCanvas`: an ancestor holds a
/// canvas, so a canvas here is drawn by that one.
void visit(const Object& o, bool inCanvas, Frame& f) {
  if (!o.activeInHierarchy()) return;
  bool holdsCanvas = false;
  for (const auto& c : o.components()) {
    if (c->isDestroying()) continue;
    ++f.visited;
    Component* k = c.get();
    if (auto* r = dynamic_cast<MeshRenderer*>(k)) {
      if (r->enabled() && r->mesh) f.renderers.push_back(r);
    } else if (auto* l = dynamic_cast<TrajectoryLine*>(k)) {
      if (l->enabled() && l->linePoints().size() >= 2) f.lines.push_back(l);
    } else if (auto* cv = dynamic_cast<Canvas*>(k)) {
      holdsCanvas = true;
      if (cv->enabled() && !inCanvas) f.canvases.push_back(cv);
    } else if (auto* cam = dynamic_cast<Camera*>(k)) {
      if (cam->enabled()) f.cameras.push_back(cam);
    }
  }
  for (int i = 0; i < o.childCount(); ++i) visit(*o.child(i), inCanvas || holdsCanvas, f);
}

}  // namespace

void gather(Engine& engine, Frame& f) {
  auto visitScene = [&](Scene& s) {
    for (Object* root : s.rootObjects()) visit(*root, false, f);
  };
  SceneManager& sm = engine.scenes();
  for (int i = 0; i < sm.sceneCount(); ++i) visitScene(*sm.sceneAt(i));
  visitScene(sm.persistentScene());
  std::stable_sort(f.canvases.begin(), f.canvases.end(),
                   [](Canvas* a, Canvas* b) { return a->sortingOrder < b->sortingOrder; });
  std::stable_sort(f.cameras.begin(), f.cameras.end(),
                   [](Camera* a, Camera* b) { return a->depth < b->depth; });
}

}  // namespace eng::gl
