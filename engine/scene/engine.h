// The engine context and the frame driver. One Engine owns the scenes, the
// clock, input, preferences, resources, the main-thread queue and the
// lifecycle bookkeeping; the desktop app, the headless runner and the tests
// all drive it through step().
//
// Frame order: main-thread queue -> scene loads -> starts -> early hooks (UI
// events) -> fixed steps (fixed updates, physics hook, its callbacks) ->
// starts -> updates -> delayed invocations -> routines (next frame, until,
// seconds) -> after-update hooks (tweens) -> animation hooks -> late updates
// -> render hooks -> end-of-frame routines -> synchronous scene loads asked
// for during the frame -> deferred destruction -> input aging.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "engine/core/main_thread_queue.h"
#include "engine/platform/input.h"
#include "engine/platform/preferences.h"
#include "engine/scene/object.h"
#include "engine/scene/resources.h"
#include "engine/scene/scene.h"

namespace eng {

/// The clock. All times in seconds.
struct Time {
  double time = 0.0;       ///< scaled game time since start, at the start of the frame
  double deltaTime = 0.0;  ///< scaled duration of this frame
  double unscaledTime = 0.0;
  double unscaledDeltaTime = 0.0;
  double fixedTime = 0.0;        ///< scaled time of the current or last fixed step
  double fixedDeltaTime = 0.02;  ///< scaled length of one fixed step
  /// The one cap on a frame: its scaled duration is at most this, and the
  /// fixed steps of the frame cover exactly that duration (a third of a
  /// second of catch-up at most, whatever the time scale).
  double maximumDeltaTime = 1.0 / 3.0;
  double timeScale = 1.0;
  long frameCount = 0;
  bool inFixedStep = false;
  /// Length of the step currently running: fixedDeltaTime inside fixed steps.
  double stepDeltaTime() const { return inFixedStep ? fixedDeltaTime : deltaTime; }
};

enum class FramePhase {
  EarlyUpdate,  ///< after the starts, before the fixed steps (the UI event system)
  FixedStep,    ///< once per fixed step, after fixed updates (the physics world)
  AfterUpdate,  ///< after updates and routines (the tweening library's normal update)
  Animation,    ///< animation state machines
  Render,       ///< after late updates (drawing)
};

struct EngineConfig {
  /// Where preferences and saves live; empty means dataFolder().
  std::filesystem::path dataFolder;
  /// Content root for text assets; empty means defaultContentFolder().
  std::filesystem::path contentFolder;
  /// Looks only: nothing in the data folder is written, moved or removed
  /// (tools that read a player's folder while a game may own it).
  bool readOnly = false;
  /// A world beside the running one (a tower checked while the game runs):
  /// it does not become Engine::current(), which the saves write through.
  bool beside = false;
};

class Engine {
 public:
  explicit Engine(EngineConfig config = {});
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  /// The engine alive in this process (the newest), or nullptr.
  static Engine* current() { return current_; }

  Time& time() { return time_; }
  const Time& time() const { return time_; }
  Input& input() { return input_; }
  Preferences& prefs() { return *prefs_; }
  Resources& resources() { return resources_; }
  SceneManager& scenes() { return *scenes_; }
  MainThreadQueue& mainThread() { return mainThread_; }
  const std::filesystem::path& dataFolder() const { return dataFolder_; }
  /// Nothing may be written in the data folder (EngineConfig::readOnly).
  bool readOnly() const { return readOnly_; }
  /// The most frames a second the game needs just now (0: as many as the
  /// window shows). A scene whose work runs in the background with little
  /// moving on screen lowers it, leaving the cores to that work.
  int frameRateCap() const { return frameRateCap_; }
  void setFrameRateCap(int fps) { frameRateCap_ = fps; }

  /// The engine-wide service of type T (the tween manager, the physics
  /// world...), made on first use as T(Engine&) and kept until the engine goes.
  template <class T>
  T& service() {
    auto it = services_.find(std::type_index(typeid(T)));
    if (it == services_.end()) {
      auto made = std::make_shared<T>(*this);
      serviceOrder_.push_back(made);
      it = services_.emplace(std::type_index(typeid(T)), made).first;
    }
    return *static_cast<T*>(it->second.get());
  }
  template <class T>
  T* findService() const {
    auto it = services_.find(std::type_index(typeid(T)));
    return it == services_.end() ? nullptr : static_cast<T*>(it->second.get());
  }

  /// The components of one kind (Component::keepListedIn, ListedKind) that
  /// are enabled on live objects, in the order they were enabled. Do not
  /// enable or disable one of them while walking the list.
  static constexpr int kLists = 4;
  const std::vector<Component*>& listed(int list);
  /// Where `o` stands in the hierarchy's order (the order a walk of the
  /// loaded scenes, the persistent one last, meets objects in): compare two
  /// objects' places to learn which comes first.
  std::vector<int> placeOf(const Object& o) const;

  /// Runs one frame of `unscaledSeconds` real time.
  void step(double unscaledSeconds);
  /// Runs `frames` frames of `unscaledSeconds` each.
  void run(int frames, double unscaledSeconds);

  /// Registers a hook for a phase; returns an id for removeHook.
  int addHook(FramePhase phase, std::function<void()> hook);
  void removeHook(int id);

