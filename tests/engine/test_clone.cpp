/*
 * Instantiates object trees and checks what the clones hold. References to something inside the
 * cloned tree must point to the matching part of the clone, while references to something outside
 * it stay as they were. The tests also pin down when a clone wakes: after its fields are copied if
 * it is active, or on its first activation if the template was inactive.
 */
#include "tests/support/engine_fixture.h"

namespace {

class Holder : public eng::Behaviour<Holder> {
 public:
  int mValue = 0;
  eng::Ref<eng::Object> mInside;
  eng::Ref<eng::Object> mOutside;
  eng::Ref<Holder> mSibling;
  std::vector<eng::Ref<eng::Transform>> mList;
  // Copied like the other fields, so a clone starts from the template's count and its own awake
  // adds one.
  int mAwakes = 0;
  bool mSawChildOnAwake = false;

 protected:
  void awake() override {
    ++mAwakes;
    // True only if the first child already carries its own Holder, which shows that the tree was
    // whole when this ran.
    mSawChildOnAwake = object().childCount() > 0 && object().child(0)->getComponent<Holder>();
  }
};

using CloneTest = testing_support::EngineTest;

TEST_F(CloneTest, CopiesFieldsAndRemapsReferencesInsideTheTree) {
  eng::Object* outside = engine->createObject("Outside");
  eng::Object* tmpl = engine->createObject("Tower");
  eng::Object* block = engine->createObject("Block", tmpl);
  block->transform().setLocalPosition({1, 2, 3});
  block->tag = "Cube";
  block->setLayer(5);
  auto* h = tmpl->addComponent<Holder>();
  auto* hb = block->addComponent<Holder>();
  h->mValue = 42;
  h->mInside = block;
  h->mOutside = outside;
  h->mSibling = hb;
  // One element points inside the tree and one outside, so the remap has to decide for each
  // element, not for the list as a whole.
  h->mList = {&block->transform(), &outside->transform()};

  eng::Object* parent = engine->createObject("Parent");
  eng::Object* clone = engine->instantiate(*tmpl, parent);

  EXPECT_EQ(clone->name, "Tower(Clone)");
  ASSERT_EQ(clone->childCount(), 1);
  eng::Object* cblock = clone->child(0);
  EXPECT_EQ(cblock->name, "Block") << "children keep their names";
  EXPECT_EQ(cblock->tag, "Cube");
  EXPECT_EQ(cblock->layer(), 5);
  EXPECT_EQ(cblock->transform().localPosition(), eng::Vec3(1, 2, 3));
  EXPECT_EQ(clone->parent(), parent);

  auto* ch = clone->getComponent<Holder>();
  ASSERT_NE(ch, nullptr);
  EXPECT_NE(ch, h);
  EXPECT_EQ(ch->mValue, 42);
  EXPECT_EQ(ch->mInside.get(), cblock);
  EXPECT_EQ(ch->mOutside.get(), outside);
  EXPECT_EQ(ch->mSibling.get(), cblock->getComponent<Holder>());
  EXPECT_EQ(ch->mList[0].get(), &cblock->transform());
  EXPECT_EQ(ch->mList[1].get(), &outside->transform());
  EXPECT_EQ(h->mInside.get(), block) << "the template is untouched";

  // The clone call wakes the clones before it returns, with the tree whole.
  EXPECT_EQ(ch->mAwakes, h->mAwakes + 1) << "fields are copied, then the clone wakes";
  EXPECT_TRUE(ch->mSawChildOnAwake);
}

TEST_F(CloneTest, InactiveTemplateGivesInactiveCloneAndRegisteredResourcesClone) {
  eng::Object* tmpl = engine->createObject("T");
  // Switched off before the component is added, so the template's Holder does not wake and its
  // count stays 0.
  tmpl->setActive(false);
  tmpl->addComponent<Holder>();
  eng::Object* clone = engine->instantiate(*tmpl);
  EXPECT_FALSE(clone->activeSelf());
  EXPECT_EQ(clone->getComponent<Holder>()->mAwakes, 0);
  clone->setActive(true);
  EXPECT_EQ(clone->getComponent<Holder>()->mAwakes, 1);

  engine->resources().registerTemplate(
      "Cannon/Test", [](eng::Object& root) { root.addComponent<Holder>()->mValue = 7; });
  eng::Object* res = engine->resources().load("Cannon/Test");
  ASSERT_NE(res, nullptr);
  EXPECT_EQ(res->getComponent<Holder>()->mAwakes, 0) << "templates stay dormant";
  EXPECT_EQ(engine->resources().load("Cannon/Test"), res) << "built once";
  EXPECT_EQ(engine->resources().load("Cannon/Missing"), nullptr);
  eng::Object* fromRes = engine->instantiate(*res);
  // The name comes from the last part of the resource path: "Cannon/Test" gives "Test(Clone)".
  EXPECT_EQ(fromRes->name, "Test(Clone)");
  EXPECT_EQ(fromRes->getComponent<Holder>()->mValue, 7);
  EXPECT_EQ(fromRes->getComponent<Holder>()->mAwakes, 1);
}

/// A component whose copy constructor assigns its reference in the body.
class AssignsInCopy : public eng::Behaviour<AssignsInCopy> {
 public:
  AssignsInCopy() = default;
  AssignsInCopy(const AssignsInCopy& other) : Behaviour(other) {
    // Assignment in the body acts on references that were already constructed empty, so the remap
    // has to work on assignment as well as on copy construction.
    mTarget = other.mTarget;
    mTargets = other.mTargets;
  }
  eng::Ref<eng::Object> mTarget;
  std::vector<eng::Ref<eng::Object>> mTargets;
};

TEST_F(CloneTest, ReferencesAssignedInACopyConstructorAreRemappedToo) {
  eng::Object* tmpl = engine->createObject("T");
  eng::Object* inside = engine->createObject("Inside", tmpl);
  auto* c = tmpl->addComponent<AssignsInCopy>();
  c->mTarget = inside;
  c->mTargets = {inside};
  eng::Object* clone = engine->instantiate(*tmpl);
  auto* cc = clone->getComponent<AssignsInCopy>();
  // The first child is the clone's own copy of Inside; finding the template's object here would
  // mean that no remap took place.
  EXPECT_EQ(cc->mTarget.get(), clone->child(0));
  EXPECT_EQ(cc->mTargets[0].get(), clone->child(0));
  eng::Ref<eng::Object> plain;
  plain = c->mTarget;  // outside a clone, assignment is a plain copy
  EXPECT_EQ(plain.get(), inside);
}

}  // namespace
