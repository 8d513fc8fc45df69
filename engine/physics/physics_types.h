// Plain types of the physics layer: force modes, contacts, ray hits.
#pragma once

#include <vector>

#include "engine/core/math.h"

namespace eng {

class Collider;
class Rigidbody;

/// How a force vector becomes a change of motion.
enum class ForceMode {
  Force,           ///< continuous, mass-dependent: newtons over the step
  Acceleration,    ///< continuous, mass-independent: m/s² over the step
  Impulse,         ///< instant, mass-dependent: N·s
  VelocityChange,  ///< instant, mass-independent: m/s
};

struct ContactPoint {
  Vec3 point{0.0f};
  Vec3 normal{0.0f};  ///< from the other collider towards this one
  float separation = 0.0f;
};

/// What a collision callback receives, seen from the receiving collider.
struct Collision {
  Collider* collider = nullptr;    ///< the other collider
  Rigidbody* rigidbody = nullptr;  ///< the other collider's rigid body, or nullptr
  Collider* thisCollider = nullptr;
  /// Velocity of the other body minus this one's, before the step resolved the contact (m/s).
  Vec3 relativeVelocity{0.0f};
  std::vector<ContactPoint> contacts;
};

struct RaycastHit {
  Vec3 point{0.0f};
  Vec3 normal{0.0f};
  float distance = 0.0f;
  Collider* collider = nullptr;
  Rigidbody* rigidbody = nullptr;
};

/// Layer masks: bit n stands for layer n.
inline constexpr unsigned kAllLayers = 0xffffffffu;
/// Every layer but layer 2 (the "ignore ray casts" layer).
inline constexpr unsigned kDefaultRaycastLayers = ~(1u << 2);

}  // namespace eng
