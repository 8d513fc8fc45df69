// The game's UI art, drawn in code from signed distances: panels, badges,
// the fire-mode buttons and their icons, the shop's cannon, the gear, the
// hand and arrow of the drag hint, and the preview line's dash. Registered
// once per engine under the names below.
#pragma once

#include "engine/core/math.h"

namespace eng {
class Engine;
}

namespace crumble::art {

inline constexpr const char* kPanel = "Panel";  // rounded rectangle
inline constexpr const char* kDisc = "Disc";    // circle
inline constexpr const char* kStar = "Star";
inline constexpr const char* kRing = "Ring";
inline constexpr const char* kButtonNone = "ButtonNone";  // no shot of that kind held
inline constexpr const char* kButtonHave = "ButtonHave";  // available
inline constexpr const char* kButtonSelect = "ButtonSelect";
inline constexpr const char* kIconBall = "IconBall";
inline constexpr const char* kIconBurst = "IconBurst";
inline constexpr const char* kIconRay = "IconRay";
inline constexpr const char* kIconCannon = "IconCannon";
inline constexpr const char* kIconGear = "IconGear";
inline constexpr const char* kIconHand = "IconHand";
inline constexpr const char* kIconArrow = "IconArrow";
inline constexpr const char* kIconClose = "IconClose";
inline constexpr const char* kIconFilm = "IconFilm";
inline constexpr const char* kIconChest = "IconChest";
inline constexpr const char* kIconChestOpen = "IconChestOpen";
inline constexpr const char* kIconSmile = "IconSmile";
inline constexpr const char* kIconLock = "IconLock";
// The result panel's chest, painted in colour: the ordinary ash chest and
// the gold one, closed and open.
inline constexpr const char* kChestAshClose = "ChestAshClose";
inline constexpr const char* kChestAshOpen = "ChestAshOpen";
inline constexpr const char* kChestGoldClose = "ChestGoldClose";
inline constexpr const char* kChestGoldOpen = "ChestGoldOpen";
inline constexpr const char* kLineDash = "LineDash";  // the preview line's texture

// The UI's palette.
inline constexpr eng::Color kWhite{1, 1, 1, 1};
inline constexpr eng::Color kInk{0.22f, 0.2f, 0.3f, 1};  // dark text and icons
inline constexpr eng::Color kCoral{0.96f, 0.45f, 0.38f, 1};
inline constexpr eng::Color kGold{1.0f, 0.8f, 0.22f, 1};

/// Makes and registers every sprite (once per engine).
void RegisterSprites(eng::Engine& engine);

}  // namespace crumble::art
