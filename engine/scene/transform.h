// Position, rotation and scale of a scene object, local to its parent, with
// the world values derived on demand (cached until something above moves).
#pragma once

#include <cstdint>

#include "engine/core/handle.h"
#include "engine/core/math.h"

namespace eng {

class Object;

enum class Space { Self, World };

class Transform : public Identity {
 public:
  explicit Transform(Object* owner) : object_(owner) {}
  Transform(const Transform&) = delete;
  Transform& operator=(const Transform&) = delete;

  Object& object() const { return *object_; }
  Transform* parent() const;
  int childCount() const;
  Transform* child(int index) const;
  /// Finds a descendant by a slash-separated path of names ("Base/Barrel").
  Transform* find(const char* path) const;

  const Vec3& localPosition() const { return localPosition_; }
  const Quat& localRotation() const { return localRotation_; }
  const Vec3& localScale() const { return localScale_; }
  void setLocalPosition(const Vec3& p);
  void setLocalRotation(const Quat& q);
  void setLocalScale(const Vec3& s);
  /// Local Euler angles in degrees (z, then x, then y).
  Vec3 localEulerAngles() const { return eulerFromQuat(localRotation_); }
  void setLocalEulerAngles(const Vec3& degrees) { setLocalRotation(quatFromEuler(degrees)); }

  Vec3 position() const;
  Quat rotation() const;
  /// World scale, ignoring any shear from rotated parents.
  Vec3 lossyScale() const;
  void setPosition(const Vec3& p);
  void setRotation(const Quat& q);
  Vec3 eulerAngles() const { return eulerFromQuat(rotation()); }
  void setEulerAngles(const Vec3& degrees) { setRotation(quatFromEuler(degrees)); }
  /// Sets world position and rotation together.
  void setPositionAndRotation(const Vec3& p, const Quat& q);

  Vec3 forward() const { return rotation() * kVecForward; }
  Vec3 up() const { return rotation() * kVecUp; }
  Vec3 right() const { return rotation() * kVecRight; }

  const Mat4& localToWorld() const;
  /// Inverse of localToWorld (cached until something above moves).
  const Mat4& worldToLocal() const;
  Vec3 transformPoint(const Vec3& local) const;
  Vec3 inverseTransformPoint(const Vec3& world) const;
  Vec3 transformDirection(const Vec3& local) const { return rotation() * local; }
  Vec3 inverseTransformDirection(const Vec3& world) const {
    return glm::inverse(rotation()) * world;
  }

  /// Turns so that forward points at `target`, up as close to `worldUp` as possible.
  void lookAt(const Vec3& target, const Vec3& worldUp = kVecUp);
  /// Rotates by Euler angles in degrees, about local axes (Self) or world axes (World).
  void rotate(const Vec3& eulerDegrees, Space space = Space::Self);
  /// Rotates about `axis` (world) through `point` (world) by `degrees`.
  void rotateAround(const Vec3& point, const Vec3& axis, float degrees);
  void translate(const Vec3& delta, Space space = Space::Self);

  /// True when code moved this transform (or a parent) since the flag was last cleared.
  bool hasChanged() const { return changed_; }
  void clearChanged() { changed_ = false; }
  /// Sets the world pose without raising hasChanged on this transform: the
  /// physics world writes simulated poses back through this.
  void setWorldPoseFromSimulation(const Vec3& p, const Quat& q);
  /// Counts moves made by code of the transforms the physics world follows
  /// (those with a collider or a rigid body): while it stands still, nothing
  /// but the simulation has moved anything it simulates. UI and other moves
  /// do not count.
  static std::uint64_t codeMoveCount() { return codeMoves_; }
  /// The physics world follows this transform from now on (see codeMoveCount).
  void followForPhysics() { followed_ = true; }

 private:
  friend class Object;
  friend class Engine;
  void markMoved(bool byCode);
  void setLocalFromWorld(const Vec3& p, const Quat& q);

  Object* object_;
  Vec3 localPosition_{0.0f};
  Quat localRotation_ = identityQuat();
  Vec3 localScale_{1.0f};
  mutable Mat4 world_{1.0f};
  mutable Mat4 worldInverse_{1.0f};
  mutable bool worldDirty_ = true;
  mutable bool inverseDirty_ = true;
  bool changed_ = true;
  bool followed_ = false;
  static inline std::uint64_t codeMoves_ = 0;
};

}  // namespace eng
