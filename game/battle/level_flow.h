// The calls the level flow makes into the parts around it that a scene may
// lack (the result panel, the rate prompt, the skin carousel, the ads):
// each does nothing, or answers no, when its part is absent, so the battle
// runs on its own.
#pragma once

namespace crumble::flow {

/// Opens the result panel (true), or answers false when there is none.
bool OpenResultPanel();
/// The stars collected toward the chest: the result panel's count, else the account's.
int CollectedStars();
/// Sets the result panel's star count (its text too), when there is a panel.
void SetCollectedStars(int stars);
/// A rewarded video is ready to be shown.
bool HaveRewardVideo();
/// Asks the ad service for an interstitial (it applies its own rules).
void ShowInterstitials();
/// After level 4 with a video ready: hides the result panel's no-thanks and shows the rate prompt.
void OfferRating();
/// The skin unlocks of a level count, then the shop mark and the save of the skin flags.
void UnlockSkinsFor(int levelIndex);
/// Marks skin `cannonId` owned and used and saves the skin flags.
void SkinPutOn(int cannonId);
/// Shows the skin scene (true), or answers false when there is none.
bool ShowSkinScene();
/// Opens the new-skin offer when the level count is a skin level.
void OfferNewSkin(int levelIndex);

}  // namespace crumble::flow
