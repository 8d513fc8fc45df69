/*
 * Puts the game's service and helper components into a test engine and checks what they pass to
 * recording doubles or leave in their own fields. Where a fixture has a boot helper, it builds the
 * objects a service needs, fills the fields read at start, then runs one frame so that start
 * happens. After that a test sets the engine clock by hand or advances it with frames, because
 * cool-downs, fades and tap runs go by that clock. The analytics tests also share the global
 * PlatformServices, so their fixture fills it before each test and resets it afterwards.
 */
#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>
#include "engine/audio/audio.h"
#include "engine/ui/event_system.h"
#include "game/boot/id_asset.h"
#include "game/save/config_manager.h"
#include "game/services/af_manager.h"
#include "game/services/audio_manager.h"
#include "game/services/game_sounds.h"
#include "game/services/platform_services.h"
#include "game/services/vibrate.h"
#include "game/tools/visual_helpers.h"
#include "tests/support/engine_fixture.h"

namespace {

using crumble::AFManager;
using crumble::PlatformServices;
using crumble::RecordingAttributionSdk;

// Counts into an int that the fixture owns, because the bridge itself is handed over to
// PlatformServices and the test keeps no pointer to it. The counter has to outlive the bridge.
struct RecordingBridge : crumble::PlatformBridge {
  int* backs;
  explicit RecordingBridge(int* counter) : backs(counter) {}
  void moveTaskToBack() override { ++*backs; }
};

class AnalyticsTest : public testing_support::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    // The raw pointer is taken before the move, since PlatformServices becomes the owner. It stays
    // usable until reset in TearDown, so a test may read the recording only within its own body.
    auto sdk = std::make_unique<RecordingAttributionSdk>();
    recording = sdk.get();
    PlatformServices::get().attribution = std::move(sdk);
    PlatformServices::get().bridge = std::make_unique<RecordingBridge>(&backs);
  }
  void TearDown() override {
    // The services go first, while the engine still exists. After this call the recording pointer
    // must not be used.
    PlatformServices::reset();
    EngineTest::TearDown();
  }
  // Returns a started AFManager. Preferences that start should see have to be set before calling
  // this, as the first test does with StartUp and mInstallDate.
  AFManager* boot(const std::string& key) {
    eng::Object* o = engine->createObject("AFManager");
    auto* data = o->addComponent<crumble::DataManager>();
    // This account ID is what the events later carry as DeviceID.
    data->AddData("Account.ID", "20261222120000abcdefghABCDEFGH12", "");
    auto* af = o->addComponent<AFManager>();
    auto id = std::make_shared<crumble::IDAsset>();
    id->mAFKey = key;
    id->mAndroidID = "com.crumble.test";
    id->mVersion = "2.0.1";
    af->mIDAsset = id;
    // The asset has to be in place before this frame, since start takes the key, the application
    // ID and the version from it.
    frames(1);  // start
    return af;
  }
  RecordingAttributionSdk* recording = nullptr;
  int backs = 0;
};

TEST_F(AnalyticsTest, StartsTheSdkInOrderAndAddsTheStandardFields) {
  engine->prefs().setInt("StartUp", 3);
  engine->prefs().setString("mInstallDate", "20260101080000");
  AFManager* af = boot("dev-key");
  EXPECT_EQ(recording->calls,
            (std::vector<std::string>{"setDeveloperKey", "requestConversionData", "reportLaunch",
                                      "setAppId:com.crumble.test", "start:AFManager"}));
  // With StartUp at 3 and the clock at 754.8, TotalGameTime becomes "3,754": the start count, a
  // comma, then whole seconds with the fraction dropped.
  engine->time().time = 754.8;
  af->Tracking_RichEvent("qtbx_progress_ready");
  // The arguments after the event name are read as key and value pairs. The empty key drops its
  // whole pair, "ignored" included, while "Empty" with an empty value is still sent.
  af->Tracking_RichEvent("qtbx_progress_hit", "", "ignored", "Stage", "7", "Empty", "");
  af->Tracking_RichEvent("qtbx_Ad_Inter ", "Stage", "8");
  ASSERT_EQ(recording->events.size(), 3u);
  // TextMap keeps its entries in order, so this comparison fixes the sequence of the fields as
  // well as their contents. Extra pairs follow the standard ones, which is why hit is built by
  // appending.
  const crumble::TextMap standard = {{"Verion", "2.0.1"},
                                     {"DeviceID", "20261222120000abcdefghABCDEFGH12"},
                                     {"InstallDate", "20260101080000"},
                                     {"TotalGameTime", "3,754"}};
  EXPECT_EQ(recording->events[0].params, standard) << "exactly the four standard fields";
  crumble::TextMap hit = standard;
  hit.emplace_back("Stage", "7");
  hit.emplace_back("Empty", "");
  EXPECT_EQ(recording->events[1].params, hit) << "a pair with an empty key is skipped";
  EXPECT_EQ(recording->events[2].name, "qtbx_Ad_Inter ") << "the trailing space is kept";
}

