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

// Appends to `f` without clearing it, so the caller passes an empty frame. The pointers are
// borrowed and hold only while the scenes keep these objects.
void gather(Engine& engine, Frame& f) {
  auto visit = [&](Scene& s) {
    for (Object* root : s.rootObjects()) {
      if (!root->activeInHierarchy()) continue;
      for (auto* r : root->getComponentsInChildren<MeshRenderer>())
        if (r->enabled() && r->mesh) f.renderers.push_back(r);
      // A line needs two points to have a segment to draw.
      for (auto* l : root->getComponentsInChildren<TrajectoryLine>())
        if (l->enabled() && l->linePoints().size() >= 2) f.lines.push_back(l);
      // A canvas with another canvas above it is left out. The search starts at the parent so that
      // a canvas does not find itself.
      for (auto* c : root->getComponentsInChildren<Canvas>())
        if (c->enabled() &&
            !(c->object().parent() && c->object().parent()->getComponentInParent<Canvas>()))
          f.canvases.push_back(c);
      for (auto* c : root->getComponentsInChildren<Camera>())
        if (c->enabled()) f.cameras.push_back(c);
    }
  };
  SceneManager& sm = engine.scenes();
  for (int i = 0; i < sm.sceneCount(); ++i) visit(*sm.sceneAt(i));
  visit(sm.persistentScene());
  // The sorts are stable, so canvases or cameras with equal keys stay in the order they were
  // visited, persistent scene last.
  std::stable_sort(f.canvases.begin(), f.canvases.end(),
                   [](Canvas* a, Canvas* b) { return a->sortingOrder < b->sortingOrder; });
  std::stable_sort(f.cameras.begin(), f.cameras.end(),
                   [](Camera* a, Camera* b) { return a->depth < b->depth; });
}

}  // namespace eng::gl
