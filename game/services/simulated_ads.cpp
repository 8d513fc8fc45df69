/*
 * Plays the part of an ad network inside the engine: loads and shows succeed or fail by set delays
 * and rates, and the ads are drawn with the game's own UI. Requests put tasks on a timetable in
 * Impl; a frame hook calls tick(), which moves the clock on and waits while the worker runs what
 * is due, changing unit states and delivering reports to the subscriber. A full-screen ad counts
 * down in SimulatedAdScreen and feeds its reward and closing back into the same timetable. `mutex`
 * guards the timetable and the units and is released before a report goes out, so a receiver may
 * request the next ad.
 */
#include "game/services/simulated_ads.h"

#include <condition_variable>
#include <map>
#include <random>
#include <sstream>
#include <thread>

#include "engine/core/log.h"
#include "engine/core/threads.h"
#include "engine/scene/engine.h"
#include "engine/ui/widgets.h"
#include "game/boot/ui_art.h"
#include "game/boot/ui_build.h"

namespace crumble {

namespace {

enum class Kind { Banner, Interstitial, Rewarded };
// A load goes Idle, Loading, then Ready or Failed. A full-screen ad goes from Ready to Showing and
// back to Idle, so each show needs a new load; a hidden banner returns to Ready instead.
enum class State { Idle, Loading, Ready, Failed, Showing };

const char* kindName(Kind k) {
  switch (k) {
    case Kind::Banner:
      return "banner";
    case Kind::Interstitial:
      return "interstitial";
    case Kind::Rewarded:
      return "rewarded";
  }
  return "?";
}

const char* stateName(State s) {
  switch (s) {
    case State::Idle:
      return "idle";
    case State::Loading:
      return "loading";
    case State::Ready:
      return "ready";
    case State::Failed:
      return "load failed";
    case State::Showing:
      return "showing";
  }
  return "?";
}

constexpr int kErrorNoFill = 204;         // the usual "no ad to show" code
constexpr int kErrorNotReady = -5601;     // shown before it was loaded
constexpr int kErrorDisplayFailed = -23;  // the ad could not come up

}  // namespace

// Shared by the network, the frame hook, open ad screens and the debugger, so it can outlive the
// network object. Tasks capture a bare `this`, which holds because the destructor clears the
// timetable and joins the worker first.
struct SimulatedAdNetwork::Impl {
  struct Unit {
    Kind kind = Kind::Interstitial;
    State state = State::Idle;
    int loads = 0;
    int loadFailures = 0;
    int shows = 0;
    int displayFailures = 0;
  };

  eng::Engine* engine = nullptr;
  SimulatedAdOptions options;

  // The worker: a timetable of tasks on the engine's real-time clock (its
  // unscaled time). Each frame the main thread moves the clock on and waits
  // while the worker runs what has come due, so a run goes the same way
  // however fast the machine is; the reports still leave from the worker.
  std::mutex mutex;
  std::condition_variable wake;  // the worker: the clock moved, or stop
  std::condition_variable done;  // the main thread: nothing due is left
  // Keyed by due time on `clock`; tasks with equal times run in the order they were added.
  std::multimap<double, std::function<void()>> tasks;
  double clock = 0.0;
  // Tells tick() that a task is still running: runNext() takes it off the timetable before it
  // runs, so an empty timetable alone does not mean the work is finished.
  bool busy = false;
  bool stopping = false;
  std::thread worker;

  // State the main thread asks about and the worker changes (under `mutex`).
  std::map<std::string, Unit> units;
  bool initialised = false;
  // The length is enough to tell whether a key was set, so the key's text is not kept.
  std::size_t keyLength = 0;
  std::mt19937 random;

  // The receivers, used only while `deliverMutex` is held.
  std::mutex deliverMutex;
  AdReports reports;

  // Main thread only: the banner and the debugger on screen.
  eng::Ref<eng::Object> banner;
  eng::Ref<eng::Object> debugger;
  eng::Color bannerColor{0, 0, 0, 1};

  /// Whether a task is due by the clock (under `mutex`).
  bool due() const { return !tasks.empty() && tasks.begin()->first <= clock; }