TEST_F(AnalyticsTest, GameTimeIsTruncatedAndMissingPreferencesHaveDefaults) {
  AFManager* af = boot("dev-key");
  engine->time().time = 59.9;
  af->Tracking_RichEvent("qtbx_progress_start", "Stage", "1");
  // Positions follow the standard order: 2 is InstallDate and 3 is TotalGameTime. No StartUp was
  // stored, so the count falls back to 1, and 59.9 seconds gives "1,59" and not "1,60".
  const auto& p = recording->events.at(0).params;
  EXPECT_EQ(p[3].second, "1,59");
  EXPECT_EQ(p[2].second.size(), 14u) << "install date falls back to now";
}

TEST_F(AnalyticsTest, ABlankKeyKeepsAnalyticsOffButTheBackKeyWorks) {
  // A key made only of spaces counts as no key. The component still starts, which the back key
  // check below relies on.
  AFManager* af = boot("   ");
  EXPECT_FALSE(af->mIsAFOn);
  af->Tracking_RichEvent("qtbx_progress_ready");
  // Not even the start-up calls reach the SDK, and the tracking call above adds none.
  EXPECT_TRUE(recording->calls.empty());
  // Escape plays the part of the back key. The press is seen by the next frame's update, which
  // asks the bridge to move the task to the back exactly once.
  engine->input().pressKey(eng::key::Escape);
  frames(1);
  EXPECT_EQ(backs, 1);
}

// The parser needs no engine, so this is a plain test. Lines are counted from 1 with comments
// included, which makes "bogus line" number 4. A member the text does not mention, such as mCode,
// keeps its default.
TEST(IDAssetTest, ReadsMembersAndReportsJunkWithoutItsValues) {
  eng::LogCapture log;
  const auto id = crumble::ParseIDAsset(
      "# comment\nmVersion = 1.2.3\nmAFKey = secret-key\nbogus line\nmNope = 1\n", "id.txt");
  EXPECT_EQ(id.mVersion, "1.2.3");
  EXPECT_EQ(id.mAFKey, "secret-key");
  EXPECT_EQ(id.mCode, "1024");
  EXPECT_TRUE(log.contains(eng::LogLevel::Warning, "id.txt line 4"));
  EXPECT_TRUE(log.contains(eng::LogLevel::Warning, "mNope"));
  // The key is a secret, so warnings may name a line or a member but must not quote the value.
  for (const auto& l : log.lines()) EXPECT_EQ(l.text.find("secret-key"), std::string::npos);

  using namespace std::string_literals;
  // The s suffix matters: it builds a string with its full length, so the zero byte inside the
  // value reaches the parser. A plain literal would end at that byte and the case would not be
  // tested.
  const auto junk = crumble::ParseIDAsset("mMaxKey = ad\0key\nmAPP_ID = com.\xFF\n"s, "id.txt");
  EXPECT_EQ(junk.mMaxKey, "") << "a value it cannot represent is refused, not cut short";
  EXPECT_EQ(junk.mAPP_ID, "");
  EXPECT_TRUE(log.contains(eng::LogLevel::Warning, "the value of mMaxKey is not printable text"));
}

