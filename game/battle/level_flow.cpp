#include "game/battle/level_flow.h"

#include "game/save/account_values.h"

namespace crumble::flow {

// The result panel, the ads and the skins come with their own scenes; until
// a scene holds them, these are the answers of their absence.
bool OpenResultPanel() {
  return false;
}
int CollectedStars() {
  return ReadAccountInt("Account.Stars");
}
void SetCollectedStars(int) {}
bool HaveRewardVideo() {
  return false;
}
void ShowInterstitials() {}
void OfferRating() {}
void UnlockSkinsFor(int) {}
void SkinPutOn(int) {}
bool ShowSkinScene() {
  return false;
}
void OfferNewSkin(int) {}

}  // namespace crumble::flow
