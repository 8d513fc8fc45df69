// Scenes: named sets of root objects. Content registers each scene as a
// builder function; loading runs the builder on a later frame (asynchronous
// loads) or at once, in single mode (replacing every loaded scene except the
// objects marked to survive loads) or additive mode.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/handle.h"

namespace eng {

class Engine;
class Object;

class Scene : public Identity {
 public:
  Scene(Engine& engine, std::string name, bool dormant);
  ~Scene() override;
  Scene(const Scene&) = delete;
  Scene& operator=(const Scene&) = delete;

  const std::string& name() const { return name_; }
  bool isLoaded() const { return loaded_; }
  /// A dormant scene holds templates: its objects get no lifecycle calls.
  bool isDormant() const { return dormant_; }
  int rootCount() const { return static_cast<int>(roots_.size()); }
  Object* root(int index) const { return roots_[static_cast<size_t>(index)].get(); }
  std::vector<Object*> rootObjects() const;

 private:
  friend class Engine;
  friend class Object;
  friend class SceneManager;
  Engine& engine_;
  std::string name_;
  bool dormant_;
  bool loaded_ = false;
  std::vector<std::unique_ptr<Object>> roots_;
};

enum class LoadSceneMode { Single, Additive };

/// Progress of an asynchronous load or unload.
struct AsyncOperation {
  bool isDone = false;
  float progress = 0.0f;
  /// Called once when done (after the scene's objects have awoken).
  std::function<void()> completed;
};

/// What an unload request gives back: an operation, or the error that stopped it.
struct UnloadRequest {
  std::shared_ptr<AsyncOperation> operation;  // null on error
  std::string error;
};

class SceneManager {
 public:
  using Builder = std::function<void(Scene&)>;
  explicit SceneManager(Engine& engine);
  ~SceneManager();

  /// Makes a scene loadable by name. Re-registering replaces the builder.
  void registerScene(const std::string& name, Builder builder);
  bool hasScene(const std::string& name) const { return builders_.count(name) != 0; }

  /// Loads on a later frame (the next frame's start). Unknown names log an
  /// error and return an operation that never completes.
  std::shared_ptr<AsyncOperation> loadSceneAsync(const std::string& name,
                                                 LoadSceneMode mode = LoadSceneMode::Single);
  /// Loads now and returns the scene (nullptr for an unknown name). Called
  /// during a frame (from a hook, a callback or a routine), the load would
  /// free its own caller, so it runs at the end of the frame instead, before
  /// the deferred destruction, and this returns nullptr.
  Scene* loadScene(const std::string& name, LoadSceneMode mode = LoadSceneMode::Single);
  /// Unloads on the next frame. Error when no scene of that name is loaded.
  UnloadRequest unloadSceneAsync(const std::string& name);

  /// Creates an empty loaded scene (for tests, tools and code-built scenes).
  Scene* createScene(const std::string& name);
  Scene* activeScene() const { return active_; }
  bool setActiveScene(Scene* scene);
  Scene* getSceneByName(const std::string& name) const;
  int sceneCount() const { return static_cast<int>(scenes_.size()); }
  Scene* sceneAt(int index) const { return scenes_[static_cast<size_t>(index)].get(); }
  /// Where objects marked to survive scene loads live.
  Scene& persistentScene();
  /// Where registered resource templates live (dormant).
  Scene& resourceScene();

  /// Frame driver: runs the queued loads and unloads. Returns how many ran.
  int processPending();
  /// Frame driver, at the end of a frame: runs the loads asked for during it.
  void processDeferredLoads();
  /// Destroys every scene (engine shutdown).
  void unloadAll();

 private:
  struct Pending {
    bool unload;
    std::string name;
    LoadSceneMode mode;
    std::shared_ptr<AsyncOperation> operation;
  };
  Scene* doLoad(const std::string& name, LoadSceneMode mode);
  void doUnload(Scene* scene);

  Engine& engine_;
  std::map<std::string, Builder> builders_;
  std::vector<std::unique_ptr<Scene>> scenes_;
  std::unique_ptr<Scene> persistent_;
  std::unique_ptr<Scene> resources_;
  Scene* active_ = nullptr;
  std::vector<Pending> pending_;
  std::vector<std::pair<std::string, LoadSceneMode>> deferredLoads_;
};

}  // namespace eng
