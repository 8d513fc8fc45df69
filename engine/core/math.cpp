#include "engine/core/math.h"

#include <cmath>

namespace eng {

namespace {
constexpr float kDegToRad = 0.017453292519943295f;
constexpr float kRadToDeg = 57.29577951308232f;

float wrapDegrees(float d) {
  float w = std::fmod(d, 360.0f);
  if (w < 0.0f) w += 360.0f;
  if (w >= 360.0f - 1e-4f) w = 0.0f;  // -0.00001 wraps to 359.99999; call it 0
  return w;
}
}  // namespace

Quat angleAxis(float degrees, const Vec3& axis) {
  const float len = glm::length(axis);
  if (len < 1e-12f) return identityQuat();
  return glm::angleAxis(degrees * kDegToRad, axis / len);
}

Quat quatFromEuler(const Vec3& degrees) {
  // Applied to a vector: z first, then x, then y, so the product is Y * X * Z.
  const Quat qx = glm::angleAxis(degrees.x * kDegToRad, kVecRight);
  const Quat qy = glm::angleAxis(degrees.y * kDegToRad, kVecUp);
  const Quat qz = glm::angleAxis(degrees.z * kDegToRad, kVecForward);
  return qy * qx * qz;
}

Vec3 eulerFromQuat(const Quat& q) {
  // For R = Ry * Rx * Rz: m12 = -sin x, m02 = sin y cos x, m22 = cos y cos x,
  // m10 = cos x sin z, m11 = cos x cos z (row, column).
  const glm::mat3 m = glm::mat3_cast(glm::normalize(q));
  auto at = [&](int row, int col) { return m[col][row]; };  // glm is column-major
  const float sx = -at(1, 2);
  float x, y, z;
  if (std::fabs(sx) < 0.99999f) {
    x = std::asin(sx);
    y = std::atan2(at(0, 2), at(2, 2));
    z = std::atan2(at(1, 0), at(1, 1));
  } else {
    // Gimbal lock: only y - z (or y + z) is defined; put it all in y.
    x = sx > 0.0f ? 1.5707963f : -1.5707963f;
    z = 0.0f;
    y = sx > 0.0f ? std::atan2(at(0, 1), at(0, 0)) : std::atan2(-at(0, 1), at(0, 0));
  }
  return {wrapDegrees(x * kRadToDeg), wrapDegrees(y * kRadToDeg), wrapDegrees(z * kRadToDeg)};
}

Quat lookRotation(const Vec3& forward, const Vec3& up) {
  const float len = glm::length(forward);
  if (len < 1e-9f) return identityQuat();
  const Vec3 f = forward / len;
  Vec3 r = glm::cross(up, f);
  if (glm::length(r) < 1e-6f) {
    // Forward parallel to up: pick any perpendicular right axis.
    r = glm::cross(std::fabs(f.y) < 0.9f ? kVecUp : kVecRight, f);
  }
  r = glm::normalize(r);
  const Vec3 u = glm::cross(f, r);
  glm::mat3 m(r, u, f);  // columns: right, up, forward
  return glm::normalize(glm::quat_cast(m));
}

float moveTowards(float current, float target, float maxDelta) {
  if (std::fabs(target - current) <= maxDelta) return target;
  return current + (target > current ? maxDelta : -maxDelta);
}

}  // namespace eng
