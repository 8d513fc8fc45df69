// Resources by path: object templates that content registers as builders
// (built on first load into the dormant resource scene, then cloned by the
// caller) and text assets (registered text, or files under the content folder).
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "engine/core/handle.h"

namespace eng {

class Engine;
class Object;

/// A text asset: content text with the name it is known by (for log lines).
struct TextAsset {
  std::string name;
  std::string text;
};

class Resources {
 public:
  using TemplateBuilder = std::function<void(Object& root)>;
  explicit Resources(Engine& engine);

  /// Registers a template at `path` ("Tower/Level1", "Cannon/Cannon0").
  void registerTemplate(const std::string& path, TemplateBuilder builder);
  bool hasTemplate(const std::string& path) const;
  /// The template root for `path`, or nullptr when none is registered.
  Object* load(const std::string& path);

  void registerText(const std::string& path, std::string text);
  /// Registered text first, else the file `path` under the content folder
  /// (a regular file of at most kMaxContentText bytes; anything else is
  /// logged and reads as nothing).
  std::optional<std::string> loadText(const std::string& path) const;
  static constexpr std::size_t kMaxContentText = 8u << 20;

  const std::filesystem::path& contentFolder() const { return contentFolder_; }
  void setContentFolder(std::filesystem::path folder) { contentFolder_ = std::move(folder); }

 private:
  Engine& engine_;
  std::map<std::string, TemplateBuilder> builders_;
  std::map<std::string, Ref<Object>> built_;  // rebuilt if someone destroys a template
  std::map<std::string, std::string> texts_;
  std::filesystem::path contentFolder_;
};

/// The content folder of this build: CRUMBLE_CONTENT_DIR from the
/// environment, else the folder next to the executable, else the source tree's.
std::filesystem::path defaultContentFolder();

}  // namespace eng
