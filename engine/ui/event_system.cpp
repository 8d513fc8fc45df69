/*
 * Finds the top widget at a screen point and turns touches and keys into button clicks and text
 * entry. raycastAll walks the scenes' object trees afresh on each call and sorts the hits;
 * buttonAt builds on it, and touchTargets confirms its results through buttonAt, so it agrees with
 * real presses. An EarlyUpdate hook runs process, which keeps the pressed button per finger from
 * Began to Ended and one focused field across frames.
 */
#include "engine/ui/event_system.h"

#include <algorithm>

#include "engine/scene/engine.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/widgets.h"

namespace eng {

namespace {

struct Candidate {
  int sortingOrder;
  int sequence;
  Graphic* graphic;
};

// Starts at `o` itself and climbs to the root; one enabled veto anywhere on the way is enough.
bool blockedAbove(const Object& o, Vec2 p) {
  for (const Object* at = &o; at; at = at->parent()) {
    for (const auto& c : at->components()) {
      if (auto* g = dynamic_cast<const CanvasGroup*>(c.get());
          g && g->enabled() && !g->blocksRaycasts)
        return true;
      if (auto* f = dynamic_cast<const RaycastFilter*>(c.get())) {
        // RaycastFilter is reached by a cross-cast, so the enabled state has to be read through
        // Component.
        const auto* comp = dynamic_cast<const Component*>(f);
        if (comp && comp->enabled() && !f->isRaycastLocationValid(p)) return true;
      }
    }
  }
  return false;
}

// Parents are numbered before their children and earlier siblings before later ones, so a larger
// `seq` means drawn further on top.
void collect(const Object& o, int order, int& seq, Vec2 p, std::vector<Candidate>& out) {
  if (!o.activeInHierarchy()) return;
  for (const auto& c : o.components()) {
    auto* g = dynamic_cast<Graphic*>(c.get());
    if (!g || !g->enabled() || !g->raycastTarget) continue;
    const auto* rect = o.getComponent<RectTransform>();
    if (!rect || !rect->containsScreenPoint(p)) continue;
    if (blockedAbove(o, p)) continue;
    out.push_back({order, seq++, g});
  }
  for (int i = 0; i < o.childCount(); ++i) collect(*o.child(i), order, seq, p, out);
}

bool interactableAbove(const Object& o) {
  for (const Object* at = &o; at; at = at->parent())
    for (const CanvasGroup* g : at->getComponents<CanvasGroup>())
      if (g->enabled() && !g->interactable) return false;
  return true;
}

}  // namespace

EventSystem::EventSystem(Engine& engine)
    : engine_(engine), hookId_(engine.addHook(FramePhase::EarlyUpdate, [this] { process(); })) {}

EventSystem::~EventSystem() {
  engine_.removeHook(hookId_);
}

EventSystem& EventSystem::of(Engine& engine) {
  return engine.service<EventSystem>();
}

std::vector<Graphic*> EventSystem::raycastAll(Vec2 p) const {
  std::vector<Candidate> found;
  int seq = 0;
  auto visitScene = [&](Scene& s) {
    for (Object* root : s.rootObjects()) {
      // Every canvas root is walked; nested canvases share their root's order.
      const Canvas* canvas = root->getComponentInChildren<Canvas>();
      if (!canvas) continue;
      // `seq` runs on across roots and scenes, which keeps every candidate's number unique and the
      // sort order definite.
      collect(*root, canvas->sortingOrder, seq, p, found);
    }
  };
  SceneManager& sm = engine_.scenes();
  for (int i = 0; i < sm.sceneCount(); ++i) visitScene(*sm.sceneAt(i));
  visitScene(sm.persistentScene());
  // Descending on both keys: (order 0, seq 0), (0, 1), (5, 2) come out as seq 2, 1, 0.
  std::stable_sort(found.begin(), found.end(), [](const Candidate& a, const Candidate& b) {
    if (a.sortingOrder != b.sortingOrder) return a.sortingOrder > b.sortingOrder;
    return a.sequence > b.sequence;
  });
  std::vector<Graphic*> out;
  for (const auto& c : found) out.push_back(c.graphic);
  return out;
}

bool EventSystem::isPointerOverGameObject(int fingerId) const {
  for (const Touch& t : engine_.input().touches())
    if (t.fingerId == fingerId) return !raycastAll(t.position).empty();
  return false;
}

Button* EventSystem::buttonAt(Vec2 p) const {
  const auto hits = raycastAll(p);
  if (hits.empty()) return nullptr;
  // The top-most widget decides; its nearest button up the tree takes the click.
  Object* top = &hits.front()->object();
  Button* b = top->getComponentInParent<Button>();
  // An unusable nearest button swallows the press: the search goes on neither to an outer button
  // nor to widgets beneath.
  if (!b || !b->enabled() || !b->interactable || !interactableAbove(b->object())) return nullptr;
  return b;
}

namespace {

/// The rectangle of the widgets under `o` that take taps (and reach `button`).
void unionOfHits(const Object& o, const Button* button, Vec2& lo, Vec2& hi) {
  if (!o.activeInHierarchy()) return;
  // Taps inside a nested button go to that button, so its whole subtree is left out of the outer
  // one's rectangle.
  if (&o != &button->object() && o.getComponent<Button>()) return;  // a button of its own
  for (const auto& c : o.components()) {
    const auto* g = dynamic_cast<const Graphic*>(c.get());
    const auto* rect = o.getComponent<RectTransform>();
    if (!g || !g->enabled() || !g->raycastTarget || !rect) continue;
    for (const Vec2 corner : rect->worldCorners()) {
      lo = glm::min(lo, corner);
      hi = glm::max(hi, corner);
    }
  }
  for (int i = 0; i < o.childCount(); ++i) unionOfHits(*o.child(i), button, lo, hi);
}

void buttonsUnder(const Object& o, std::vector<Button*>& out) {
  if (!o.activeInHierarchy()) return;
  for (Button* b : o.getComponents<Button>()) out.push_back(b);
  for (int i = 0; i < o.childCount(); ++i) buttonsUnder(*o.child(i), out);
}

}  // namespace

std::vector<EventSystem::TouchTarget> EventSystem::touchTargets() const {
  std::vector<Button*> buttons;
  SceneManager& sm = engine_.scenes();
  for (int i = 0; i < sm.sceneCount(); ++i)
    for (Object* root : sm.sceneAt(i)->rootObjects()) buttonsUnder(*root, buttons);
  for (Object* root : sm.persistentScene().rootObjects()) buttonsUnder(*root, buttons);
  std::vector<TouchTarget> out;
  for (Button* b : buttons) {
    // Starts inverted so the first corner replaces both bounds; if `hi.x` is still below `lo.x`,
    // no widget contributed.
    Vec2 lo(1e9f), hi(-1e9f);
    unionOfHits(b->object(), b, lo, hi);
    // For corners (100, 200) and (300, 260) the probe is (200, 230); a button covered there is
    // dropped even if its edges are free.
    if (hi.x < lo.x || buttonAt((lo + hi) * 0.5f) != b) continue;
    out.push_back({b, lo, hi});
  }
  return out;
}

void EventSystem::process() {
  Input& input = engine_.input();
  for (const Touch& t : input.touches()) {
    if (t.phase == TouchPhase::Began) {
      pressed_[t.fingerId] = buttonAt(t.position);
      const auto hits = raycastAll(t.position);
      InputField* field =
          hits.empty() ? nullptr : hits.front()->object().getComponentInParent<InputField>();
      // A press away from any field gives null here, which drops the focus; pressing the focused
      // field again changes nothing.
      if (field != focused_.get()) {
        if (InputField* old = focused_.get()) old->deactivate();
        focused_ = field;
        if (field) field->activate();
      }
    } else if (t.phase == TouchPhase::Ended) {
      // An Ended without a recorded press makes an empty entry, which reads as null and is erased
      // next.
      Button* down = pressed_[t.fingerId].get();
      pressed_.erase(t.fingerId);
      // Hit-testing again at release means sliding off, or the button becoming disabled or covered
      // meanwhile, cancels the click.
      if (down && buttonAt(t.position) == down) down->click();
    } else if (t.phase == TouchPhase::Canceled) {
      pressed_.erase(t.fingerId);
    }
  }
  // Runs after the touches, so text typed in the frame of a press goes to the newly focused field.
  if (InputField* field = focused_.get()) {
    if (!input.typedText().empty()) field->type(input.typedText());
    if (input.keyDown(key::Backspace)) field->backspace();
    if (input.keyDown(key::Return)) {
      field->deactivate();
      focused_ = nullptr;
    }
    // The field can lose its focus by itself, so the reference is dropped to match.
    if (!field->isFocused()) focused_ = nullptr;
  }
}

}  // namespace eng
