/*
 * Runs the result panel as a chain of timed tween sequences. ShowUp resets the panel and raises
 * isLaunch; the next update() picks the verdict, and GetStars plays the stars and then branches on
 * whether a rewarded video is ready. Both branches can end in GetBox, which spends the stars and
 * deals the cards, and ToNextLevel closes the opening, saves chest level and stars and starts the
 * next level. The animation event handlers at the end change mStarCount and mShotsCount from
 * outside, and update() redraws both every frame. Delayed steps hold an Opening, so they do
 * nothing once their opening is over.
 */
#include "game/rewards/settle_panel.h"

#include <algorithm>

#include "engine/core/log.h"
#include "engine/core/parse.h"
#include "engine/scene/engine.h"
#include "engine/tween/tween.h"
#include "game/battle/battle_controller.h"
#include "game/boot/main_ui.h"
#include "game/boot/notice.h"
#include "game/rewards/rate_game_panel.h"
#include "game/save/account_values.h"
#include "game/save/config_manager.h"
#include "game/save/data_manager.h"
#include "game/services/ad_manager.h"
#include "game/services/game_sounds.h"
#include "game/shooting/player_controller.h"

namespace crumble {

namespace {

// Looks the panel up through the HUD on each call, so the result is null while there is no MainUI
// or it holds no panel; callers have to test it.
SettlePanel* panel() {
  MainUI* ui = MainUI::mInstance;
  return ui ? ui->mSettlePanel.get() : nullptr;
}

void setText(const eng::Ref<eng::Text>& t, const std::string& text) {
  if (eng::Text* label = t.get()) label->text = text;
}

void setTrigger(const eng::Ref<eng::Animator>& a, const std::string& trigger) {
  if (eng::Animator* animator = a.get()) animator->setTrigger(trigger);
}

void playFromStart(const eng::Ref<eng::Animator>& a, const std::string& state) {
  if (eng::Animator* animator = a.get()) animator->play(state, 0, 0.0f);
}

RateGamePanel* ratePanel() {
  MainUI* ui = MainUI::mInstance;
  return ui ? ui->mRateGamePanel.get() : nullptr;
}

}  // namespace

// A reference that is unset or whose object is gone is skipped, so a scene without one of the
// widgets still runs the rest of the sequence.
void SettlePanel::Show(const eng::Ref<eng::Object>& o, bool on) {
  if (eng::Object* obj = o.get()) obj->setActive(on);
}

void SettlePanel::start() {
  mOpenChestNeedStarCount = {5, 8, 10, 12, 15};
  if (DataManager::mInstance) {
    // i is the chest level, an index into the table above. Without a DataManager it keeps its
    // value, 0 by default, which needs 5 stars.
    i = ReadAccountInt("Account.OpenBoxNeedStars");
    const int last = static_cast<int>(mOpenChestNeedStarCount.size()) - 1;
    if (i < 0 || i > last) {
      // An edited or damaged account: the chest level indexes the table.
      eng::Log::warning("Account.OpenBoxNeedStars " + std::to_string(i) +
                        " is outside the chest levels 0 to " + std::to_string(last) + "; using " +
                        std::to_string(std::clamp(i, 0, last)));
      // Only the value in memory is corrected here; ToNextLevel writes it back. A stored 7 becomes
      // 4, the level that needs 15 stars.
      i = std::clamp(i, 0, last);
    }
  }
}

// The result is at least 1 even for an empty table or a zero entry, because update() divides by
// it. The index is clamped again since i and the table are public and may change after start().
int SettlePanel::Need() const {
  if (mOpenChestNeedStarCount.empty()) return 1;
  const int last = static_cast<int>(mOpenChestNeedStarCount.size()) - 1;
  return std::max(1, mOpenChestNeedStarCount[static_cast<size_t>(std::clamp(i, 0, last))]);
}

// The fewer bursts the player holds, the more a chest gives: 10 held gives 7, 11 gives 3, 21 gives
// 1. The gold chest doubles that to 14, 6 or 2.
int SettlePanel::ConstantReward(int held, bool gold) {
  const int amount = held <= 10 ? 7 : held <= 20 ? 3 : 1;
  return gold ? amount * 2 : amount;
}

// ---------------------------------------------------------------- opening and verdict

void SettlePanel::ShowUp() {
  // The new number has to come along with clearing mLeft: with mLeft false again, a leftover step
  // of an earlier opening would otherwise find its Opening valid and act on this one.
  ++mOpening;
  mLeft = false;
  if (RateGamePanel* rate = ratePanel()) rate->mCanShowNothanks = false;
  if (BattleController* battle = BattleController::mInstance) battle->DataSave();
  PlayerController* player = PlayerController::mInstance;
  mAllShots = player ? player->mRayShot + player->mConstantShot + player->mNormalShot : 0;
  object().setActive(true);
  // The stars stay off until SettleFunction turns them on again; the bound covers a panel wired
  // with fewer than three.
  for (size_t k = 0; k < 3 && k < mStarsAni.size(); ++k)
    if (eng::Animator* a = mStarsAni[k].get()) a->object().setActive(false);
  if (player && player->mRedPoint) player->mRedPoint->setActive(false);
  if (MainUI* ui = MainUI::mInstance) ui->ChangeNormal();
  Show(mSmileAni, false);
  Show(mLookAd, false);
  Show(mNoThanks, false);
  Show(mOneCard, false);
  Show(mTwoCard, false);
  Show(mBottomStarGameobject, true);
  if (eng::Animator* box = mBoxShakeAni.get()) box->object().setActive(true);
  // The displayed shots start at the top bracket's limit, and GetPoint30To20 counts them down from
  // there.
  mShotsCount = 15;
  mIsUpgrade = false;
  // PlayRewardClose may have left the gold sprites on the chest in an earlier opening.
  if (eng::Image* img = mBoxEmptyImage.get()) img->sprite = mBoxAshClose;
  if (eng::Image* img = mBoxFullImage.get()) img->sprite = mBoxAshOpen;
  if (player) player->ShotCurrentState();
  // The verdict waits for the next update(), after everything above has been reset.
  isLaunch = true;
}

void SettlePanel::update() {
  if (isLaunch) {
    isLaunch = false;
    SettleFunction();
  }
  setText(mStarCountText, std::to_string(mStarCount));
  // With 3 stars and a need of 8 the bar stands at 0.375 and the text reads "3/8"; with 7 stars
  // and a need of 5 the bar is full and the text reads "5/5". While mIsGetBox is set the bar stays
  // full, so it does not drain as GetBox counts the stars down.
  const int need = Need();
  mStarBottomCount = std::clamp(mStarCount, 0, need);
  if (eng::Image* bar = mBoxFillAmount.get())
    bar->fillAmount =
        mIsGetBox
            ? 1.0f
            : std::clamp(static_cast<float>(mStarCount) / static_cast<float>(need), 0.0f, 1.0f);
  // Above 15 shots the true total is shown. Otherwise it is the bracket's limit, not the exact
  // count: 8 shots end up as "LESS THAN" 10.
  setText(mShotedBallCountText, std::to_string(mAllShots > 15 ? mAllShots : mShotsCount));
  setText(mStarBottomText,
          std::to_string(need < mStarCount ? need : mStarBottomCount) + "/" + std::to_string(need));
}

void SettlePanel::SettleFunction() {
  for (size_t k = 0; k < 3 && k < mStarsAni.size(); ++k)
    if (eng::Animator* a = mStarsAni[k].get()) a->object().setActive(true);
  struct Verdict {
    const char* lessThan;
    const char* title;
    int stars;
  };
  // The brackets are tested from the highest down, so each test needs only its lower bound: 16 and
  // more gives no star, 11 to 15 one, 6 to 10 two, 5 and fewer three.
  const Verdict v = mAllShots >= 16   ? Verdict{"YOU USE", "COMPLETED!", 0}
                    : mAllShots >= 11 ? Verdict{"LESS THAN", "NICE PLAY!", 1}
                    : mAllShots >= 6  ? Verdict{"LESS THAN", "GREAT WORK!", 2}
                                      : Verdict{"LESS THAN", "AMAZING!", 3};
  setText(mLessThanText, v.lessThan);
  setText(mTittleText, v.title);
  GetStars(v.stars);
}

void SettlePanel::NoThanks() {
  GameSounds::PlayUi(&SoundBank::click, 0.1f);
  // mIsUpgrade set at this point means CanGetAd found the chest already full. Declining the video
  // then still opens it, as the plain chest, so the flag is cleared before the cards are dealt.
  if (mIsUpgrade) {
    mIsUpgrade = false;
    const Opening self(this);
    eng::TweenManager::of(engine())
        .sequence()
        .appendCallback([self] {
          if (!self) return;
          self->mIsUpgrade = false;
          self->GetBox();
        })
        .appendInterval(6.0f)
        .appendCallback([self] {
          if (AdManager* ads = AdManager::mInstance) ads->ShowInterstitials();
          if (self) self->ToNextLevel();
        });
    return;
  }
  if (AdManager* ads = AdManager::mInstance) ads->ShowInterstitials();
  ToNextLevel();
}

void SettlePanel::ToNextLevel() {
  if (mLeft) return;  // this opening has already moved on
  // From here on each Opening of this showing reads empty, so steps still queued, such as a second
  // delayed ToNextLevel, are dropped.
  mLeft = true;
  Show(mOneCard, false);
  Show(mTwoCard, false);
  Show(mBoxOpen, false);
  object().setActive(false);
  mIsLookAd = false;
  if (DataManager::mInstance) {
    const SettlePanel* p = panel() ? panel() : this;
    // Both values go into the account before SaveAccount. The level and the stars must be final by
    // now, which is why the callers wait until GetBox has finished.
    WriteAccountInt("Account.OpenBoxNeedStars", p->i);
    WriteAccountInt("Account.Stars", p->mStarCount);
    if (ConfigManager* config = ConfigManager::mInstance) config->SaveAccount();
  }
  // The shop button, the save, the stock on the buttons, the next tower and
  // colours, the new-skin offer and the resumed play.
  if (BattleController* battle = BattleController::mInstance) battle->StartNextLevel();
}

// ---------------------------------------------------------------- stars and chest

void SettlePanel::GetStars(int getStars) {
  const Opening self(this);
  eng::Sequence& s = eng::TweenManager::of(engine()).sequence();
  // Never more stars than there are animators to trigger. With 0 both loops are skipped and the
  // smile comes at once.
  const int n = std::clamp(getStars, 0, std::min(3, static_cast<int>(mStarsAni.size())));
  for (int k = 0; k < n; ++k)
    s.appendCallback([self, k] {
       if (self) setTrigger(self->mStarsAni[static_cast<size_t>(k)], "canAppear");
     }).appendInterval(1.0f);
  for (int k = 0; k < n; ++k)
    s.appendCallback([self, k] {
       if (self) setTrigger(self->mStarsAni[static_cast<size_t>(k)], "canFly");
     }).appendInterval(0.2f);
  s.appendCallback([self] {
     if (self) self->Show(self->mSmileAni, true);
   }).appendInterval(1.8f);
  // The stars are added to mStarCount one by one as OnStarMoveFinish fires, and both branches
  // compare that count with Need(), so the waits before this step have to outlast the flights. For
  // three stars it comes after 3 + 0.6 + 1.8 = 5.4 seconds.
  s.appendCallback([self] {
    if (!self) return;
    AdManager* ads = AdManager::mInstance;
    if (ads && ads->HaveRewardVideo())
      self->CanGetAd();
    else
      self->CannotGetAd();
  });
}

// Spends the stars and opens the chest on a fixed timeline: the star flies at 0 s, the count runs
// down from 1 to 2 s, the chest opens and the cards are dealt at 3 s, and the chest level rises at
// 4 s. mIsUpgrade must be set beforehand, as the cards read it at 3 s.
void SettlePanel::GetBox() {
  mIsGetBox = true;
  Show(mLookAd, false);
  Show(mNoThanks, false);
  // Worked out before the level rises, so the price is that of the chest being opened. Surplus
  // stars carry over: 7 stars at a need of 5 leave 2.
  const int left = eng::saturatingAdd(mStarCount, -Need());
  const Opening self(this);
  auto& tweens = eng::TweenManager::of(engine());
  tweens.sequence()
      .appendCallback([self] {
        if (!self) return;
        setTrigger(self->mFlyStarAni, "canFly");
        playFromStart(self->mStarShakeAni, "UI_CommonPanel_Button_huxi");
      })
      .appendInterval(1.0f)
      .appendCallback([self, left, &tweens] {
        if (!self) return;
        // The tween outlives this callback, so it holds its own reference, and its getter and
        // setter check that the panel still exists.
        eng::Ref<SettlePanel> p(self.get());
        tweens
            .toInt([p] { return p ? p->mStarCount : 0; },
                   [p](int v) {
                     if (p) p->mStarCount = v;
                   },
                   left, 1.0f)
            .setTarget(self.get());
      })
      .appendInterval(2.0f)
      .appendCallback([self] {
        if (!self) return;
        self->mIsGetBox = false;
        if (eng::Animator* box = self->mBoxShakeAni.get()) box->object().setActive(false);
        self->Show(self->mBoxOpen, true);
        GameSounds::PlayUi(&SoundBank::chest, 0.9f);
        self->GetReward();
      })
      .appendInterval(1.0f)
      .appendCallback([self] {
        if (!self) return;
        // The last level repeats instead of running past the table.
        if (self->i < static_cast<int>(self->mOpenChestNeedStarCount.size()) - 1) ++self->i;
        self->Show(self->mBottomStarGameobject, false);
      });
}

// A player with fewer than 2 rays gets a ray card beside the bursts; otherwise, or with no player,
// there is only the burst card.
void SettlePanel::GetReward() {
  const PlayerController* player = PlayerController::mInstance;
  if (player && player->mCurrentRay < 2)
    GetTwoCard();
  else
    GetConstantCard();
}

void SettlePanel::GetConstantCard() {
  Show(mOneCard, true);
  if (eng::Image* img = mOneCardImage.get()) img->sprite = mConstantSprite;
  setTrigger(mCardAni, "OneCard");
  PlayerController* player = PlayerController::mInstance;
  if (!player) return;
  // The amount depends on the stock before the chest: 8 held gives +7 and makes 15, or +14 and 22
  // from the gold chest.
  const int amount = ConstantReward(player->mCurrentConstant, mIsUpgrade);
  setText(mGetConstantText, "+" + std::to_string(amount));
  player->mCurrentConstant = eng::saturatingAdd(player->mCurrentConstant, amount);
}

void SettlePanel::GetTwoCard() {
  Show(mTwoCard, true);
  setTrigger(mCardAni, "TwoCard");
  PlayerController* player = PlayerController::mInstance;
  if (!player) return;
  // Sized by the burst stock alone; the ray count below is a flat 1, or 2 from the gold chest.
  const int bursts = ConstantReward(player->mCurrentConstant, mIsUpgrade);
  setText(mTwoCardConstantText, "+" + std::to_string(bursts));
  player->mCurrentConstant = eng::saturatingAdd(player->mCurrentConstant, bursts);
  const int rays = mIsUpgrade ? 2 : 1;
  setText(mTwoCardRayText, "+" + std::to_string(rays));
  player->mCurrentRay = eng::saturatingAdd(player->mCurrentRay, rays);
}

void SettlePanel::GetRayCard() {
  Show(mOneCard, true);
  if (eng::Image* img = mOneCardImage.get()) img->sprite = mRaySprite;
  setTrigger(mCardAni, "OneCard");
  const int rays = mIsUpgrade ? 2 : 1;
  setText(mGetRayText, "+" + std::to_string(rays));
  if (PlayerController* player = PlayerController::mInstance)
    player->mCurrentRay = eng::saturatingAdd(player->mCurrentRay, rays);
}

// ---------------------------------------------------------------- the rewarded offer

void SettlePanel::CanGetAd() {
  const Opening self(this);
  eng::TweenManager::of(engine())
      .sequence()
      .appendCallback([self] {
        if (!self) return;
        self->Show(self->mBottomStarGameobject, false);
        self->Show(self->mLookAd, true);
        self->Show(self->mNoThanks, false);
        const int need = self->Need();
        // The offer is either the missing stars (3 of 8 reads "+5") or, for a full chest, the
        // upgrade. mIsUpgrade records which one, and NoThanks and PlayRewardClose act on it later.
        if (self->mStarCount < need) {
          self->mIsUpgrade = false;
          setText(self->mAdText, "+" + std::to_string(need - self->mStarCount));
        } else {
          setText(self->mAdText, "Upgrade!");
          self->mIsUpgrade = true;
          self->mIsGetBox = true;
        }
      })
      .appendInterval(2.0f)
      .appendCallback([self] {
        RateGamePanel* rate = ratePanel();
        if (rate) rate->mCanShowNothanks = true;
        // "No thanks" comes 2 seconds after the offer. It stays away once a video has been
        // watched, since the chest is then already opening, and while the rate prompt is up.
        if (!self || self->mIsLookAd) return;
        if (!rate || !rate->object().activeInHierarchy()) self->Show(self->mNoThanks, true);
      });
}

void SettlePanel::CannotGetAd() {
  Show(mLookAd, false);
  Show(mNoThanks, false);
  Show(mBottomStarGameobject, false);
  const Opening self(this);
  auto& tweens = eng::TweenManager::of(engine());
  // Too few stars and no video to fill the gap: there is nothing to open, so the panel moves on.
  // The stars are kept for the next level.
  if (mStarCount < Need()) {
    tweens.sequence().appendInterval(0.0f).appendCallback([self] {
      if (self) self->ToNextLevel();
    });
    return;
  }
  tweens.sequence()
      .appendCallback([self] {
        if (!self) return;
        self->mIsGetBox = true;
        self->mIsUpgrade = false;
        self->GetBox();
      })
      .appendInterval(6.0f)
      .appendCallback([self] {
        if (self) self->ToNextLevel();
      });
}

void SettlePanel::LookAd() {
  GameSounds::PlayUi(&SoundBank::click, 0.1f);
  mIsPlayReward = false;
  AdManager* ads = AdManager::mInstance;
  const Opening self(this);
  // While the video is up the offer's buttons are gone (a tap on "No thanks"
  // before the ad covers the screen would leave the panel under the video);
  // a video that cannot be shown after all brings them back as they were.
  const bool noThanksShown = mNoThanks && mNoThanks->activeSelf();
  auto failed = [self, noThanksShown] {
    if (!self) return;
    self->mIsPlayReward = false;
    self->Show(self->mLookAd, true);
    self->Show(self->mNoThanks, noThanksShown);
  };
  if (!ads) {
    failed();  // no ad service: the same as no video ready
    return;
  }
  auto failedAndSaid = [failed] {
    Notice::Say(kNoVideoNotice);
    failed();
  };
  // The call may fail at once and run the failure callback before it returns, which puts the
  // buttons back. They are hidden afterwards only if the count of shown videos rose, or the player
  // would be left with no button.
  const int shownBefore = ads->RewardedShown();
  ads->ShowRewardVideo(
      [self] {
        if (self) self->PlayRewardSuccess();
      },
      failedAndSaid,
      [self] {
        if (self) self->PlayRewardClose();
      },
      "ChestReward");
  if (ads->RewardedShown() > shownBefore) {
    Show(mLookAd, false);
    Show(mNoThanks, false);
  }
}

// Only notes the reward and hides the offer; the chest opens from PlayRewardClose, when the video
// is gone.
void SettlePanel::PlayRewardSuccess() {
  Show(mLookAd, false);
  Show(mNoThanks, false);
  mIsPlayReward = true;
}

void SettlePanel::PlayRewardFailed() {
  mIsPlayReward = false;
}

void SettlePanel::PlayRewardClose() {
  Show(mLookAd, false);
  Show(mNoThanks, false);
  mIsLookAd = true;
  mIsPlayReward = true;
  if (eng::Image* img = mBoxEmptyImage.get()) img->sprite = mBoxGoldClose;
  if (eng::Image* img = mBoxFullImage.get()) img->sprite = mBoxGoldOpen;
  const Opening self(this);
  eng::TweenManager::of(engine())
      .sequence()
      .appendCallback([self] {
        if (!self) return;
        playFromStart(self->mStarShakeAni, "UI_CommonPanel_Button_huxi");
        // Tops the stars up to exactly the need, so GetBox then leaves 0. A full chest keeps its
        // surplus. This has to test mIsUpgrade before the next step sets it for both cases.
        if (!self->mIsUpgrade) self->mStarCount = self->Need();
      })
      .appendInterval(1.0f)
      .appendCallback([self] {
        if (!self) return;
        self->mIsUpgrade = true;
        self->GetBox();
      })
      .appendInterval(7.0f)
      .appendCallback([self] {
        if (self) self->ToNextLevel();
      });
}

// ---------------------------------------------------------------- animation events

void StarEvent::OnStarMoveFinish() {
  SettlePanel* p = panel();
  if (!p) return;
  // One landed star is one star in the chest counter; ToNextLevel saves the total.
  p->mStarCount = eng::saturatingAdd(p->mStarCount, 1);
  playFromStart(p->mBoxShakeAni, "UI_SettementPanel_box(1)");
  GameSounds::PlayUi(&SoundBank::chime, 0.8f);
}

void StarEvent::GetPoint30To20() {
  SettlePanel* p = panel();
  // 11 to 15 shots stay at the starting 15, and above that update() shows the true total, so
  // neither needs a countdown.
  if (!p || p->mAllShots > 10) return;
  eng::Ref<SettlePanel> self(p);
  auto down = [self] {
    if (self) self->mShotsCount -= 1;
  };
  eng::Sequence& s = eng::TweenManager::of(engine()).sequence();
  s.appendInterval(1.0f);
  for (int k = 0; k < 5; ++k) s.appendCallback(down).appendInterval(0.06f);
  // The second countdown is for the three-star bracket: 4 shots go from 15 to 10, pause half a
  // second, then go on to 5.
  if (p->mAllShots <= 5) {
    s.appendInterval(0.5f);
    for (int k = 0; k < 5; ++k) s.appendCallback(down).appendInterval(0.06f);
  }
}

// The names must match the events set in the animation clips; an unknown one is ignored without a
// warning.
void StarEvent::handleAnimationEvent(const std::string& function) {
  if (function == "OnStarMoveFinish")
    OnStarMoveFinish();
  else if (function == "GetPoint30To20")
    GetPoint30To20();
}

// Rolls the star count from its present value to mStarEventTempI over 2 seconds, and update()
// shows each value on the way.
void StarButtomFlyEvent::FlyControllerStarCount() {
  SettlePanel* p = panel();
  if (!p) return;
  eng::Ref<SettlePanel> self(p);
  eng::TweenManager::of(engine())
      .toInt([self] { return self ? self->mStarCount : 0; },
             [self](int v) {
               if (self) self->mStarCount = v;
             },
             p->mStarEventTempI, 2.0f)
      .setTarget(p);
}

void StarButtomFlyEvent::handleAnimationEvent(const std::string& function) {
  if (function == "FlyControllerStarCount") FlyControllerStarCount();
}

}  // namespace crumble