class AudioServiceTest : public testing_support::EngineTest {
 protected:
  // Builds a pool with a single inactive voice, so a test can tell growth from reuse. The voice
  // gets its source before it is switched off, and the list is filled before the frame that starts
  // the manager.
  crumble::AudioManager* boot() {
    eng::Object* o = engine->createObject("Audio");
    o->addComponent<crumble::DataManager>();
    auto* audio = o->addComponent<crumble::AudioManager>();
    eng::Object* voice = engine->createObject("AudioObject", o);
    auto* source = voice->addComponent<eng::AudioSource>();
    voice->addComponent<crumble::AudioObject>()->mAudioSource = source;
    voice->setActive(false);
    audio->mAudioList.emplace_back(voice->getComponent<crumble::AudioObject>());
    frames(1);
    return audio;
  }
  eng::AudioClipRef clip() {
    auto c = std::make_shared<eng::AudioClip>();
    c->name = "knock";
    c->samples.assign(4410, 0.1f);
    return c;
  }
};

TEST_F(AudioServiceTest, SettingIsCreatedOnAndThePoolOnlyGrows) {
  crumble::AudioManager* audio = boot();
  EXPECT_TRUE(audio->mIsAudioOn);
  EXPECT_EQ(crumble::DataManager::mInstance->getDataItemDeep("Audio.AudioOn")->mValue, "True");
  EXPECT_TRUE(std::filesystem::exists(folder / "Save" / "Audio.dat"));
  // No frame runs between the three plays, so no entry can come free. The first takes the prepared
  // voice and the other two each add one, giving a pool of 3.
  for (int i = 0; i < 3; ++i) audio->PlayAudio(clip(), {0, 0, 0}, 0.1f);
  ASSERT_EQ(audio->mAudioList.size(), 3u);
  for (const auto& e : audio->mAudioList) EXPECT_TRUE(e->mIsInUse && e->object().activeSelf());
  // Ten frames of 0.02 s make 0.2 s, long enough for the voices to finish and go back to the pool
  // inactive.
  frames(10, 0.02);
  for (const auto& e : audio->mAudioList) EXPECT_FALSE(e->mIsInUse || e->object().activeSelf());
  audio->PlayAudio(clip(), {0, 0, 0}, 0.1f);
  EXPECT_EQ(audio->mAudioList.size(), 3u) << "a free entry is reused";

  audio->SetAudioOn(false);
  // Lets the entry taken by the play above come free. Any entry still in use at the end could then
  // come only from the play made with sound off.
  frames(10, 0.02);
  audio->PlayAudio(clip(), {0, 0, 0}, 0.1f);
  for (const auto& e : audio->mAudioList) EXPECT_FALSE(e->mIsInUse) << "sound off takes no entry";
}

// A silent output that says it is heard, as a sound card's does.
struct HeardBackend : eng::SilentAudioBackend {
  bool audible() const override { return true; }
};

