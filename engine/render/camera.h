// Perspective cameras. A camera looks along its transform's forward (+z)
// with up +y; screen positions are pixels from the bottom left of its
// target (the screen, or an off-screen image).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/core/math.h"
#include "engine/scene/component.h"

namespace eng {

struct Ray {
  Vec3 origin{0.0f};
  Vec3 direction{0.0f, 0.0f, 1.0f};  ///< unit length
  Vec3 point(float distance) const { return origin + direction * distance; }
};

/// An off-screen image a camera renders into (the renderer fills its pixels).
struct RenderTexture {
  std::string name;
  int width = 256;
  int height = 256;
  int depthBits = 24;  ///< 0: no depth buffer
};

class Camera : public Behaviour<Camera> {
 public:
  Camera() { keepListedIn(kListedCameras); }
  float fieldOfView = 50.0f;  ///< vertical, degrees
  float nearClipPlane = 0.3f;
  float farClipPlane = 1000.0f;
  Color backgroundColor{0.2f, 0.25f, 0.3f, 1.0f};
  /// Clear to the background colour (true) or keep what is behind (false).
  bool clearColor = true;
  /// Cameras draw in order of depth, lowest first.
  float depth = 0.0f;
  /// When set, the camera draws into this image instead of the screen.
  std::shared_ptr<RenderTexture> targetTexture;
  /// With a target image: draw it every this many frames (the image keeps
  /// the last picture between), for previews that need no full rate.
  int frameInterval = 1;
  /// The layers this camera draws: bit n set draws objects of layer n.
  std::uint32_t cullingMask = 0xffffffffu;
  /// Whether the camera draws objects of `layer`.
  bool drawsLayer(int layer) const {
    return layer >= 0 && layer < 32 && (cullingMask >> layer & 1u) != 0;
  }

  /// The first enabled camera tagged "MainCamera" with no target texture.
  static Camera* main(Engine& engine);

  /// Width and height of the target in pixels.
  Vec2 pixelSize() const;
  float aspect() const;
  /// The ray from the camera through a screen point (pixels).
  Ray screenPointToRay(Vec2 pixel) const;
  /// Screen pixels of a world point; z is the distance in front of the camera.
  Vec3 worldToScreenPoint(const Vec3& world) const;
  /// View matrix (world to camera space, camera looking along -z as OpenGL expects).
  Mat4 viewMatrix() const;
  /// Projection matrix for OpenGL clip space.
  Mat4 projectionMatrix() const;
};

}  // namespace eng
