/*
 * One table of skins drives everything here: names, colours, carriage models, cannon resources and
 * ball templates all use the position in that table as their index. Registering a cannon stores a
 * builder that assembles the model and then adds the Cannon component and the fire point. The ball
 * templates follow the same order, with the burst appended last, so the shooting code can pick a
 * ball by its cannon's index.
 */
#include "game/shooting/arsenal.h"

#include "engine/physics/collider.h"
#include "engine/physics/rigidbody.h"
#include "engine/render/renderers.h"
#include "engine/scene/engine.h"
#include "game/services/game_sounds.h"
#include "game/shooting/projectiles.h"

namespace crumble {

namespace {

struct Skin {
  const char* name;
  eng::Color body, trim, ball;
  enum Carriage { Wheels, BigWheels, Stand, Treads } carriage;
  float barrelWidth;  ///< of the barrel at rest
  int rings;          ///< muzzle rings
};

// The order is part of the contract: moving a row moves its colours, its model and its ball
// template to another index.
const Skin kSkins[] = {
    {"Classic",
     {0.25f, 0.45f, 0.90f, 1},
     {0.95f, 0.80f, 0.25f, 1},
     {0.22f, 0.24f, 0.30f, 1},
     Skin::Wheels,
     0.55f,
     1},
    {"Copper",
     {0.85f, 0.48f, 0.25f, 1},
     {0.45f, 0.28f, 0.18f, 1},
     {0.62f, 0.34f, 0.16f, 1},
     Skin::BigWheels,
     0.6f,
     2},
    {"Frost",
     {0.62f, 0.85f, 0.98f, 1},
     {0.96f, 0.98f, 1.00f, 1},
     {0.55f, 0.80f, 0.96f, 1},
     Skin::Stand,
     0.5f,
     1},
    {"Candy",
     {0.98f, 0.55f, 0.72f, 1},
     {0.62f, 0.92f, 0.80f, 1},
     {0.95f, 0.40f, 0.60f, 1},
     Skin::Wheels,
     0.62f,
     3},
    {"Royal",
     {0.55f, 0.30f, 0.80f, 1},
     {0.98f, 0.78f, 0.20f, 1},
     {0.95f, 0.75f, 0.20f, 1},
     Skin::Stand,
     0.58f,
     2},
    {"Shadow",
     {0.20f, 0.20f, 0.24f, 1},
     {0.90f, 0.20f, 0.22f, 1},
     {0.10f, 0.10f, 0.12f, 1},
     Skin::Treads,
     0.66f,
     1},
};
// This must equal the number of rows above. The clamps and loops rely on it, while CannonNames
// walks the table itself, so a smaller count would list names that have no resource or ball.
constexpr int kSkinCount = 6;
const eng::Color kWheel{0.18f, 0.18f, 0.22f, 1};

eng::Object* part(eng::Engine& engine, eng::Object* parent, const char* name,
                  eng::PrimitiveType type, eng::Vec3 at, eng::Vec3 euler, eng::Vec3 scale,
                  eng::Color color) {
  eng::Object* o = engine.createObject(name, parent);
  o->transform().setLocalPosition(at);
  o->transform().setLocalEulerAngles(euler);
  o->transform().setLocalScale(scale);
  eng::addPrimitiveRenderer(*o, type, color);
  return o;
}

/// The barrel: a cylinder along +z (tilted up a little) whose blend shape 0 squeezes it short and
/// fat.
eng::Object* barrel(eng::Engine& engine, eng::Object* parent, const Skin& s) {
  eng::Object* b = engine.createObject("Barrel", parent);
  b->transform().setLocalPosition({0, 0.95f, 0.25f});
  // Turning the upright cylinder 78 degrees about x lays it towards +z, which leaves the mouth 12
  // degrees above the horizontal.
  b->transform().setLocalEulerAngles({78, 0, 0});
  b->transform().setLocalScale({s.barrelWidth, 0.65f, s.barrelWidth});
  // The mesh is copied because a blend shape is added to it below; the primitive cylinder itself
  // stays as it was.
  auto mesh = std::make_shared<eng::Mesh>(*eng::primitiveMesh(eng::PrimitiveType::Cylinder));
  mesh->name = std::string("Barrel_") + s.name;
  eng::BlendShape squeeze{"Squeeze", {}};
  // The offsets are relative to the mesh origin, so both ends draw in together. At full weight a
  // point at y = 1 moves to 0.7, and x and z grow to 1.35 times their size.
  for (const eng::Vec3& p : mesh->positions)
    squeeze.deltaPositions.emplace_back(p.x * 0.35f, -p.y * 0.3f, p.z * 0.35f);
  mesh->blendShapes.push_back(squeeze);
  auto* r = b->addComponent<eng::SkinnedMeshRenderer>();
  r->mesh = mesh;
  r->material().color = s.body;
  // Rings are placed in the barrel's own scaled space, stepping back from the mouth: three rings
  // sit at y = 1.0, 0.68 and 0.36. The width of 1.25 is therefore a quarter more than any
  // barrel's, for example 0.775 on a 0.62 barrel.
  for (int i = 0; i < s.rings; ++i)
    part(engine, b, "Muzzle", eng::PrimitiveType::Cylinder,
         {0, 1.0f - 0.32f * static_cast<float>(i), 0}, {0, 0, 0}, {1.25f, 0.14f, 1.25f}, s.trim);
  return b;
}

}  // namespace

const std::vector<std::string>& CannonNames() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> n;
    for (const Skin& s : kSkins) n.emplace_back(s.name);
    return n;
  }();
  return names;
}

