/*
 * Builds a star object with a three-state animator, steps the engine and checks the current state,
 * the icon's scale and the events heard. Control runs from Idle to Appear to Fly on triggers, then
 * back to Idle when Fly ends. The event receiver sits on the animator's own object and logs event
 * names as they come, so the log shows both order and repeats.
 */
#include "engine/animation/animator.h"
#include "tests/support/engine_fixture.h"

namespace {

class StarEvents : public eng::Behaviour<StarEvents>, public eng::AnimationEventReceiver {
 public:
  std::vector<std::string> mHeard;
  void handleAnimationEvent(const std::string& function) override { mHeard.push_back(function); }
};

using AnimatorTest = testing_support::EngineTest;

TEST_F(AnimatorTest, RaisesEventsOncePerPlayAndFollowsTriggers) {
  eng::Object* star = engine->createObject("Star");
  eng::Object* icon = engine->createObject("Icon", star);
  auto* events = star->addComponent<StarEvents>();
  // Awakes are held back so that the animator wakes with its states, transitions and default state
  // already filled in.
  engine->suspendAwakes();
  auto* anim = star->addComponent<eng::Animator>();
  eng::AnimationStateDef idle{"Idle", 1.0f, true, {}, {}, ""};
  eng::AnimationStateDef appear{"Appear", 0.5f, false, {{0.5f, "OnAppeared", ""}}, {}, ""};
  appear.tracks.push_back({"Icon",
                           eng::TrackProperty::LocalScale,
                           {{0.0f, eng::Vec4(0)}, {0.5f, eng::Vec4(1)}},
                           nullptr});
  eng::AnimationStateDef fly{"Fly", 0.2f, false, {{0.1f, "OnStarMoveFinish", ""}}, {}, "Idle"};
  anim->states = {idle, appear, fly};
  anim->transitions = {{"Idle", "canAppear", "Appear"}, {"Appear", "canFly", "Fly"}};
  anim->defaultState = "Idle";
  engine->resumeAwakes();

  frames(5);
  EXPECT_EQ(anim->currentState(), "Idle");
  anim->setTrigger("canFly");  // no transition from Idle: stays pending
  frames(2);
  EXPECT_EQ(anim->currentState(), "Idle");
  // Left pending, this trigger would carry the star on to Fly once Appear is entered.
  anim->resetTrigger("canFly");
  anim->setTrigger("canAppear");
  frames(13);  // 0.26 s into Appear
  EXPECT_EQ(anim->currentState(), "Appear");
  // 0.26 s of a 0.5 s ramp from 0 to 1 gives 0.52, inside the tolerance of 0.05.
  EXPECT_NEAR(icon->transform().localScale().x, 0.5f, 0.05f);
  // The event sits at 0.5 s, the very end of the state, and must still be raised.
  frames(30);
  EXPECT_EQ(events->mHeard, (std::vector<std::string>{"OnAppeared"}));
  EXPECT_FLOAT_EQ(icon->transform().localScale().x, 1.0f);

  anim->setTrigger("canFly");
  frames(20);
  EXPECT_EQ(events->mHeard, (std::vector<std::string>{"OnAppeared", "OnStarMoveFinish"}));
  EXPECT_EQ(anim->currentState(), "Idle") << "Fly moves on when it ends";

  anim->play("Appear", 0, 0.0f);
  frames(40);
  anim->play("Appear", 0, 0.0f);
  frames(40);
  EXPECT_EQ(std::count(events->mHeard.begin(), events->mHeard.end(), "OnAppeared"), 3)
      << "once per play";

  // Hidden and shown again: the default state, no trigger left over.
  anim->play("Appear", 0, 1.0f);
  anim->setTrigger("canFly");
  star->setActive(false);
  star->setActive(true);
  EXPECT_EQ(anim->currentState(), "Idle");
  frames(5);
  EXPECT_EQ(anim->currentState(), "Idle") << "the trigger set before hiding is gone";
}

}  // namespace
