/*
 * Serves templates and text by path, each kind from its own maps. A template moves from a
 * registered builder to an object built on the first load and then shared, so callers of load get
 * the same root until it is destroyed or registered again. Text comes from registered strings
 * first and from the content folder after that.
 */
#include "engine/scene/resources.h"

#include <unistd.h>
#include <cstdlib>

#include "engine/core/log.h"
#include "engine/platform/files.h"
#include "engine/scene/engine.h"

namespace eng {

Resources::Resources(Engine& engine) : engine_(engine) {}

void Resources::registerTemplate(const std::string& path, TemplateBuilder builder) {
  builders_[path] = std::move(builder);
  // Forget the object made by the old builder; otherwise load would keep returning it and the new
  // builder would not run.
  built_.erase(path);
}

bool Resources::hasTemplate(const std::string& path) const {
  return builders_.count(path) != 0;
}

Object* Resources::load(const std::string& path) {
  if (auto it = built_.find(path); it != built_.end()) {
    // An entry whose object has been destroyed yields null here, and the template is built afresh
    // below.
    if (Object* o = it->second.get()) return o;
  }
  auto b = builders_.find(path);
  if (b == builders_.end()) return nullptr;
  const auto slash = path.rfind('/');
  // The root is named after the last path segment: "Tower/Level1" gives "Level1", and a path
  // without a slash is used whole.
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  Object* root = engine_.createObject(name, nullptr, &engine_.scenes().resourceScene());
  b->second(*root);
  built_[path] = Ref<Object>(root);
  return root;
}

void Resources::registerText(const std::string& path, std::string text) {
  texts_[path] = std::move(text);
}

std::optional<std::string> Resources::loadText(const std::string& path) const {
  if (auto it = texts_.find(path); it != texts_.end()) return it->second;
  // This is a plain substring test, so a name such as "a..b" is refused too.
  if (path.find("..") != std::string::npos) {
    Log::error("loadText: refusing a path that leaves the content folder: " + path);
    return std::nullopt;
  }
  // Content is small (the level table, towers, tuning): anything larger,
  // or anything that is not a regular file, is not content.
  std::string why;
  auto text = readFile(contentFolder_ / path, kMaxContentText, why);
  std::error_code ec;
  // A file that does not exist reads as nothing without a log line; only one that is there but
  // could not be read is reported.
  if (!text && std::filesystem::exists(contentFolder_ / path, ec))
    Log::error("loadText " + path + ": " + why);
  return text;
}

std::filesystem::path defaultContentFolder() {
  // A variable that is set but empty counts as unset.
  if (const char* env = std::getenv("CRUMBLE_CONTENT_DIR"); env && *env) return env;
  std::error_code ec;
  // With the error code overload a failed lookup does not throw, and the choice falls through to
  // the compiled-in folder or "content".
  const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (!ec) {
    const auto beside = exe.parent_path() / "content";
    if (std::filesystem::is_directory(beside, ec)) return beside;
  }
#ifdef CRUMBLE_SOURCE_CONTENT_DIR
  return CRUMBLE_SOURCE_CONTENT_DIR;
#else
  return "content";
#endif
}

}  // namespace eng
