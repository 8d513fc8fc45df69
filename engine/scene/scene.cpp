/*
 * Turns registered builder functions into live scenes and takes them down again. A load runs at
 * once, at the end of the frame or from the pending queue, and each route ends in doLoad, which
 * builds into a fresh scene; unloads end in doUnload, which destroys the roots before the scene
 * itself. The persistent and resource scenes are kept apart from the list of loaded scenes, so
 * single-mode loads and lookups by name pass them by.
 */
#include "engine/scene/scene.h"

#include <algorithm>

#include "engine/core/log.h"
#include "engine/scene/engine.h"
#include "engine/scene/object.h"

namespace eng {

Scene::Scene(Engine& engine, std::string name, bool dormant)
    : engine_(engine), name_(std::move(name)), dormant_(dormant) {}

Scene::~Scene() {
  roots_.clear();
}

std::vector<Object*> Scene::rootObjects() const {
  std::vector<Object*> out;
  out.reserve(roots_.size());
  for (const auto& r : roots_) out.push_back(r.get());
  return out;
}

SceneManager::SceneManager(Engine& engine)
    : engine_(engine),
      persistent_(std::make_unique<Scene>(engine, "DontDestroyOnLoad", false)),
      resources_(std::make_unique<Scene>(engine, "Resources", true)) {
  // These two are not made by createScene, so their loaded flag has to be set here.
  persistent_->loaded_ = true;
  resources_->loaded_ = true;
}

SceneManager::~SceneManager() = default;

void SceneManager::registerScene(const std::string& name, Builder builder) {
  builders_[name] = std::move(builder);
}

std::shared_ptr<AsyncOperation> SceneManager::loadSceneAsync(const std::string& name,
                                                             LoadSceneMode mode) {
  auto op = std::make_shared<AsyncOperation>();
  if (!hasScene(name)) {
    Log::error("loadSceneAsync: no scene named \"" + name + "\" is registered");
    return op;
  }
  // Only the name is queued. The builder is looked up when the load runs, so registering the name
  // again before then changes what gets built.
  pending_.push_back({false, name, mode, op});
  return op;
}

Scene* SceneManager::loadScene(const std::string& name, LoadSceneMode mode) {
  if (!hasScene(name)) {
    Log::error("loadScene: no scene named \"" + name + "\" is registered");
    return nullptr;
  }
  if (engine_.inFrame()) {
    deferredLoads_.emplace_back(name, mode);
    return nullptr;
  }
  return doLoad(name, mode);
}

void SceneManager::processDeferredLoads() {
  while (!deferredLoads_.empty()) {
    // A builder may ask for further loads while this batch runs. Moving the list out keeps the
    // iteration valid, and the outer loop picks up what was added.
    auto batch = std::move(deferredLoads_);
    deferredLoads_.clear();
    for (const auto& [name, mode] : batch) doLoad(name, mode);
  }
}

UnloadRequest SceneManager::unloadSceneAsync(const std::string& name) {
  // A second unload of the same name is refused while the first still waits. A scene whose load is
  // only queued is not in scenes_ yet, so it cannot be unloaded either.
  const bool queued = std::any_of(pending_.begin(), pending_.end(),
                                  [&](const Pending& p) { return p.unload && p.name == name; });
  if (!getSceneByName(name) || queued) return {nullptr, "Scene \"" + name + "\" is not loaded"};
  auto op = std::make_shared<AsyncOperation>();
  pending_.push_back({true, name, LoadSceneMode::Additive, op});
  return {op, {}};
}

Scene* SceneManager::createScene(const std::string& name) {
  scenes_.push_back(std::make_unique<Scene>(engine_, name, false));
  Scene* s = scenes_.back().get();
  s->loaded_ = true;
  // The first scene becomes active by itself; later ones leave the active scene alone.
  if (!active_) active_ = s;
  return s;
}

bool SceneManager::setActiveScene(Scene* scene) {
  if (!scene || !scene->loaded_) return false;
  active_ = scene;
  return true;
}

Scene* SceneManager::getSceneByName(const std::string& name) const {
  // Names need not be unique, since additive loads can repeat one; the scene loaded earliest wins.
  for (const auto& s : scenes_)
    if (s->name_ == name) return s.get();
  return nullptr;
}

Scene& SceneManager::persistentScene() {
  return *persistent_;
}

Scene& SceneManager::resourceScene() {
  return *resources_;
}

int SceneManager::processPending() {
  std::vector<Pending> batch;
  // Requests made by builders or completion callbacks land in the emptied pending_ and wait for
  // the next call, so the batch cannot grow while it runs.
  batch.swap(pending_);
  for (Pending& p : batch) {
    if (p.unload) {
      // The scene may have gone since the request. With a single-mode load of "B" queued before an
      // unload of "A", the load has already removed "A"; the unload then finds nothing and its
      // operation still completes.
      if (Scene* s = getSceneByName(p.name)) doUnload(s);
    } else {
      doLoad(p.name, p.mode);
    }
    p.operation->progress = 1.0f;
    p.operation->isDone = true;
    if (p.operation->completed) p.operation->completed();
  }
  return static_cast<int>(batch.size());
}

Scene* SceneManager::doLoad(const std::string& name, LoadSceneMode mode) {
  if (mode == LoadSceneMode::Single) {
    while (!scenes_.empty()) doUnload(scenes_.front().get());
  }
  Scene* scene = createScene(name);
  // createScene fills active_ only when it is null. The persistent or resource scene may have been
  // made active, and unloading the others does not clear that, so a single-mode load sets it
  // outright.
  if (mode == LoadSceneMode::Single) active_ = scene;
  // Copy the builder: it may register scenes itself.
  const Builder builder = builders_.at(name);
  // Awakes are held back while the builder runs, and the build target is cleared before they
  // resume, so code run by the resume does not see this scene as the one being built.
  engine_.suspendAwakes();
  engine_.buildTarget_ = scene;
  builder(*scene);
  engine_.buildTarget_ = nullptr;
  engine_.resumeAwakes();
  return scene;
}

void SceneManager::doUnload(Scene* scene) {
  // Cleared first, so code that runs while the objects are destroyed sees the scene as not loaded
  // and setActiveScene refuses it.
  scene->loaded_ = false;
  while (!scene->roots_.empty()) engine_.destroyImmediate(scene->roots_.back().get());
  auto it =
      std::find_if(scenes_.begin(), scenes_.end(), [&](const auto& s) { return s.get() == scene; });
  // Holding the scene here keeps it alive until the function returns, after its list entry is gone
  // and active_ has moved to the oldest scene left, or to null.
  std::unique_ptr<Scene> owned = std::move(*it);
  scenes_.erase(it);
  if (active_ == scene) active_ = scenes_.empty() ? nullptr : scenes_.front().get();
}

void SceneManager::unloadAll() {
  // Queued work is dropped, not run: operations still waiting here never complete. The persistent
  // and resource scenes are emptied below but stay in place, so references to them remain valid.
  pending_.clear();
  deferredLoads_.clear();
  while (!scenes_.empty()) doUnload(scenes_.back().get());
  while (!persistent_->roots_.empty()) engine_.destroyImmediate(persistent_->roots_.back().get());
  while (!resources_->roots_.empty()) engine_.destroyImmediate(resources_->roots_.back().get());
}

}  // namespace eng