  /// Runs the earliest due task with `lock` released meanwhile.
  void runNext(std::unique_lock<std::mutex>& lock) {
    // Taken out and erased before the unlock: once the lock is free another thread may add an
    // earlier task, and begin() would then be a different one.
    std::function<void()> task = std::move(tasks.begin()->second);
    tasks.erase(tasks.begin());
    // Tasks call after(), roll() and setState(), which lock this same non-recursive mutex; holding
    // it here would deadlock.
    lock.unlock();
    task();
    lock.lock();
  }

  void run() {
    std::unique_lock<std::mutex> lock(mutex);
    while (!stopping) {
      // Checked again after every wake, so a spurious wake, or one for a task that is not yet due,
      // just leads back to sleep.
      if (!due()) {
        busy = false;
        done.notify_all();
        wake.wait(lock);
        continue;
      }
      busy = true;
      runNext(lock);
    }
    busy = false;
    // Also frees a main thread that is waiting in tick() when the stop comes.
    done.notify_all();
  }

  /// Main thread, once a frame: the clock reads `now`; returns when the
  /// worker has run every task due by then.
  void tick(double now) {
    std::unique_lock<std::mutex> lock(mutex);
    if (stopping) return;
    clock = now;
    if constexpr (!eng::kHasThreads) {
      // One thread: what has come due runs here, in order.
      while (due()) runNext(lock);
      return;
    }
    // Nothing due: no need to wake the worker (most frames).
    if (!due()) return;
    busy = true;
    wake.notify_one();
    // The clock stands still during this wait. With it at 10.0, a task that adds another after
    // 0.05 s leaves that one for the first frame reading 10.05 or more, while a zero-delay one
    // still runs now. A report must not wait for the main thread, which is blocked here.
    done.wait(lock, [this] { return stopping || (!busy && !due()); });
  }

  /// Runs `task` on the worker after `seconds` of real time.
  void after(double seconds, std::function<void()> task) {
    {
      std::lock_guard<std::mutex> lock(mutex);
      // Dropped quietly once the network is stopping, so an ad screen that outlives it can still
      // close.
      if (stopping) return;
      // Counted from the last tick's clock, not from the moment of the call.
      tasks.emplace(clock + seconds, std::move(task));
    }
    // With a zero delay the task is due already, and the worker may run it before the next tick().
    wake.notify_one();
  }

  /// Worker: hands one report to the receivers.
  void deliver(const std::function<void(const AdReports&)>& report) {
    // A lock of its own, so receivers can call back into the network while it is held. The
    // exception is subscribe(), which takes this lock too and would deadlock from inside a report.
    std::lock_guard<std::mutex> lock(deliverMutex);
    report(reports);
  }

  // Draws from [0, 1), so a rate of 0 never hits and a rate of 1 does each time. It locks `mutex`
  // itself; call it without that lock.
  bool roll(double rate) {
    std::lock_guard<std::mutex> lock(mutex);
    return std::uniform_real_distribution<double>(0.0, 1.0)(random) < rate;
  }

  void setState(const std::string& unit, Kind kind, State state) {
    std::lock_guard<std::mutex> lock(mutex);
    Unit& u = units[unit];
    u.kind = kind;
    u.state = state;
  }

  State stateOf(const std::string& unit) {
    std::lock_guard<std::mutex> lock(mutex);
    // find() rather than [], so asking about an unknown unit does not add it to the debugger's
    // list.
    const auto it = units.find(unit);
    return it == units.end() ? State::Idle : it->second.state;
  }

  // Marks the unit Loading at once and decides the outcome when the delay ends.
  void load(const std::string& unit, Kind kind) {
    {
      std::lock_guard<std::mutex> lock(mutex);
      Unit& u = units[unit];
      u.kind = kind;
      u.state = State::Loading;
      ++u.loads;
    }
    after(options.loadDelay, [this, unit, kind] {
      bool ready;
      {
        std::lock_guard<std::mutex> lock(mutex);
        // Read at the end of the delay: a load requested before the network was up succeeds if
        // initialisation finishes in the meantime.
        ready = initialised;
      }
      // Before initialisation the load fails without a roll, so it uses no number of the seeded
      // sequence.
      ready = ready && !roll(options.loadFailRate);
      {
        std::lock_guard<std::mutex> lock(mutex);
        Unit& u = units[unit];
        // Set before the report leaves, so a receiver that asks whether the ad is ready gets the
        // new answer.
        u.state = ready ? State::Ready : State::Failed;
        u.loadFailures += !ready;
      }
      deliver([&](const AdReports& r) {
        switch (kind) {
          case Kind::Banner:
            if (ready && r.bannerLoaded) r.bannerLoaded(unit);
            if (!ready && r.bannerLoadFailed) r.bannerLoadFailed(unit, kErrorNoFill);
            break;
          case Kind::Interstitial:
            if (ready && r.interstitialLoaded) r.interstitialLoaded(unit);
            if (!ready && r.interstitialLoadFailed) r.interstitialLoadFailed(unit, kErrorNoFill);
            break;
          case Kind::Rewarded:
            if (ready && r.rewardedLoaded) r.rewardedLoaded(unit);
            if (!ready && r.rewardedLoadFailed) r.rewardedLoadFailed(unit, kErrorNoFill);
            break;
        }
      });
    });
  }

