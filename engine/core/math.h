// Math types of the engine: vectors, quaternions, colours, and the rotation
// helpers with the engine's Euler convention (degrees; z, then x, then y).
#pragma once

#include <cmath>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

namespace eng {

using Vec2 = glm::vec2;
using Vec3 = glm::vec3;
using Vec4 = glm::vec4;
using Quat = glm::quat;
using Mat4 = glm::mat4;

/// Linear RGBA colour, components in 0..1.
struct Color {
  float r = 1.0f, g = 1.0f, b = 1.0f, a = 1.0f;
  bool operator==(const Color&) const = default;
};

inline constexpr Vec3 kVecUp{0.0f, 1.0f, 0.0f};
inline constexpr Vec3 kVecForward{0.0f, 0.0f, 1.0f};
inline constexpr Vec3 kVecRight{1.0f, 0.0f, 0.0f};

/// The identity rotation.
inline Quat identityQuat() {
  return Quat(1.0f, 0.0f, 0.0f, 0.0f);
}

/// Rotation of `degrees` about `axis` (need not be normalised).
Quat angleAxis(float degrees, const Vec3& axis);

/// Rotation from Euler angles in degrees, applied z first, then x, then y.
Quat quatFromEuler(const Vec3& degrees);

/// Euler angles in degrees (each in [0, 360)) of a rotation, inverse of quatFromEuler.
Vec3 eulerFromQuat(const Quat& q);

/// Rotation whose forward (+z) is `forward` and whose up is as close to `up` as possible.
Quat lookRotation(const Vec3& forward, const Vec3& up = kVecUp);

/// Moves `current` towards `target` by at most `maxDelta`.
float moveTowards(float current, float target, float maxDelta);

/// Clamps to 0..1.
inline float clamp01(float v) {
  return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
}

/// Linear interpolation with t unclamped.
inline float lerpUnclamped(float a, float b, float t) {
  return a + (b - a) * t;
}

/// The length of (x, y). std::hypot guards against overflow at several times
/// the cost; the generated sprites' coordinates are a few thousand at most.
inline float length(float x, float y) {
  return std::sqrt(x * x + y * y);
}

}  // namespace eng
