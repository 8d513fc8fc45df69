/*
 * Keeps a local position, rotation and scale as the source of truth and derives world matrices
 * from them when asked. Setters write the local values and then call markMoved, which flags the
 * cached matrices of the whole subtree as stale; the next read rebuilds them, going up through the
 * parents as far as needed. The hierarchy itself belongs to Object, and parent and child lookups
 * go through it.
 */
#include "engine/scene/transform.h"

#include <cstring>
#include <string_view>

#include <glm/gtc/matrix_transform.hpp>

#include "engine/scene/object.h"

namespace eng {

Transform* Transform::parent() const {
  Object* p = object_->parent();
  return p ? &p->transform() : nullptr;
}

int Transform::childCount() const {
  return object_->childCount();
}

Transform* Transform::child(int index) const {
  return &object_->child(index)->transform();
}

// Walks down one name at a time: "Base/Barrel" looks for a child "Base", then for "Barrel" under
// it. The first sibling with a matching name is taken and there is no going back, so a second
// "Base" that holds the "Barrel" is not tried. An empty path gives this transform.
Transform* Transform::find(const char* path) const {
  std::string_view rest(path);
  const Transform* at = this;
  while (!rest.empty()) {
    const auto slash = rest.find('/');
    const std::string_view part = rest.substr(0, slash);
    const Transform* next = nullptr;
    for (int i = 0; i < at->childCount(); ++i) {
      if (at->child(i)->object().name == part) {
        next = at->child(i);
        break;
      }
    }
    if (!next) return nullptr;
    at = next;
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
  }
  return const_cast<Transform*>(at);
}

// The walk does not stop at children that are already stale, because changed_ and the move count
// must still be updated there. The count rises by one for each followed transform in the subtree,
// so moving an unfollowed parent of two followed children adds 2.
void Transform::markMoved(bool byCode) {
  worldDirty_ = true;
  inverseDirty_ = true;
  if (byCode) {
    changed_ = true;
    codeMoves_ += followed_;
  }
  // Children move with us; only moves made by code count as changes.
  for (int i = 0; i < childCount(); ++i) child(i)->markMoved(byCode);
}

void Transform::setLocalPosition(const Vec3& p) {
  localPosition_ = p;
  markMoved(true);
}

void Transform::setLocalRotation(const Quat& q) {
  localRotation_ = glm::normalize(q);
  markMoved(true);
}

void Transform::setLocalScale(const Vec3& s) {
  localScale_ = s;
  markMoved(true);
}

const Mat4& Transform::localToWorld() const {
  if (worldDirty_) {
    // Read from right to left: scale, then rotate, then translate. Swapping factors would let the
    // scale or rotation act on the position.
    Mat4 local = glm::translate(Mat4(1.0f), localPosition_) * glm::mat4_cast(localRotation_) *
                 glm::scale(Mat4(1.0f), localScale_);
    const Transform* p = parent();
    world_ = p ? p->localToWorld() * local : local;
    worldDirty_ = false;
  }
  return world_;
}

const Mat4& Transform::worldToLocal() const {
  // Reading localToWorld clears only worldDirty_, so the inverse needs its own flag. An inverse
  // exists only while no scale in the parent chain is zero.
  if (inverseDirty_ || worldDirty_) {
    worldInverse_ = glm::inverse(localToWorld());
    inverseDirty_ = false;
  }
  return worldInverse_;
}

Vec3 Transform::position() const {
  return Vec3(localToWorld()[3]);
}

// Multiplies the quaternions up the chain instead of reading the matrix, so scale does not enter
// the result. It is not cached, and each call costs a walk to the root.
Quat Transform::rotation() const {
  Quat q = localRotation_;
  for (const Transform* p = parent(); p; p = p->parent()) q = p->localRotation_ * q;
  return q;
}

Vec3 Transform::lossyScale() const {
  Vec3 s = localScale_;
  for (const Transform* p = parent(); p; p = p->parent()) s *= p->localScale_;
  return s;
}

// Writes the local values only; the caller must follow with markMoved or the cached matrices stay
// old. As world rotation is parent times local, the local one is the parent's inverse times the
// world one.
void Transform::setLocalFromWorld(const Vec3& p, const Quat& q) {
  const Transform* par = parent();
  if (!par) {
    localPosition_ = p;
    localRotation_ = glm::normalize(q);
    return;
  }
  localPosition_ = par->inverseTransformPoint(p);
  localRotation_ = glm::normalize(glm::inverse(par->rotation()) * q);
}

void Transform::setPosition(const Vec3& p) {
  const Transform* par = parent();
  localPosition_ = par ? par->inverseTransformPoint(p) : p;
  markMoved(true);
}

void Transform::setRotation(const Quat& q) {
  const Transform* par = parent();
  localRotation_ = glm::normalize(par ? glm::inverse(par->rotation()) * q : q);
  markMoved(true);
}

// Both values are written before the single markMoved, so the move is counted once.
void Transform::setPositionAndRotation(const Vec3& p, const Quat& q) {
  setLocalFromWorld(p, q);
  markMoved(true);
}

void Transform::setWorldPoseFromSimulation(const Vec3& p, const Quat& q) {
  setLocalFromWorld(p, q);
  const bool wasChanged = changed_;
  // Passing false makes the matrices stale here and below but leaves the changed flags and the
  // move count alone, so simulated motion is not taken for a move by code.
  markMoved(false);
  changed_ = wasChanged;
}

Vec3 Transform::transformPoint(const Vec3& local) const {
  return Vec3(localToWorld() * Vec4(local, 1.0f));
}

Vec3 Transform::inverseTransformPoint(const Vec3& world) const {
  return Vec3(worldToLocal() * Vec4(world, 1.0f));
}

void Transform::lookAt(const Vec3& target, const Vec3& worldUp) {
  const Vec3 dir = target - position();
  // A target at our own position gives no direction, so the rotation is kept.
  if (glm::length(dir) < 1e-9f) return;
  setRotation(lookRotation(dir, worldUp));
}

void Transform::rotate(const Vec3& eulerDegrees, Space space) {
  const Quat delta = quatFromEuler(eulerDegrees);
  // Multiplying on the right turns about the object's own axes, on the left about the world's.
  if (space == Space::Self)
    setLocalRotation(localRotation_ * delta);
  else
    setRotation(delta * rotation());
}

void Transform::rotateAround(const Vec3& point, const Vec3& axis, float degrees) {
  const Quat q = angleAxis(degrees, axis);
  // Turns the offset from the point and adds it back: half a turn about y through the origin takes
  // (1, 0, 0) to (-1, 0, 0).
  const Vec3 p = point + q * (position() - point);
  setPositionAndRotation(p, q * rotation());
}

void Transform::translate(const Vec3& delta, Space space) {
  // A Self delta is turned by the world rotation but not scaled, so its length is in world units.
  setPosition(position() + (space == Space::Self ? transformDirection(delta) : delta));
}

}  // namespace eng