TEST_F(AudioServiceTest, SoundsAreMadeOnlyForAnOutputThatIsHeardAndTheMusicStartsWhenTheyAre) {
  crumble::AudioManager* audio = boot();
  eng::Object* music = engine->createObject("Music");
  audio->mBGMAudio = music->addComponent<eng::AudioSource>();
  auto* sounds = engine->createObject("Sounds")->addComponent<crumble::GameSounds>();
  frames(20);
  EXPECT_EQ(crumble::GameSounds::Bank(), nullptr) << "headless, nothing is synthesized";
  EXPECT_FALSE(audio->mBGMAudio->isPlaying());

  auto heard = std::make_unique<HeardBackend>();
  // Keeps a view of the backend, whose ownership moves to the AudioSystem on the next line, so
  // that the list of played clips can still be read.
  const HeardBackend* out = heard.get();
  eng::AudioSystem::of(*engine).setBackend(std::move(heard));
  // Waits in real time, because frames advance only the engine's clock. Each round sleeps at least
  // 2 ms, so the loop allows a second or more before giving up, and it ends as soon as the bank
  // appears.
  for (int i = 0; i < 500 && !crumble::GameSounds::Bank(); ++i) {
    frames(1);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  const crumble::SoundBank* bank = crumble::GameSounds::Bank();
  ASSERT_NE(bank, nullptr) << "the clips are made once the output is heard";
  EXPECT_TRUE(bank->knock && bank->glass && bank->music);
  EXPECT_EQ(std::count(out->played().begin(), out->played().end(), "music"), 1)
      << "the music starts once, when the clips are ready";
  frames(5);
  // Five more frames must leave the count at 1, which shows that the music is not started again on
  // each update.
  EXPECT_EQ(std::count(out->played().begin(), out->played().end(), "music"), 1);
  EXPECT_EQ(sounds->mBank.get(), bank);
}

TEST_F(AudioServiceTest, CollisionCoolDownStampsBeforeTheOnOffTest) {
  crumble::AudioManager* audio = boot();
  // The second call comes 0.05 s after an accepted one and is refused. The third comes 0.15 s
  // after it and plays, so the cool-down lies between those two gaps.
  const struct {
    double at;
    bool plays;
  } calls[] = {{1.00, true}, {1.05, false}, {1.15, true}};
  for (const auto& c : calls) {
    engine->time().time = c.at;
    // Entries in use are counted just before and after the call with no frame between, so the
    // difference is exactly what this call took, whatever earlier sounds are still playing.
    const size_t before =
        static_cast<size_t>(std::count_if(audio->mAudioList.begin(), audio->mAudioList.end(),
                                          [](const auto& e) { return e->mIsInUse; }));
    audio->PlayCubeCollisionAudio(clip(), {0, 0, 0}, 5.0f);
    const size_t after =
        static_cast<size_t>(std::count_if(audio->mAudioList.begin(), audio->mAudioList.end(),
                                          [](const auto& e) { return e->mIsInUse; }));
    EXPECT_EQ(after - before, c.plays ? 1u : 0u) << c.at;
  }
  audio->mIsAudioOn = false;
  engine->time().time = 2.0;
  audio->PlayGlassBreakAudio(clip(), {0, 0, 0}, 1.0f);
  EXPECT_FLOAT_EQ(audio->mLastGlassBreakAudioTime, 2.0f)
      << "the stamp is taken even with sound off";
}

class HapticsTest : public testing_support::EngineTest {};

// Light taps at 1.0, 1.1 and 1.2 give yes, no, yes. The refused one at 1.1 must not move the
// stamp, or 1.2 would again be only 0.1 s later and be refused too.
TEST_F(HapticsTest, CoolDownsGateAndTheElevenTapTrigger) {
  eng::Object* o = engine->createObject("Vibrate");
  auto* v = o->addComponent<crumble::VibrateManager>();
  auto at = [&](double t) { engine->time().time = t; };
  at(1.0);
  EXPECT_TRUE(v->VibrateLight());
  at(1.1);
  EXPECT_FALSE(v->VibrateLight());
  EXPECT_TRUE(v->VibrateMedium()) << "the cool-downs are independent";
  at(1.2);
  EXPECT_TRUE(v->VibrateLight()) << "exactly the cool-down later is accepted";
  v->mIsVibrateOn = false;
  at(5.0);
  EXPECT_FALSE(v->VibrateLight());
  // Unlike the glass sound above, a vibration asked for while switched off leaves its stamp alone,
  // so it still shows the last accepted one.
  EXPECT_FLOAT_EQ(v->mLastLightVibrateTime, 1.2f);

  eng::Object* panel = engine->createObject("Panel");
  panel->setActive(false);
  auto* trigger = o->addComponent<crumble::VibrateTest>();
  trigger->mVibratePanel = panel;
  at(10.0);
  // Taps fall at 10.0, 10.2 and so on to 11.8, and the clock ends at 12.0. Adding 0.11 puts the
  // next tap 0.31 s after the last, which is too late to continue the run.
  for (int i = 0; i < 10; ++i) {
    trigger->OnClickADTest();
    at(engine->time().time + 0.2);
  }
  EXPECT_FALSE(panel->activeSelf()) << "ten quick taps are not enough";
  at(engine->time().time + 0.11);  // 0.31 s since the last tap
  trigger->OnClickADTest();
  // The late tap was the first of a new run, so these ten bring it to eleven. A gap of 0.25 s
  // still counts as quick.
  for (int i = 0; i < 10; ++i) {
    at(engine->time().time + 0.25);
    trigger->OnClickADTest();
  }
  EXPECT_TRUE(panel->activeSelf()) << "the eleventh tap of a quick run opens it";
}

TEST_F(HapticsTest, CustomWaveformSkipsEmptyAndInvalidFields) {
  eng::Object* o = engine->createObject("Panel");
  auto* panel = o->addComponent<crumble::VibratePanel>();
  using namespace std::string_literals;
  // The third and later entries show that one bad field does not stop the rest. The s suffix keeps
  // the zero byte in the last text, which must be refused whole and not read up to that byte.
  for (const std::string& text : {"100"s, ""s, "50"s, "12x"s, "95\0junk"s}) {
    auto* f = engine->createObject("F", o)->addComponent<eng::InputField>();
    f->text = text;
    panel->mPatternList.emplace_back(f);
  }
  // The second number does not fit the 32-bit amplitudes, whose largest value is 2147483647, so it
  // is refused and not wrapped or clamped.
  for (const char* text : {"255", "99999999999"}) {
    auto* f = engine->createObject("A", o)->addComponent<eng::InputField>();
    f->text = text;
    panel->mamplitudesList.emplace_back(f);
  }
  eng::LogCapture log;
  panel->OnCustomImpact();
  EXPECT_EQ(panel->mLastTimings, (std::vector<std::int64_t>{100, 50}));
  EXPECT_EQ(panel->mLastAmplitudes, (std::vector<std::int32_t>{255}));
  // Fields are numbered from 1 and the empty one keeps its place in the count, so "12x" is field 4
  // although only two values were accepted before it.
  EXPECT_TRUE(log.contains(eng::LogLevel::Warning, "pattern field 4"));
  EXPECT_TRUE(log.contains(eng::LogLevel::Warning, "pattern field 5")) << "not read as 95";
  EXPECT_TRUE(log.contains(eng::LogLevel::Warning, "amplitude field 2"));
}

class HelpersTest : public testing_support::EngineTest {};

TEST_F(HelpersTest, FaderHidesTheButtonsAndLetsTouchesThroughThenBringsThemBack) {
  // A button group on a canvas, over a full-screen image: what a finger hits.
  engine->input().setScreenSize({1080, 1920});
  eng::Object* canvas = engine->createObject("Canvas");
  canvas->addComponent<eng::Canvas>();
  canvas->addComponent<eng::RectTransform>()->stretch();
  eng::Object* behind = engine->createObject("Behind", canvas);
  behind->addComponent<eng::RectTransform>()->stretch();
  auto* behindImage = behind->addComponent<eng::Image>();
  eng::Object* group = engine->createObject("Buttons", canvas);
  group->addComponent<eng::RectTransform>()->sizeDelta = {400, 400};
  group->addComponent<eng::CanvasGroup>();
  auto* fader = group->addComponent<crumble::ShowHideImage>();
  eng::Object* button = engine->createObject("Button", group);
  button->addComponent<eng::RectTransform>()->sizeDelta = {200, 200};
  auto* buttonImage = button->addComponent<eng::Image>();
  const eng::Vec2 centre{540, 960};
  // The first hit is the topmost graphic. Returning null when nothing is hit lets the checks fail
  // with a message where reading an empty list would be undefined.
  auto topHit = [&] {
    const auto hits = eng::EventSystem::of(*engine).raycastAll(centre);
    return hits.empty() ? nullptr : hits.front();
  };
  frames(1, 1.0 / 60.0);
  ASSERT_EQ(topHit(), buttonImage);

  fader->UI_FadeOut_Event();
  EXPECT_EQ(topHit(), behindImage) << "a fading group lets touches through at once";
  frames(30, 1.0 / 60.0);
  EXPECT_GT(buttonImage->effectiveAlpha(), 0.0f) << "half a second in, still fading";
  EXPECT_LT(buttonImage->effectiveAlpha(), 0.5f);
  // That makes 150 frames, or 2.5 s, since the fade began. The alpha is compared for equality
  // because the fade ends on an exact 0 and does not merely come close.
  frames(120, 1.0 / 60.0);
  EXPECT_EQ(buttonImage->effectiveAlpha(), 0.0f) << "gone, exactly, after the snap";

  fader->UI_FadeIn_Event();
  EXPECT_EQ(topHit(), buttonImage) << "a group fading in takes touches again";
  frames(150, 1.0 / 60.0);
  EXPECT_EQ(buttonImage->effectiveAlpha(), 1.0f);
}

TEST_F(HelpersTest, RectangleOverlapAndLayerMasks) {
  engine->input().setScreenSize({1080, 1920});
  eng::Object* canvas = engine->createObject("Canvas");
  canvas->addComponent<eng::Canvas>();
  auto rect = [&](eng::Vec2 pos, eng::Vec2 size) {
    auto* r = engine->createObject("R", canvas)->addComponent<eng::RectTransform>();
    r->anchoredPosition = pos;
    r->sizeDelta = size;
    return r;
  };
  // The reference square is 100 wide. An equal square moved by 100 shares only an edge, which is
  // no overlap, while one moved by 99 overlaps by a single unit.
  auto* a = rect({0, 0}, {100, 100});
  const struct {
    eng::Vec2 pos, size;
    bool overlaps;
  } cases[] = {{{100, 0}, {100, 100}, false},
               {{10, 10}, {20, 20}, true},
               {{99, 0}, {100, 100}, true},
               {{0, -100}, {100, 100}, false}};
  for (const auto& c : cases)
    EXPECT_EQ(crumble::UtilityManager::IsRectTransformOverlap(*a, *rect(c.pos, c.size)),
              c.overlaps);

  eng::Object* o = engine->createObject("O");
  // Layer 31 is the highest bit of the 32-bit mask, the one a signed shift would get wrong. The
  // second mask holds every other bit and must not match.
  o->setLayer(31);
  EXPECT_TRUE(crumble::UtilityManager::IsInLayerMask(*o, 0x80000000u));
  EXPECT_FALSE(crumble::UtilityManager::IsInLayerMask(*o, 0x7fffffffu));
  // Fixes the direction of turning: a positive quarter turn about +y takes +x to -z.
  const eng::Vec3 r = crumble::UtilityManager::V3RotateAround({1, 0, 0}, {0, 1, 0}, 90);
  EXPECT_NEAR(r.z, -1.0f, 1e-5f);
}

TEST_F(HelpersTest, RotatorsTurnByTheirSpeedStandStillWithBothFlagsAndOrbitPerFrame) {
  const struct {
    bool left, right;
    float yaw;  // after 10 frames of 0.02 s at 30 degrees per second
  } cases[] = {{true, false, -6.0f}, {false, true, 6.0f}, {true, true, 0.0f}, {false, false, 0.0f}};
  for (const auto& c : cases) {
    eng::Object* o = engine->createObject("Skin");
    auto* rot = o->addComponent<crumble::RotateObject>();
    if (c.left) rot->RotateLeftWithSpeed(30);
    if (c.right) rot->RotateRightWithSpeed(30);
    // A frame of zero length runs start without turning anything, so the ten frames below account
    // for the whole angle: 10 x 0.02 s x 30 = 6 degrees, negative to the left.
    frames(1, 0.0);  // start
    frames(10, 0.02);
    // Euler angles may come back as 354 where -6 is meant. The remainder by 360 makes both count
    // as the same angle.
    EXPECT_NEAR(std::remainder(o->transform().eulerAngles().y - c.yaw, 360.0f), 0.0f, 1e-3f)
        << c.left << c.right;
    engine->destroyImmediate(o);
  }
  eng::Object* centre = engine->createObject("Centre");
  eng::Object* moon = engine->createObject("Moon");
  moon->transform().setPosition({1, 0, 0});
  auto* orbit = moon->addComponent<crumble::RotateSelf>();
  orbit->mAroundWhere = &centre->transform();
  // Degrees per frame here, not per second. Were it scaled by time, the 0.5 s frame would turn the
  // moon by 45 degrees only; instead two frames of different length take it from +x to -z and on
  // to -x.
  orbit->mSpeed = 90.0f;
  frames(1, 0.5);
  EXPECT_NEAR(moon->transform().position().z, -1.0f, 1e-4f) << "a quarter turn in the first frame";
  frames(1, 0.01);  // a fixed step per frame, whatever its length
  EXPECT_NEAR(moon->transform().position().x, -1.0f, 1e-4f);
}

}  // namespace
