#include "engine/render/camera.h"

#include <cmath>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>

#include "engine/scene/engine.h"

namespace eng {

Camera* Camera::main(Engine& engine) {
  // The first in the hierarchy of the enabled cameras tagged "MainCamera"
  // that draw to the screen, from the engine's list (no walk of the scenes).
  Camera* best = nullptr;
  std::vector<int> bestPlace;
  for (Component* c : engine.listed(kListedCameras)) {
    auto* cam = static_cast<Camera*>(c);
    if (c->isDestroying() || cam->targetTexture || c->object().tag != "MainCamera") continue;
    if (!best) {
      best = cam;
      continue;
    }
    if (bestPlace.empty()) bestPlace = engine.placeOf(best->object());
    if (std::vector<int> place = engine.placeOf(c->object()); place < bestPlace) {
      best = cam;
      bestPlace = std::move(place);
    }
  }
  return best;
}

Vec2 Camera::pixelSize() const {
  if (targetTexture)
    return {static_cast<float>(targetTexture->width), static_cast<float>(targetTexture->height)};
  return engine().input().screenSize();
}

float Camera::aspect() const {
  const Vec2 s = pixelSize();
  return s.y > 0.0f ? s.x / s.y : 1.0f;
}

Ray Camera::screenPointToRay(Vec2 pixel) const {
  const Vec2 size = pixelSize();
  const float tanHalf = std::tan(glm::radians(fieldOfView) * 0.5f);
  const float nx = (pixel.x / size.x) * 2.0f - 1.0f;
  const float ny = (pixel.y / size.y) * 2.0f - 1.0f;
  // The point seen through the pixel at depth 1: with a 90 degree view on a square target, the
  // middle of the right edge gives (1, 0, 1).
  const Vec3 local(nx * tanHalf * aspect(), ny * tanHalf, 1.0f);
  const Quat q = transform().rotation();
  Ray r;
  r.direction = glm::normalize(q * local);
  // Starts the ray on the near plane: dividing by the cosine lengthens slanted rays, so at 45
  // degrees a near distance of 0.3 becomes about 0.424.
  r.origin = transform().position() +
             r.direction * (nearClipPlane / glm::dot(r.direction, q * kVecForward));
  return r;
}

Vec3 Camera::worldToScreenPoint(const Vec3& world) const {
  const Vec3 local = glm::inverse(transform().rotation()) * (world - transform().position());
  const Vec2 size = pixelSize();
  const float tanHalf = std::tan(glm::radians(fieldOfView) * 0.5f);
  // A point level with the camera has no projection; it gets the target's centre and z 0. Points
  // behind get a negative z, which callers must check.
  if (std::fabs(local.z) < 1e-9f) return {size.x * 0.5f, size.y * 0.5f, 0.0f};
  const float nx = local.x / (local.z * tanHalf * aspect());
  const float ny = local.y / (local.z * tanHalf);
  return {(nx + 1.0f) * 0.5f * size.x, (ny + 1.0f) * 0.5f * size.y, local.z};
}

Mat4 Camera::viewMatrix() const {
  // Camera space here: x right, y up, looking along -z; our forward is +z, so
  // mirror z (the world keeps the engine's left-handed screen convention).
  const Mat4 rot = glm::mat4_cast(glm::inverse(transform().rotation()));
  const Mat4 toCamera = rot * glm::translate(Mat4(1.0f), -transform().position());
  return glm::scale(Mat4(1.0f), Vec3(1.0f, 1.0f, -1.0f)) * toCamera;
}

Mat4 Camera::projectionMatrix() const {
  return glm::perspective(glm::radians(fieldOfView), aspect(), nearClipPlane, farClipPlane);
}

}  // namespace eng