// An index outside the table gives the nearest skin rather than failing: -1 gives the first and 9
// the last. BuildCannonModel clamps in the same way.
eng::Color CannonBodyColor(int skin) {
  return kSkins[std::clamp(skin, 0, kSkinCount - 1)].body;
}
eng::Color CannonTrimColor(int skin) {
  return kSkins[std::clamp(skin, 0, kSkinCount - 1)].trim;
}

eng::Object* BuildCannonModel(eng::Engine& engine, int skin, eng::Object* parent) {
  const Skin& s = kSkins[std::clamp(skin, 0, kSkinCount - 1)];
  eng::Object* model = engine.createObject("Model", parent);
  switch (s.carriage) {
    case Skin::Wheels:
    case Skin::BigWheels: {
      // The scale is also the wheel's height, and its centre is put at half of it so that both
      // sizes stand on y = 0: 0.8 gives a centre at 0.4, 1.0 one at 0.5.
      const float w = s.carriage == Skin::BigWheels ? 1.0f : 0.8f;
      part(engine, model, "Base", eng::PrimitiveType::Cube, {0, 0.35f, 0}, {0, 0, 0},
           {1.1f, 0.5f, 1.3f}, s.trim);
      for (float side : {-0.68f, 0.68f})
        part(engine, model, "Wheel", eng::PrimitiveType::Cylinder, {side, w * 0.5f, 0}, {0, 0, 90},
             {w, 0.12f, w}, kWheel);
      break;
    }
    case Skin::Stand:
      part(engine, model, "Foot", eng::PrimitiveType::Cylinder, {0, 0.06f, 0}, {0, 0, 0},
           {1.3f, 0.06f, 1.3f}, s.trim);
      part(engine, model, "Column", eng::PrimitiveType::Cylinder, {0, 0.45f, 0}, {0, 0, 0},
           {0.45f, 0.35f, 0.45f}, s.trim);
      part(engine, model, "Cradle", eng::PrimitiveType::Sphere, {0, 0.9f, 0.1f}, {0, 0, 0},
           {0.8f, 0.6f, 0.8f}, s.trim);
      break;
    case Skin::Treads:
      for (float side : {-0.55f, 0.55f})
        part(engine, model, "Tread", eng::PrimitiveType::Cube, {side, 0.22f, 0}, {0, 0, 0},
             {0.35f, 0.44f, 1.5f}, kWheel);
      part(engine, model, "Hull", eng::PrimitiveType::Cube, {0, 0.5f, 0}, {0, 0, 0},
           {1.0f, 0.4f, 1.2f}, s.trim);
      break;
  }
  // Every carriage gets its barrel as a direct child of the model. RegisterCannons finds it by the
  // name "Barrel" to attach the fire point, so the name must stay in step.
  barrel(engine, model, s);
  return model;
}