  // Objects.
  /// A new empty object under `parent`, or a root of `scene` (default: the active scene).
  Object* createObject(const std::string& name, Object* parent = nullptr, Scene* scene = nullptr);
  /// Clones the tree of `original`: every object and component is copied,
  /// references into the tree are redirected to the copies (see handle.h),
  /// the root is named "<name>(Clone)" and the clones wake before this returns.
  Object* instantiate(const Object& original, Object* parent = nullptr);
  Object* instantiate(const Object& original, const Vec3& position, const Quat& rotation,
                      Object* parent = nullptr);
  /// Removes the object (and its tree) at the end of the frame; it reads as
  /// isDestroying() from this call on.
  void destroy(Object* object);
  void destroy(Component* component);
  /// Removes at once: the hooks run and the object leaves the hierarchy now.
  /// Called from inside another teardown (an onDestroy), the memory is freed
  /// when the outermost teardown ends, so no teardown loses its object. Not
  /// for an object whose own update or callback is on the call stack.
  void destroyImmediate(Object* object);
  void destroyImmediate(Component* component);
  /// Keeps the root of `object` across single-mode scene loads.
  void dontDestroyOnLoad(Object* object);
  /// Lets go of what nothing uses any more: the heap pages freed since (on
  /// glibc, which keeps them otherwise) go back to the system.
  void unloadUnusedAssets();
  /// The first object active in the hierarchy with `tag`, or nullptr.
  Object* findWithTag(const std::string& tag) const;
  std::vector<Object*> findAllWithTag(const std::string& tag) const;
  /// The first active object named `name`, or nullptr.
  Object* find(const std::string& name) const;

  /// Holds back awakes until the matching resumeAwakes, so a whole tree or
  /// scene is built before any of it wakes.
  void suspendAwakes() { ++awakeSuspend_; }
  void resumeAwakes();

  /// Number of components taking per-frame steps (for tests and benchmarks).
  int updatingCount() const;
  /// True while step() runs (component hooks, callbacks, routines).
  bool inFrame() const { return inFrame_; }

 private:
  // Lifecycle, called by Object and Component.
  friend class Object;
  friend class Component;
  void onComponentAttached(Component& c);
  void onHierarchyChanged(Object& root);
  void onComponentEnabledChanged(Component& c);
  void addInvocation(Component& owner, std::function<void()> action, double seconds);
  void cancelInvocations(const Component& owner);
  void addRoutine(Component& owner, Routine routine);
  void stopRoutines(const Component& owner);
  bool isLive(const Object& o) const;

  struct Invocation {
    Ref<Component> owner;
    double at;
    std::function<void()> action;
  };
  struct Running {
    Ref<Component> owner;
    Routine::Handle handle;
  };
  using PassHook = void (Component::*)();
  struct Hook {
    int id;
    FramePhase phase;
    std::function<void()> fn;
  };

  void awakeComponent(Component& c);
  void enableComponent(Component& c);
  void disableComponent(Component& c);
  void refreshLife(Object& o, bool parentLive);
  void runStarts();
  void runHooks(FramePhase phase);
  /// Calls `hook` once on every started, enabled component, in update order;
  /// components enabled or activated again during the pass are reached too.
  void runComponentPass(PassHook hook);
  void runInvocations();
  void resumeRoutines(bool endOfFrame);
  bool resumeOne(Running& r);
  void compactUpdating();
  void tearDown(Object& o);
  void tearDown(Component& c);
  void runDeferredDestruction();
  void freeBuried();
  std::unique_ptr<Object> cloneTree(const Object& src, CloneScope& scope);

  friend class SceneManager;
  Scene* defaultScene();

  static Engine* current_;
  Engine* previous_;
  Scene* buildTarget_ = nullptr;  // the scene a builder is filling
  bool readOnly_ = false;
  bool beside_ = false;
  int frameRateCap_ = 0;
  std::filesystem::path dataFolder_;
  Time time_;
  double fixedAccumulator_ = 0.0;
  Input input_;
  std::unique_ptr<Preferences> prefs_;
  Resources resources_;
  MainThreadQueue mainThread_;
  std::unique_ptr<SceneManager> scenes_;

  std::vector<Component*> updating_;
  int updatingHoles_ = 0;
  std::array<std::vector<Component*>, kLists> listed_;
  std::array<int, kLists> listedHoles_{};
  int iteratingUpdating_ = 0;
  std::uint64_t passStamp_ = 0;
  bool inFrame_ = false;
  std::vector<Ref<Component>> pendingStarts_;
  std::vector<Ref<Component>> pendingAwakes_;
  int awakeSuspend_ = 0;
  std::vector<Invocation> invocations_;
  std::vector<Invocation> dueInvocations_;  // the ones this frame is running
  std::vector<Running> routines_;
  std::vector<Running> resuming_;  // routines on the call stack, innermost last
  std::vector<Hook> hooks_;
  int nextHookId_ = 1;
  std::unordered_map<std::type_index, std::shared_ptr<void>> services_;
  std::vector<std::shared_ptr<void>> serviceOrder_;  // destroyed newest first
  std::vector<Ref<Object>> destroyObjects_;
  std::vector<Ref<Component>> destroyComponents_;
  int teardownDepth_ = 0;
  std::vector<std::unique_ptr<Object>> buriedObjects_;  // freed when the outermost teardown ends
  std::vector<std::unique_ptr<Component>> buriedComponents_;
};

}  // namespace eng