  void show(std::shared_ptr<Impl> self, const std::string& unit, Kind kind);
  void closed(const std::string& unit, Kind kind) {
    // Idle at once, though the hidden report follows 0.05 s later; the ad is used up and must be
    // loaded again.
    setState(unit, kind, State::Idle);
    after(0.05, [this, unit, kind] {
      deliver([&](const AdReports& r) {
        if (kind == Kind::Rewarded && r.rewardedHidden) r.rewardedHidden(unit);
        if (kind == Kind::Interstitial && r.interstitialHidden) r.interstitialHidden(unit);
      });
    });
  }
  void rewarded(const std::string& unit) {
    // No delay, so the reward comes ahead of the hidden report even when the ad closes itself in
    // the same frame: at clock 20.0 the reward is due at 20.0 and hidden at 20.05.
    after(0.0, [this, unit] {
      deliver([&](const AdReports& r) {
        if (r.rewardedReward) r.rewardedReward(unit, "extra", 1);
      });
    });
  }
  std::string describe() {
    std::lock_guard<std::mutex> lock(mutex);
    std::ostringstream out;
    out << "SDK " << (initialised ? "initialised" : "starting")
        << (keyLength ? " (key set)" : " (no key)") << "\n\n";
    for (const auto& [name, u] : units)
      out << kindName(u.kind) << "  " << name << "\n  " << stateName(u.state) << ", " << u.loads
          << " loads, " << u.loadFailures << " failed, " << u.shows << " shown\n\n";
    if (units.empty()) out << "no units requested yet\n";
    return out.str();
  }
};

namespace {

/// The full-screen ad: a card with a countdown; the close button comes when it ends.
class SimulatedAdScreen : public eng::Behaviour<SimulatedAdScreen> {
 public:
  // Null once the ad is closed.
  std::shared_ptr<SimulatedAdNetwork::Impl> network;
  std::string unit;
  Kind kind = Kind::Interstitial;
  double remaining = 3.0;
  // True when the countdown is over; backGesture() holds the ad until then.
  bool counted = false;
  eng::Ref<eng::Text> countdown;
  eng::Ref<eng::Object> close;

  void Close() {
    // Makes a second call harmless, say from the button after a back gesture, so closed() runs
    // once per ad.
    if (!network) return;
    network->closed(unit, kind);
    network.reset();
    engine().destroy(&object());
  }

 protected:
  void update() override {
    if (counted) return;
    remaining -= engine().time().unscaledDeltaTime;  // ads run on real time
    if (remaining > 0.0) {
      // Rounds up so the count does not show 0: 2.4 s left reads 3, and 0.3 s reads 1.
      if (eng::Text* t = countdown.get())
        t->text = (kind == Kind::Rewarded ? "Reward in " : "Close in ") +
                  std::to_string(static_cast<int>(remaining) + 1);
      return;
    }
    // Stops later frames at the top of update(), so the reward is reported once.
    counted = true;
    if (eng::Text* t = countdown.get())
      t->text = kind == Kind::Rewarded ? "Reward earned!" : "Thanks for watching";
    if (kind == Kind::Rewarded && network) network->rewarded(unit);
    if (eng::Object* c = close.get()) c->setActive(true);
    if (network && network->options.autoClose) Close();
  }
};

/// The mediation debugger: the units and their states, refreshed every frame.
class SimulatedAdDebugger : public eng::Behaviour<SimulatedAdDebugger> {
 public:
  std::shared_ptr<SimulatedAdNetwork::Impl> network;
  eng::Ref<eng::Text> list;

