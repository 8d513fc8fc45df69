#include "game/level/block_library.h"

#include <memory>

#include "engine/physics/collider.h"
#include "engine/physics/rigidbody.h"
#include "engine/render/renderers.h"
#include "engine/scene/engine.h"
#include "game/level/cube_triggers.h"

namespace crumble {

namespace {

struct Shape {
  const char* name;
  eng::Vec3 size;
};
// Sizes suit the generators: bricks are two cubes long, dominoes thin along x.
const Shape kShapes[] = {
    {"Brick", {1.0f, 0.5f, 0.5f}},   {"Plank", {1.0f, 0.3f, 0.5f}},
    {"Chunk", {1.0f, 0.8f, 0.8f}},  // the lattice: each crossing piece rests on a row
    {"Cube", {1.0f, 1.0f, 1.0f}},   // scaled by the generators that size their blocks
    {"Domino", {0.15f, 1.0f, 0.5f}},
};
constexpr eng::Color kGlass{0.72f, 0.87f, 1.0f, 0.45f};
constexpr eng::Color kIce{0.78f, 0.93f, 1.0f, 1.0f};
const eng::Vec3 kPaneSize{30.0f, 30.0f, 1.0f};  // the glass generator's fixed pitch

std::shared_ptr<eng::Material> material(const std::string& name, eng::Color c) {
  auto m = std::make_shared<eng::Material>();
  m->name = name;
  m->color = c;
  m->transparent = c.a < 1.0f;
  m->bevel = true;
  return m;
}

// The gap under a frozen block's collider, in metres (a column under it settles
// about 1 mm).
constexpr float kFrozenClearance = 0.001f;

eng::Object* solidBlock(eng::Engine& engine, eng::Object& holder, const std::string& name,
                        eng::Vec3 size, std::shared_ptr<eng::Material> mat) {
  eng::Object* o = engine.createObject(name, &holder);
  o->setActive(false);
  o->tag = "Cube";
  auto* r = o->addComponent<eng::MeshRenderer>();
  r->mesh = eng::boxMesh(size);
  r->sharedMaterial = std::move(mat);
  o->addComponent<eng::BoxCollider>()->size = size;
  o->addComponent<eng::Rigidbody>();
  return o;
}

}  // namespace

const std::vector<BlockColour>& BlockColours() {
  static const std::vector<BlockColour> colours = {
      {"Red", {0.90f, 0.26f, 0.26f, 1}},    {"Orange", {0.98f, 0.56f, 0.16f, 1}},
      {"Yellow", {0.98f, 0.82f, 0.20f, 1}}, {"Green", {0.30f, 0.76f, 0.36f, 1}},
      {"Blue", {0.26f, 0.52f, 0.95f, 1}},   {"Purple", {0.62f, 0.36f, 0.86f, 1}},
  };
  return colours;
}

std::vector<std::string> BlockTemplateNames() {
  std::vector<std::string> names;
  for (const Shape& s : kShapes)
    for (const BlockColour& c : BlockColours()) names.push_back(std::string(s.name) + "_" + c.name);
  names.push_back("Glass");
  names.push_back("Ice");
  names.push_back("IcePlank");
  return names;
}

std::vector<eng::Object*> CreateBlockTemplates(eng::Engine& engine, eng::Object& holder) {
  std::vector<eng::Object*> out;
  for (const BlockColour& c : BlockColours()) {
    auto mat = material(c.name, c.color);
    for (const Shape& s : kShapes)
      out.push_back(solidBlock(engine, holder, std::string(s.name) + "_" + c.name, s.size, mat));
  }
  // Ice: floats frozen until hit hard. Its collider's bottom sits a
  // millimetre above the drawn block's, so the blocks under it settle free:
  // a column pressed between the ground and a frozen block, which never
  // gives, could rock on it for seconds before it slept.
  auto iceMaterial = material("Ice", kIce);
  for (const auto& [name, size] : {std::pair{"Ice", eng::Vec3{1.0f, 0.5f, 0.5f}},
                                   std::pair{"IcePlank", eng::Vec3{1.0f, 0.3f, 0.5f}}}) {
    eng::Object* ice = solidBlock(engine, holder, name, size, iceMaterial);
    auto* box = ice->getComponent<eng::BoxCollider>();
    box->size.y -= kFrozenClearance;
    box->center.y += kFrozenClearance * 0.5f;
    ice->addComponent<CubeTrigger2>();
    ice->addComponent<FallWithoutSupport>();  // a frozen block whose supports are gone falls
    out.push_back(ice);
  }

  // Glass: the pane's own collider holds until a ball breaks it; its visible
  // fragments hang frozen (kinematic) and fall when it breaks.
  eng::Object* pane = engine.createObject("Glass", &holder);
  pane->setActive(false);
  pane->tag = "Cube";
  pane->addComponent<eng::BoxCollider>()->size = kPaneSize;
  pane->addComponent<CubeTrigger>();
  pane->addComponent<FallWithoutSupport>();  // a pane above a broken one falls with it
  auto glass = material("Glass", kGlass);
  const eng::Vec3 fragment{kPaneSize.x / 2, kPaneSize.y / 2, kPaneSize.z};
  for (int i = 0; i < 4; ++i) {
    eng::Object* f = engine.createObject("Fragment", pane);
    f->transform().setLocalPosition(
        {(i % 2 ? 0.5f : -0.5f) * fragment.x, (i / 2 ? 0.5f : -0.5f) * fragment.y, 0.0f});
    auto* r = f->addComponent<eng::MeshRenderer>();
    r->mesh = eng::boxMesh(fragment * 0.98f);
    r->sharedMaterial = glass;
    f->addComponent<eng::BoxCollider>()->size = fragment * 0.98f;
    f->addComponent<eng::Rigidbody>()->setKinematic(true);
  }
  out.push_back(pane);
  return out;
}

}  // namespace crumble