void RegisterCannons(eng::Engine& engine) {
  for (int k = 0; k < kSkinCount; ++k) {
    const std::string name = kSkins[k].name;
    // A name that is already registered is left alone, so calling this again on the same engine
    // changes nothing.
    if (engine.resources().hasTemplate("Cannon/" + name)) continue;
    // The builder keeps a reference to the engine and its own copy of k, so the engine must
    // outlive it while the loop variable need not.
    engine.resources().registerTemplate("Cannon/" + name, [&engine, k](eng::Object& root) {
      eng::Object* model = BuildCannonModel(engine, k, &root);
      model->transform().setLocalScale(eng::Vec3(0.85f));  // the tower is the star of the view
      auto* cannon = root.addComponent<Cannon>();
      // The fire point sits at the barrel's mouth; shots leave from there.
      eng::Transform* b = model->transform().find("Barrel");
      eng::Object* fire = engine.createObject("FirePoint", &b->object());
      // This is just past the mouth at y = 1. With the barrel's 0.65 and the model's 0.85 scale it
      // lies about 0.58 from the barrel's centre.
      fire->transform().setLocalPosition({0, 1.05f, 0});
      cannon->mFirePoint = &fire->transform();
      cannon->mMaxBlend = 30.0f;
    });
  }
}

std::vector<BulletBall*> BuildBallTemplates(eng::Engine& engine, eng::Object& holder,
                                            const BallTuning& tuning) {
  std::vector<BulletBall*> out;
  auto make = [&](const std::string& name) {
    eng::Object* o = engine.createObject(name, &holder);
    // Templates stay inactive so they take no part in the scene. The firing code copies one and
    // activates the copy.
    o->setActive(false);
    o->tag = "Bullet";
    auto* rb = o->addComponent<eng::Rigidbody>();
    rb->setMass(tuning.mass);
    rb->setUseGravity(false);  // it flies its aimed arc; FallAfterFlight gives it weight
    rb->angularDrag = 0.3f;
    auto* ball = o->addComponent<BulletBall>();
    ball->mRigidbody = rb;
    o->addComponent<FallAfterFlight>();
    return ball;
  };
  for (int k = 0; k < kSkinCount; ++k) {
    BulletBall* ball = make(std::string("Ball_") + kSkins[k].name);
    eng::Object& o = ball->object();
    o.transform().setLocalScale(eng::Vec3(tuning.radius * 2.0f));
    eng::addPrimitiveRenderer(o, eng::PrimitiveType::Sphere, kSkins[k].ball);
    o.addComponent<eng::SphereCollider>()->friction = 0.4f;
    out.push_back(ball);
  }
  // The burst: five balls in a cross that fly as one body and burst at the first contact.
  BulletBall* burst = make("Burst");
  eng::Object& b = burst->object();
  // This replaces the mass that make set: with the default tuning the burst weighs 9 instead of 6.
  burst->mRigidbody->setMass(tuning.mass * 1.5f);
  // With the default radius r is 0.28, so the outer pieces sit 0.588 from the middle one. Each is
  // 0.56 across, which leaves a gap of 0.028 and keeps the colliders from overlapping.
  const float r = tuning.radius * 0.8f;
  const eng::Vec3 offsets[] = {
      {0, 0, 0}, {r * 2.1f, 0, 0}, {-r * 2.1f, 0, 0}, {0, r * 2.1f, 0}, {0, -r * 2.1f, 0}};
  for (const eng::Vec3& at : offsets) {
    eng::Object* piece = engine.createObject("Piece", &b);
    piece->tag = "Bullet";  // each piece is a ball to what it hits (a glass pane breaks)
    piece->transform().setLocalPosition(at);
    piece->transform().setLocalScale(eng::Vec3(r * 2.0f));
    eng::addPrimitiveRenderer(*piece, eng::PrimitiveType::Sphere, {0.95f, 0.45f, 0.18f, 1});
    piece->addComponent<eng::SphereCollider>();
  }
  auto* boom = b.addComponent<Explosion>();
  boom->Impulse = true;
  boom->mExplosionForce = 6.0f;
  boom->mExplosionRadius = 2.5f;
  boom->upwardsModifier = 0.5f;
  // The burst has to come after the six skin balls, because FiveConstantFire reads it at entry 6.
  out.push_back(burst);
  return out;
}

}  // namespace crumble