 protected:
  void update() override {
    if (network)
      if (eng::Text* t = list.get()) t->text = network->describe();
  }
};

const eng::Color kCards[] = {{0.33f, 0.55f, 0.95f, 1},
                             {0.95f, 0.55f, 0.25f, 1},
                             {0.45f, 0.78f, 0.45f, 1},
                             {0.72f, 0.45f, 0.9f, 1}};

eng::Object* closeButton(eng::Engine& engine, eng::Object* parent, std::function<void()> fn) {
  eng::Object* close = ui::Node(engine, parent, "Close", {1, 1}, {-90, -90}, {120, 120});
  ui::AddImage(engine, *close, art::kDisc, {1, 1, 1, 0.95f});
  ui::AddButton(*close, std::move(fn));
  ui::AddImage(engine, *ui::Node(engine, close, "Icon", {0.5f, 0.5f}, {0, 0}, {64, 64}),
               art::kIconClose, {0.2f, 0.2f, 0.25f, 1});
  return close;
}

}  // namespace

// Main thread, as it builds UI. Defined down here because it needs the complete SimulatedAdScreen;
// `self` goes to the screen and keeps this state alive while the ad is up.
void SimulatedAdNetwork::Impl::show(std::shared_ptr<Impl> self, const std::string& unit,
                                    Kind kind) {
  bool ready;
  int shown;
  {
    std::lock_guard<std::mutex> lock(mutex);
    Unit& u = units[unit];
    u.kind = kind;
    // Loading, Failed, Idle and Showing all count as not ready and end in kErrorNotReady.
    ready = u.state == State::Ready;
    shown = u.shows;
  }
  // The lock is free at this point because roll() takes it; an ad that is not ready fails without
  // a roll.
  const bool fails = !ready || roll(options.displayFailRate);
  if (fails) {
    {
      std::lock_guard<std::mutex> lock(mutex);
      Unit& u = units[unit];
      ++u.displayFailures;
      if (ready) u.state = State::Idle;  // a failed show uses the ad up
    }
    const int code = ready ? kErrorDisplayFailed : kErrorNotReady;
    // Reported later through the timetable, so the receiver is not called from inside show().
    after(0.05, [this, unit, kind, code] {
      deliver([&](const AdReports& r) {
        if (kind == Kind::Rewarded && r.rewardedDisplayFailed) r.rewardedDisplayFailed(unit, code);
        if (kind == Kind::Interstitial && r.interstitialDisplayFailed)
          r.interstitialDisplayFailed(unit, code);
      });
    });
    return;
  }
  {
    std::lock_guard<std::mutex> lock(mutex);
    Unit& u = units[unit];
    u.state = State::Showing;
    ++u.shows;
  }
  eng::Engine& e = *engine;
  art::RegisterSprites(e);
  eng::Object* root = ui::Canvas(e, "SimulatedAd", 100);
  // Survives a scene change, and puts the ad among the persistent roots that backGesture()
  // searches.
  e.dontDestroyOnLoad(root);
  auto* screen = root->addComponent<SimulatedAdScreen>();
  screen->network = std::move(self);
  screen->unit = unit;
  screen->kind = kind;
  screen->remaining =
      kind == Kind::Rewarded ? options.rewardedSeconds : options.interstitialSeconds;
  // Opaque, as a phone's full-screen ad is: the game under it is not drawn,
  // and takes no touches.
  ui::AddImage(e, *ui::Fill(e, root, "Backdrop"), "", {0.05f, 0.05f, 0.08f, 1.0f})->raycastTarget =
      true;
  eng::Object* card = ui::Node(e, root, "Card", {0.5f, 0.5f}, {0, 0}, {900, 1400});
  // `shown` was read before this show was counted: the first ad takes card 0, and a unit shown
  // five times before takes 5 % 4 = 1. The divisor must match the size of kCards.
  ui::AddImage(e, *card, art::kPanel, kCards[shown % 4]);
  ui::AddText(*ui::Node(e, card, "Kind", {0.5f, 1}, {0, -140}, {800, 90}),
              kind == Kind::Rewarded ? "REWARDED AD" : "AD", 56);
  ui::AddText(*ui::Node(e, card, "Title", {0.5f, 0.5f}, {0, 180}, {820, 160}), "Block Party 2", 96);
  ui::AddText(*ui::Node(e, card, "Line", {0.5f, 0.5f}, {0, 40}, {820, 80}),
              "a game that does not exist", 44);
  ui::AddImage(e, *ui::Node(e, card, "Film", {0.5f, 0.5f}, {0, -180}, {200, 200}), art::kIconFilm,
               {1, 1, 1, 0.9f});
  screen->countdown =
      ui::AddText(*ui::Node(e, card, "Countdown", {0.5f, 0}, {0, 160}, {800, 90}), "", 56);
  eng::Ref<SimulatedAdScreen> ref(screen);
  // Holds a Ref rather than a pointer, so a press after the screen is gone does nothing.
  eng::Object* close = closeButton(e, card, [ref] {
    if (ref) ref->Close();
  });
  close->setActive(false);
  screen->close = close;
  // Only a rewarded ad reports that it came up; an interstitial reports its closing or its
  // failure.
  if (kind == Kind::Rewarded)
    after(0.05, [this, unit] {
      deliver([&](const AdReports& r) {
        if (r.rewardedDisplayed) r.rewardedDisplayed(unit);
      });
    });
}

SimulatedAdNetwork::SimulatedAdNetwork(eng::Engine& engine, SimulatedAdOptions options)
    : impl_(std::make_shared<Impl>()) {
  impl_->engine = &engine;
  impl_->options = options;
  impl_->random.seed(options.seed);
  // Started after the engine, options and seed are in place. The bare pointer is enough because
  // the destructor joins the thread before giving up its share of the state.
  if constexpr (eng::kHasThreads)
    impl_->worker = std::thread([impl = impl_.get()] { impl->run(); });
  // The clock follows the engine's real time; the hook keeps the state
  // alive for as long as the engine might call it.
  std::shared_ptr<Impl> impl = impl_;
  // The hook stays after the network is destroyed; tick() then sees `stopping` and returns.
  engine.addHook(eng::FramePhase::EarlyUpdate,
                 [impl] { impl->tick(impl->engine->time().unscaledTime); });
}

// Drops what is still scheduled, lets a running task finish and joins the worker. It must not run
// from inside a report, where the worker would be joining itself.
SimulatedAdNetwork::~SimulatedAdNetwork() {
  {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->stopping = true;
    impl_->tasks.clear();
  }
  impl_->wake.notify_all();
  if (impl_->worker.joinable()) impl_->worker.join();
}

void SimulatedAdNetwork::setAutoClose(bool on) {
  // Read when a countdown ends, so it also applies to an ad already on screen.
  impl_->options.autoClose = on;
}

void SimulatedAdNetwork::subscribe(AdReports reports) {
  // Waits for a report in progress; after this returns the old receivers are not called again. The
  // new set replaces the old one whole.
  std::lock_guard<std::mutex> lock(impl_->deliverMutex);
  impl_->reports = std::move(reports);
}

void SimulatedAdNetwork::setSdkKey(const std::string& key) {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  impl_->keyLength = key.size();
}

void SimulatedAdNetwork::initialize() {
  Impl* impl = impl_.get();
  impl->after(impl->options.initDelay, [impl] {
    {
      std::lock_guard<std::mutex> lock(impl->mutex);
      // Checked when the delay ends, so a key set after initialize() but before then still counts.
      // Without one no report is sent, and loads go on failing with kErrorNoFill.
      if (impl->keyLength == 0) return;  // a network without a key never starts
      impl->initialised = true;
    }
    impl->deliver([](const AdReports& r) {
      if (r.initialized) r.initialized();
    });
  });
}

// Only loads: nothing is drawn until showBanner(), and the position is ignored.
void SimulatedAdNetwork::createBanner(const std::string& unit, BannerPosition) {
  impl_->load(unit, Kind::Banner);
}

void SimulatedAdNetwork::setBannerBackgroundColor(const std::string&, eng::Color color) {
  // Used when the strip is first built, so set it before the first showBanner().
  impl_->bannerColor = color;
}

void SimulatedAdNetwork::showBanner(const std::string& unit) {
  // A banner still loading is not queued for later; call again once it has loaded.
  if (impl_->stateOf(unit) != State::Ready && impl_->stateOf(unit) != State::Showing) return;
  impl_->setState(unit, Kind::Banner, State::Showing);
  // One strip serves all banner units and is built once, then switched on and off.
  if (eng::Object* b = impl_->banner.get()) {
    b->setActive(true);
    return;
  }
  eng::Engine& e = *impl_->engine;
  art::RegisterSprites(e);
  eng::Object* root = ui::Canvas(e, "SimulatedBanner", 90);
  e.dontDestroyOnLoad(root);
  eng::Object* strip = ui::Node(e, root, "Strip", {0.5f, 0}, {0, 60}, {1080, 120});
  ui::AddImage(e, *strip, "", impl_->bannerColor)->raycastTarget = true;
  // What a player sees of a stand-in banner: an ad line, not the ad unit's id.
  eng::Text* t = ui::AddText(*ui::Fill(e, strip, "Label"), "AD  -  Block Party 2  -  play free", 40,
                             {0.85f, 0.85f, 0.9f, 1});
  t->outline = false;
  impl_->banner = root;
}

void SimulatedAdNetwork::hideBanner(const std::string& unit) {
  // Back to Ready, so the banner can be shown again without a new load.
  if (impl_->stateOf(unit) == State::Showing) impl_->setState(unit, Kind::Banner, State::Ready);
  if (eng::Object* b = impl_->banner.get()) b->setActive(false);
}

void SimulatedAdNetwork::loadInterstitial(const std::string& unit) {
  impl_->load(unit, Kind::Interstitial);
}

bool SimulatedAdNetwork::isInterstitialReady(const std::string& unit) {
  return impl_->stateOf(unit) == State::Ready;
}

void SimulatedAdNetwork::showInterstitial(const std::string& unit) {
  // Passed a second time as the owner that the ad screen will hold.
  impl_->show(impl_, unit, Kind::Interstitial);
}

void SimulatedAdNetwork::loadRewarded(const std::string& unit) {
  impl_->load(unit, Kind::Rewarded);
}

bool SimulatedAdNetwork::isRewardedReady(const std::string& unit) {
  return impl_->stateOf(unit) == State::Ready;
}

void SimulatedAdNetwork::showRewarded(const std::string& unit) {
  impl_->show(impl_, unit, Kind::Rewarded);
}

// Closes what the network has on screen and says what became of the gesture; NoAd means nothing of
// its own was up. A running countdown answers Held at once, ending the search.
AdMediationSdk::Back SimulatedAdNetwork::backGesture() {
  Back answer = Back::NoAd;
  for (eng::Object* root : impl_->engine->scenes().persistentScene().rootObjects()) {
    // A debugger hidden earlier still exists but is inactive, and must not count as closed again.
    if (!root->activeInHierarchy()) continue;
    if (auto* screen = root->getComponent<SimulatedAdScreen>()) {
      if (!screen->counted) return Back::Held;  // counting down: it stays
      screen->Close();                          // as its close button does
      answer = Back::Closed;
    } else if (root == impl_->debugger.get()) {
      root->setActive(false);
      answer = Back::Closed;
    }
  }
  return answer;
}

void SimulatedAdNetwork::showMediationDebugger() {
  // Built once; closing merely hides it, so later calls bring the same panel back.
  if (eng::Object* d = impl_->debugger.get()) {
    d->setActive(true);
    return;
  }
  eng::Engine& e = *impl_->engine;
  art::RegisterSprites(e);
  eng::Object* root = ui::Canvas(e, "MediationDebugger", 110);
  e.dontDestroyOnLoad(root);
  auto* panel = root->addComponent<SimulatedAdDebugger>();
  panel->network = impl_;
  ui::AddImage(e, *ui::Fill(e, root, "Backdrop"), "", {0.1f, 0.1f, 0.12f, 0.96f})->raycastTarget =
      true;
  eng::Text* title = ui::AddText(*ui::Node(e, root, "Title", {0.5f, 1}, {0, -150}, {900, 100}),
                                 "MEDIATION DEBUGGER", 64);
  title->outline = false;
  eng::Text* list =
      ui::AddText(*ui::Node(e, root, "Units", {0.5f, 0.5f}, {0, -60}, {940, 1400}), "", 40);
  list->alignment = eng::TextAnchor::UpperLeft;
  list->outline = false;
  panel->list = list;
  eng::Ref<eng::Object> self(root);
  closeButton(e, root, [self] {
    if (eng::Object* o = self.get()) o->setActive(false);
  });
  impl_->debugger = root;
}

}  // namespace crumble
