// The game's scenes, registered by name: "Start" (the first scene: the
// services and StartUp), "LoadGame" (the loading screen), "MainUI" (the
// HUD), "Level" (the battle) and "Skin" (the skin scene). The services live
// under one root kept across scene loads, made once per process: a scene
// that would make them again finds them running and leaves them alone.
#pragma once

namespace eng {
class Engine;
class Object;
}  // namespace eng

namespace crumble {

inline constexpr const char* kFirstScene = "Start";

void RegisterGameScenes(eng::Engine& engine);
/// The services root (save data, configuration, analytics, audio, haptics,
/// sounds), made when it does not exist yet; returns it either way.
eng::Object* EnsureServices(eng::Engine& engine);

}  // namespace crumble
