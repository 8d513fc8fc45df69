// The scene controller: swaps the tower, the cannon and the two level
// colours of the battle scene, loading towers ("Tower/<name>") and cannons
// ("Cannon/<name>") from the resources, and holds the physics tunables the
// tower set-up and the tuning panel use.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "engine/core/single_instance.h"
#include "engine/scene/component.h"
#include "engine/ui/widgets.h"

namespace crumble {

class TowerSetting;
class Cannon;

class GameController : public eng::Behaviour<GameController>,
                       public eng::SingleInstance<GameController> {
 public:
  /// Entry i names cannon i's resource ("Cannon/" + entry).
  std::vector<std::string> mCannonList;
  int mBulletId = 0;
  eng::Ref<TowerSetting> mCurrentTower;
  eng::Ref<Cannon> mCurrentCannon;
  std::vector<std::string> mBulletName;
  float mExplodeRadius = 10.0f;
  float mExplodeForce = 100.0f;
  float mCubeMass = 1.0f;  ///< kg, given to every block of the next tower
  float mBulletSpeed = 80.0f;
  eng::Ref<eng::Transform> mTowerRoot;
  eng::Ref<eng::Transform> mPlayerRoot;
  eng::Ref<eng::Transform> mFirePoint;
  eng::Ref<eng::Image> mBackgroundImage;
  eng::Ref<eng::Object> mGround;

  /// Removes the balls in flight and the old tower, and places the tower resource `tower_name`.
  /// Places the tower `tower_name`; false (logged) when the content has no
  /// such tower (the tower that stands then stays).
  bool ChangeTower(const std::string& tower_name);
  /// The next row's tower, without finishing the level (a button).
  void ChangeTower();
  /// Puts cannon `cannonId` in place, marks its skin owned and used and saves it.
  void ChangeCannon(int cannonId);
  void ChangeBullet();
  void ChangeBackgroundColor(const std::string& background_color);
  void ChangeGroundColor(const std::string& ground_color);

  /// "RRGGBB" to a colour. Spaces around a pair are allowed; text whose first
  /// six characters are not three hexadecimal pairs is invalid (nullopt).
  static std::optional<eng::Color> HexToColor(const std::string& hex);
};

}  // namespace crumble
