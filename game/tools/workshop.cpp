#include "game/tools/workshop.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <optional>

#include "engine/core/log.h"
#include "engine/core/parse.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics_world.h"
#include "engine/physics/rigidbody.h"
#include "engine/platform/child_process.h"
#include "engine/platform/files.h"
#include "engine/render/camera.h"
#include "engine/render/renderers.h"
#include "engine/scene/engine.h"
#include "engine/scene/scene.h"
#include "engine/ui/event_system.h"
#include "engine/ui/text_layout.h"
#include "game/battle/battle_controller.h"
#include "game/boot/game_scenes.h"
#include "game/boot/ui_art.h"
#include "game/boot/ui_build.h"
#include "game/level/block_library.h"
#include "game/level/block_overlaps.h"
#include "game/level/tower_check.h"
#include "game/level/tower_code.h"
#include "game/level/tower_placement.h"
#include "game/level/tower_resources.h"
#include "game/level/tower_setting.h"
#include "game/level/tower_shapes.h"
#include "game/save/account_values.h"
#include "game/save/config_manager.h"
#include "game/save/data_manager.h"
#include "game/shooting/player_controller.h"
#include "game/tools/tower_proof.h"

namespace crumble {

std::string Workshop::sOpenFile;
std::function<void(const std::string&)> Workshop::sShareHook;

namespace {

constexpr float kGrid = 0.5f;         // where a tap on the platform puts a block (half a brick)
constexpr float kDragPixels = 18.0f;  // a touch that moves further turns the camera
constexpr double kHoldSeconds = 0.5;  // a touch held still this long picks a block up
constexpr int kProofFrameRate = 15;   // the workshop's frames a second while a proof runs
constexpr double kWatchSeconds = 12.0;
constexpr double kWakeAt = 6.0;  // the watch wakes every block then, as a ball beside it does
constexpr double kStep = 0.02;
constexpr double kWatchBudget = 0.004;  // of a frame's time, for the watch's steps
const eng::Color kUnstable{0.95f, 0.1f, 0.1f, 1};
// The status line's width: inside the narrowest phone's 887 canvas units.
constexpr float kStatusWidth = 840.0f;

float snap(float v) {
  return std::round(v / kGrid) * kGrid;
}

/// A block's box as placed: its kind's size at the block's own scale (a
/// tower file's lintel may be a brick stretched twice).
BlockBox boxOf(const TowerBlock& b, const WorkshopKind& kind) {
  BlockBox box;
  box.centre = {b.values[0], b.values[1], b.values[2]};
  box.rotation = eng::quatFromEuler({b.values[3], b.values[4], b.values[5]});
  box.half = kind.size / kind.scale * eng::Vec3(b.values[6], b.values[7], b.values[8]) * 0.5f;
  return box;
}

/// The world bounds of a box.
BlockBounds boundsOf(const BlockBox& box) {
  const glm::mat3 m = glm::mat3_cast(box.rotation);
  eng::Vec3 reach(0.0f);
  for (int a = 0; a < 3; ++a) reach += glm::abs(m[a]) * box.half[a];
  return {box.centre - reach, box.centre + reach};
}

const WorkshopKind* kindOf(const std::string& templateName) {
  for (const WorkshopKind& k : WorkshopKinds())
    if (k.templateName == templateName) return &k;
  return nullptr;
}

/// The plain text of a tower file (a .tower file, or a file holding a share code).
std::optional<std::string> readTowerText(const std::filesystem::path& file, std::string& why) {
  auto bytes = eng::readFile(file, kMaxTowerText, why);
  if (!bytes) return std::nullopt;
  if (bytes->rfind("T1.", 0) == 0) {
    const auto shared = OpenTowerCode(*bytes, why);
    if (!shared) return std::nullopt;
    return shared->text;
  }
  try {
    return ConfigManager::DecompressString(*bytes);
  } catch (const std::exception& e) {
    why = file.string() + ": not a tower file (" + e.what() + ")";
    return std::nullopt;
  }
}

/// Moves a tower file that does not open out of the way (NAME.tower.damaged),
/// so no save goes over it; says where it went, or why it stayed.
std::string setAside(const std::filesystem::path& file) {
  std::filesystem::path aside = file;
  aside += ".damaged";
  std::error_code ec;
  std::filesystem::rename(file, aside, ec);
  return ec ? " (left in place: " + ec.message() + ")" : " (set aside as " + aside.string() + ")";
}

constexpr const char* kNeverBeaten =
    "knocked flat, its rubble would not count as beaten at any height";

/// The tower check in a world of its own, beside the running game.
TowerCheck checkBeside(const std::string& packed, const TowerCheckOptions& options) {
  eng::Engine side(eng::EngineConfig{
      std::filesystem::temp_directory_path() / "crumble-workshop", {}, true, true});
  return CheckTower(side, "workshop", packed, options);
}

/// The destroy height the level judges a tower at, measured by knocking it
/// flat (how it stands, the watch shows): a short stand, then the knock.
TowerCheck measureBeside(const std::string& packed) {
  TowerCheckOptions options;
  options.seconds = 2.0;
  options.measure = true;
  return checkBeside(packed, options);
}

}  // namespace

const std::vector<WorkshopKind>& WorkshopKinds() {
  static const std::vector<WorkshopKind> kinds = [] {
    std::vector<WorkshopKind> out;
    for (const BlockColour& c : BlockColours())
      out.push_back({std::string(c.name) + " brick",
                     std::string("Brick_") + c.name,
                     1.0f,
                     {1.0f, 0.5f, 0.5f}});
    for (const BlockColour& c : BlockColours())
      out.push_back({std::string(c.name) + " plank",
                     std::string("Plank_") + c.name,
                     1.0f,
                     {1.0f, 0.3f, 0.5f}});
    out.push_back({"Glass", "Glass", 0.05f, {1.5f, 1.5f, 0.05f}});
    out.push_back({"Frozen brick", "Ice", 1.0f, {1.0f, 0.5f, 0.5f}});
    out.push_back({"Frozen plank", "IcePlank", 1.0f, {1.0f, 0.3f, 0.5f}});
    return out;
  }();
  return kinds;
}

const std::vector<WorkshopShape>& WorkshopShapes() {
  static const std::vector<WorkshopShape> shapes = {
      {"Pyramid of 4", "pyramid", 4, 1, 0, 0}, {"Pyramid of 6", "pyramid", 6, 2, 0, 0},
      {"An arch", "arches", 1, 3, 1, 0},       {"Two arches", "arches", 2, 3, 1, 0},
      {"Wall 4 x 3", "wall", 4, 1, 3, 0},      {"Column of 6", "column", 0, 0, 6, 0},
      {"Stairs of 3", "stairs", 2, 0, 3, 0},   {"Round wall", "ring", 0, 0, 3, 2.0f},
  };
  return shapes;
}

/// Stands the tower in a world of its own and steps it a few milliseconds a
/// frame: which blocks move more than 1 cm or stay awake, before and after
/// every block is woken at kWakeAt.
class StandingWatch {
 public:
  explicit StandingWatch(const std::string& packed)
      : engine_(eng::EngineConfig{
            std::filesystem::temp_directory_path() / "crumble-workshop", {}, true, true}) {
    eng::LogCapture quiet;  // a tower still being built may be odd; the watch reports it
    root_ = StandTowerOnTestGround(engine_, {"workshop", packed});
    for (int i = 0; i < root_->childCount(); ++i) {
      blocks_.push_back(&root_->child(i)->transform());
      start_.push_back(blocks_.back()->position());
    }
  }
  /// Steps for at most `budget` seconds; true once the watch is over.
  bool step(double budget) {
    const auto began = std::chrono::steady_clock::now();
    const int frames = static_cast<int>(kWatchSeconds / kStep);
    const int settled = static_cast<int>(kTowerSettleSeconds / kStep);
    while (frame_ < frames) {
      if (frame_ == settled) UseTowerSolver(engine_, kSettledTowerSolver);
      if (frame_ == static_cast<int>(kWakeAt / kStep))
        for (eng::Rigidbody* rb : root_->getComponentsInChildren<eng::Rigidbody>(true))
          rb->wakeUp();
      engine_.step(kStep);
      ++frame_;
      const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - began;
      if (spent.count() > budget) break;
    }
    return frame_ >= frames;
  }
  /// How far each block moved; a block still awake counts as moving.
  std::vector<float> moves() const {
    std::vector<float> out;
    for (size_t i = 0; i < blocks_.size(); ++i) {
      float d = glm::length(blocks_[i]->position() - start_[i]);
      if (auto* rb = blocks_[i]->object().getComponent<eng::Rigidbody>(); rb && !rb->isSleeping())
        d = std::max(d, kMaxStandingDrift * 1.01f);
      out.push_back(d);
    }
    return out;
  }

 private:
  eng::Engine engine_;
  eng::Object* root_ = nullptr;
  std::vector<eng::Transform*> blocks_;
  std::vector<eng::Vec3> start_;
  int frame_ = 0;
};

void Workshop::onDestroy() {
  watch_.reset();
  if (proof_) engine().setFrameRateCap(0);  // a proof cut short by leaving
  if (mInstance.get() == this) mInstance = nullptr;
}

void Workshop::start() {
  mInstance = this;
  // Come back some other way than the try's own (the settings' WORKSHOP
  // button during a try): the try ends here all the same.
  closeTrial(-1);
  if (sKept) {
    resume();
    placeCamera();
    rebuild();
    return;
  }
  std::filesystem::path file = sOpenFile;
  if (file.empty()) file = myTowers() / kWorkshopTowerFile;
  std::error_code ec;
  if (std::filesystem::exists(file, ec))
    Open(file);
  else
    show("Tap the platform to place a block");
  placeCamera();
  rebuild();
}

std::filesystem::path Workshop::myTowers() const {
  return engine().dataFolder() / kMyTowersFolder;
}

std::string Workshop::Open(const std::filesystem::path& file) {
  std::string why;
  const auto text = readTowerText(file, why);
  if (!text) {
    // A damaged tower of the player's is set aside under a name of its own,
    // never saved over; a file named on the command line is only named.
    const bool mine = file.parent_path() == myTowers();
    eng::Log::error("workshop: cannot open " + file.string() + (mine ? setAside(file) : "") + ": " +
                    why);
    show("Cannot open " + file.filename().string() + (mine ? ": it was set aside" : ""));
    return why;
  }
  eng::LogCapture refused;
  // What the workshop cannot place it does not keep either: a tower file's
  // other kinds are left out, and said so.
  std::vector<TowerBlock> blocks;
  int dropped = 0;
  for (const TowerBlock& b : ParseTowerText(*text, file.string()))
    if (kindOf(b.templateName) && static_cast<int>(blocks.size()) < kWorkshopBlockBudget)
      blocks.push_back(b);
    else
      ++dropped;
  mBlocks = std::move(blocks);
  mName = file.stem().string();
  undo_.clear();
  redo_.clear();
  show(file.filename().string() + ": " + std::to_string(mBlocks.size()) + " blocks" +
       (dropped ? ", " + std::to_string(dropped) + " the workshop does not place left out" : ""));
  return {};
}

std::vector<std::pair<std::string, int>> Workshop::MyTowers(
    std::vector<std::vector<TowerBlock>>* blocks) {
  std::vector<std::pair<std::string, int>> out;
  std::error_code ec;
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(myTowers(), ec))
    if (entry.path().extension() == ".tower") files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  for (const auto& file : files) {
    std::string why;
    const auto text = readTowerText(file, why);
    if (!text) {
      eng::Log::error("workshop: " + file.string() + " does not open" + setAside(file) + ": " +
                      why);
      continue;
    }
    eng::LogCapture quiet;
    std::vector<TowerBlock> parsed = ParseTowerText(*text, file.string());
    out.push_back({file.stem().string(), static_cast<int>(parsed.size())});
    if (blocks) blocks->push_back(std::move(parsed));
  }
  return out;
}

void Workshop::drawThumbnail(eng::Object& thumb, const std::vector<TowerBlock>& blocks) {
  for (int i = thumb.childCount() - 1; i >= 0; --i) engine().destroyImmediate(thumb.child(i));
  // The tower as the cannon sees it: each block's front, the far ones first,
  // in its own colour, scaled to fit the square.
  struct Face {
    BlockBounds bounds;
    eng::Color colour;
  };
  std::vector<Face> faces;
  eng::Vec3 lo(1e9f), hi(-1e9f);
  for (const TowerBlock& b : blocks) {
    const WorkshopKind* kind = kindOf(b.templateName);
    if (!kind) continue;
    const BlockBounds box = boundsOf(boxOf(b, *kind));
    eng::Color colour{0.75f, 0.9f, 1.0f, 0.8f};  // glass and frozen blocks
    for (const BlockColour& c : BlockColours())
      if (b.templateName.find(c.name) != std::string::npos) colour = c.color;
    faces.push_back({box, colour});
    lo = glm::min(lo, box.lo);
    hi = glm::max(hi, box.hi);
  }
  if (faces.empty()) return;
  std::sort(faces.begin(), faces.end(),
            [](const Face& a, const Face& b) { return a.bounds.hi.z > b.bounds.hi.z; });
  const float side = thumb.getComponent<eng::RectTransform>()->sizeDelta.x - 10.0f;
  const float scale = side / std::max({hi.x - lo.x, hi.y - lo.y, 0.5f});
  const float left = 5.0f + (side - (hi.x - lo.x) * scale) / 2;
  for (const Face& f : faces) {
    const eng::Vec2 size{(f.bounds.hi.x - f.bounds.lo.x) * scale,
                         (f.bounds.hi.y - f.bounds.lo.y) * scale};
    const eng::Vec2 centre{left + ((f.bounds.lo.x + f.bounds.hi.x) / 2 - lo.x) * scale,
                           5.0f + ((f.bounds.lo.y + f.bounds.hi.y) / 2 - lo.y) * scale};
    ui::AddImage(engine(),
                 *ui::Node(engine(), &thumb, "Block", {0, 0}, centre,
                           glm::max(size - eng::Vec2(1.0f), eng::Vec2(1.0f))),
                 "", f.colour);
  }
}

void Workshop::New() {
  auto before = mBlocks;
  std::error_code ec;
  for (int n = 1;; ++n) {
    mName = "tower-" + std::to_string(n);
    if (!std::filesystem::exists(myTowers() / (mName + ".tower"), ec)) break;
  }
  mBlocks.clear();
  changed(std::move(before));
  show("A new tower: " + mName);
}

void Workshop::ShowList(bool shown) {
  if (!mListRoot) return;
  mListRoot->setActive(shown);
  if (!shown) return;
  std::vector<std::vector<TowerBlock>> blocks;
  const auto towers = MyTowers(&blocks);
  for (int i = 0; i < static_cast<int>(mListRows.size()); ++i) {
    eng::Object* row = mListRows[static_cast<size_t>(i)].get();
    if (!row) continue;
    const bool has = i < static_cast<int>(towers.size());
    row->setActive(has);
    if (!has) continue;
    const auto& [name, count] = towers[static_cast<size_t>(i)];
    if (auto* text = row->getComponentInChildren<eng::Text>())
      text->text = name + "  (" + std::to_string(count) + " blocks)";
    if (const eng::Transform* thumb = row->transform().find("Thumbnail"))
      drawThumbnail(thumb->object(), blocks[static_cast<size_t>(i)]);
    listNames_[static_cast<size_t>(i)] = name;
  }
  if (towers.empty()) show("No tower saved yet");
}

void Workshop::OpenListed(int index) {
  if (index < 0 || index >= static_cast<int>(listNames_.size()) ||
      listNames_[static_cast<size_t>(index)].empty())
    return;
  ShowList(false);
  if (Open(myTowers() / (listNames_[static_cast<size_t>(index)] + ".tower")).empty()) rebuild();
}

std::string Workshop::Packed() const {
  return ConfigManager::CompressString(WriteTowerText(mBlocks, true));
}

bool Workshop::Settled() const {
  return settled_ && !watch_;
}

void Workshop::show(const std::string& status) {
  status_ = status;
  // Two lines fit the status's place; longer still shrinks to fit.
  if (mStatusText)
    mStatusText->text =
        eng::WrapText(eng::TextMeasure::of(engine()), status, mStatusText->fontSize, kStatusWidth);
  eng::Log::info("workshop: " + status);
}

void Workshop::placeCamera() {
  if (!mCamera) return;
  const float yaw = glm::radians(mYaw), pitch = glm::radians(mPitch);
  const eng::Vec3 target = kTowerSpot + eng::Vec3(0, 1.5f, 0);
  const eng::Vec3 back(std::sin(yaw) * std::cos(pitch), std::sin(pitch),
                       -std::cos(yaw) * std::cos(pitch));
  mCamera->transform().setPosition(target + back * mDistance);
  mCamera->transform().lookAt(target);
}

void Workshop::rebuild() {
  if (!mBlocksRoot) return;
  for (int i = mBlocksRoot->childCount() - 1; i >= 0; --i)
    engine().destroyImmediate(mBlocksRoot->child(i));
  const std::string packed = mBlocks.empty() ? "" : Packed();
  if (!packed.empty() && mBuilder) {
    mBuilder->BuildTower({"workshop", packed}, mBlocksRoot->transform());
    // The shown tower holds still: the watch stands a copy in a world of its own.
    for (eng::Rigidbody* rb : mBlocksRoot->getComponentsInChildren<eng::Rigidbody>(true))
      rb->setKinematic(true);
  }
  unstable_.clear();
  settled_ = false;
  watch_ = packed.empty() ? nullptr : std::make_shared<StandingWatch>(packed);
}

void Workshop::finishWatch() {
  const std::vector<float> moves = watch_->moves();
  watch_.reset();
  settled_ = true;
  float worst = 0.0f;
  for (size_t i = 0; i < moves.size(); ++i) {
    worst = std::max(worst, moves[i]);
    if (moves[i] <= kMaxStandingDrift) continue;
    unstable_.push_back(static_cast<int>(i));
    if (mBlocksRoot && static_cast<int>(i) < mBlocksRoot->childCount())
      for (eng::MeshRenderer* r : mBlocksRoot->child(static_cast<int>(i))
                                      ->getComponentsInChildren<eng::MeshRenderer>(true))
        r->material().color = kUnstable;
  }
  char line[160];
  if (unstable_.empty())
    std::snprintf(line, sizeof line, "%d blocks: it stands (largest move %.1f cm, woken too)",
                  static_cast<int>(mBlocks.size()), worst * 100);
  else
    std::snprintf(line, sizeof line, "%d of %d blocks move (red): up to %.1f cm",
                  static_cast<int>(unstable_.size()), static_cast<int>(mBlocks.size()),
                  worst * 100);
  // What the try just back found, or the block picked up, stays in sight.
  show(note_.empty() ? std::string(line) : note_ + "; " + line);
  note_.clear();
}

void Workshop::update() {
  handleTouches();
  followProof();
  followExport();
  if (watch_ && watch_->step(kWatchBudget)) finishWatch();
  // The labels change only when they say something new (a text set lays out again).
  const std::string& kind = WorkshopKinds()[static_cast<size_t>(mKind)].label;
  if (mKindText && mKindText->text != kind) mKindText->text = kind;
  const char* tool = mDeleting ? "Deleting" : (mTurned ? "Turned" : "Placing");
  if (mToolText && mToolText->text != tool) mToolText->text = tool;
  const std::string shape =
      mShape < 0 ? "Shape" : WorkshopShapes()[static_cast<size_t>(mShape)].label;
  if (mShapeText && mShapeText->text != shape) mShapeText->text = shape;
}

void Workshop::handleTouches() {
  const eng::Input& input = engine().input();
  // The wheel (or + and -) zooms on a desktop.
  if (input.keyDown(eng::key::WheelUp) || input.keyDown('=') || input.keyDown('+')) Zoom(0.85f);
  if (input.keyDown(eng::key::WheelDown) || input.keyDown('-')) Zoom(1.0f / 0.85f);
  if (input.touchCount() >= 2) {
    const float span = glm::length(input.touch(0).position - input.touch(1).position);
    if (pinch_ > 0.0f && span > 1.0f) Zoom(pinch_ / span);
    pinch_ = span;
    finger_ = -1;
    return;
  }
  pinch_ = 0.0f;
  for (const eng::Touch& t : input.touches()) {
    if (t.phase == eng::TouchPhase::Began) {
      // A touch on a button is the button's.
      if (eng::EventSystem::of(engine()).isPointerOverGameObject(t.fingerId)) continue;
      finger_ = t.fingerId;
      down_ = t.position;
      downAt_ = engine().time().unscaledTime;
      dragging_ = false;
      held_ = false;
    }
    if (t.fingerId != finger_) continue;
    if (!dragging_ && glm::length(t.position - down_) > kDragPixels) dragging_ = true;
    // A finger held still on a block picks it up.
    if (!dragging_ && !held_ && engine().time().unscaledTime - downAt_ >= kHoldSeconds) {
      held_ = true;
      PickUpAt(t.position);
    }
    if (dragging_ && t.phase != eng::TouchPhase::Began) {
      mYaw -= t.deltaPosition.x * 0.3f;
      mPitch = std::clamp(mPitch - t.deltaPosition.y * 0.2f, 5.0f, 80.0f);
      placeCamera();
    }
    if (t.phase == eng::TouchPhase::Ended || t.endsNextFrame) {
      if (!dragging_ && !held_) TapAt(t.position);
      finger_ = -1;
    }
    if (t.phase == eng::TouchPhase::Canceled) finger_ = -1;
  }
}

std::string Workshop::TapAt(eng::Vec2 pixel) {
  if (!mCamera || !mCamera->getComponent<eng::Camera>()) return "no camera";
  eng::RaycastHit hit;
  int index = -1;
  if (!hitAt(pixel, hit, index)) {
    show("Tap the platform or a block");
    return "nothing there";
  }
  if (mDeleting) {
    if (index < 0 || index >= static_cast<int>(mBlocks.size())) {
      show("Tap a block to delete it");
      return "no block there";
    }
    auto before = mBlocks;
    mBlocks.erase(mBlocks.begin() + index);
    changed(std::move(before));
    show("Deleted: " + std::to_string(mBlocks.size()) + " blocks");
    return "deleted";
  }
  eng::Vec3 where = hit.point;
  if (index >= 0) {
    // On a block: resting on its top, straight over it. A tap near an edge
    // of the top (its outer quarter) goes half a block over that edge; a
    // tap on a side goes straight over the block.
    const auto box = BoxOf(*mBlocksRoot->child(index));
    if (!box) return "no block there";
    const BlockBounds bounds = boundsOf(*box);
    const eng::Vec3 reach = bounds.hi - box->centre;
    eng::Vec3 offset(0.0f);
    auto edge = [](float d, float reach) {
      return std::fabs(d) > 0.75f * reach ? std::copysign(reach, d) : 0.0f;
    };
    if (hit.normal.y > 0.7f) {
      offset.x = edge(hit.point.x - box->centre.x, reach.x);
      offset.z = edge(hit.point.z - box->centre.z, reach.z);
    }
    where = {box->centre.x + offset.x, bounds.hi.y, box->centre.z + offset.z};
  } else {
    where.y = 0.0f;  // the platform's top
    where.x = snap(where.x);
    where.z = kTowerSpot.z + snap(where.z - kTowerSpot.z);
  }
  const std::string refused = mShape >= 0 ? PlaceShapeAt(where) : PlaceAt(where, index >= 0);
  if (!refused.empty()) {
    show(refused);
    return refused;
  }
  return "placed";
}

bool Workshop::hitAt(eng::Vec2 pixel, eng::RaycastHit& hit, int& index) {
  index = -1;
  eng::Camera* camera = mCamera ? mCamera->getComponent<eng::Camera>() : nullptr;
  if (!camera) return false;
  const eng::Ray ray = camera->screenPointToRay(pixel);
  if (!eng::PhysicsWorld::of(engine()).raycast(ray.origin, ray.direction, hit, 200.0f))
    return false;
  // Which shown block was hit (its index among the shown blocks), if any.
  for (eng::Object* o = &hit.collider->object(); o; o = o->parent())
    if (o->parent() == mBlocksRoot.get()) {
      for (int i = 0; i < mBlocksRoot->childCount(); ++i)
        if (mBlocksRoot->child(i) == o) index = i;
      break;
    }
  return true;
}

int Workshop::blockAt(eng::Vec2 pixel) {
  eng::RaycastHit hit;
  int index = -1;
  hitAt(pixel, hit, index);
  return index < static_cast<int>(mBlocks.size()) ? index : -1;
}

std::string Workshop::PickUpAt(eng::Vec2 pixel) {
  const int index = blockAt(pixel);
  if (index < 0) return "no block there";
  const TowerBlock picked = mBlocks[static_cast<size_t>(index)];
  const auto& kinds = WorkshopKinds();
  for (size_t k = 0; k < kinds.size(); ++k)
    if (kinds[k].templateName == picked.templateName) mKind = static_cast<int>(k);
  // Turned a quarter about the vertical, it goes down turned again.
  mTurned = std::fabs(std::fabs(std::remainder(picked.values[4], 180.0f)) - 90.0f) < 1.0f;
  mShape = -1;
  mDeleting = false;
  auto before = mBlocks;
  mBlocks.erase(mBlocks.begin() + index);
  changed(std::move(before));
  note_ = "Picked up: tap where the " + kinds[static_cast<size_t>(mKind)].label + " goes";
  show(note_);
  return {};
}

const TowerBlock* Workshop::overlapping(const BlockBox& box) const {
  for (const TowerBlock& o : mBlocks)
    if (const WorkshopKind* k = kindOf(o.templateName);
        k && Penetration(box, boxOf(o, *k)) > kOverlapTolerance)
      return &o;
  return nullptr;
}

std::string Workshop::placementProblem(const BlockBox* extra) const {
  std::vector<BlockBounds> bounds;
  for (const TowerBlock& o : mBlocks)
    if (const WorkshopKind* k = kindOf(o.templateName)) bounds.push_back(boundsOf(boxOf(o, *k)));
  if (extra) bounds.push_back(boundsOf(*extra));
  const TowerPlacement placement = JudgeTowerPlacement(bounds);
  return placement.problems.empty() ? "" : "Not there: " + placement.problems.front();
}

std::string Workshop::PlaceAt(eng::Vec3 where, bool climbs) {
  if (static_cast<int>(mBlocks.size()) >= kWorkshopBlockBudget)
    return "The tower has its " + std::to_string(kWorkshopBlockBudget) + " blocks";
  const WorkshopKind& kind = WorkshopKinds()[static_cast<size_t>(mKind)];
  TowerBlock b;
  b.templateName = kind.templateName;
  const float values[9] = {where.x,
                           where.y + kind.size.y * 0.5f,
                           where.z,
                           0,
                           mTurned ? 90.0f : 0.0f,
                           0,
                           kind.scale,
                           kind.scale,
                           kind.scale};
  std::copy(values, values + 9, b.values);
  // What the game would refuse: a block in another's space, off the
  // platform, or out of the level camera's view. A tap that lands in a
  // column (on the side of a lower course) climbs it: the block goes on the
  // top of whatever stands where it would go.
  BlockBox box = boxOf(b, kind);
  for (int climb = 0;; ++climb) {
    const TowerBlock* under = overlapping(box);
    if (!under) break;
    if (!climbs || climb >= kWorkshopBlockBudget)
      return "No room there: it would go into another block";
    box.centre.y = boundsOf(boxOf(*under, *kindOf(under->templateName))).hi.y + box.half.y;
    b.values[1] = box.centre.y;
  }
  if (const std::string problem = placementProblem(&box); !problem.empty()) return problem;
  auto before = mBlocks;
  mBlocks.push_back(b);
  changed(std::move(before));
  show(std::to_string(mBlocks.size()) + " blocks: checking that it stands...");
  return {};
}

std::string Workshop::PlaceShapeAt(eng::Vec3 where) {
  const WorkshopShape& shape = WorkshopShapes()[static_cast<size_t>(mShape)];
  const WorkshopKind& kind = WorkshopKinds()[static_cast<size_t>(mKind)];
  ShapeSpec spec;
  spec.kind = shape.kind;
  spec.length = shape.length;
  spec.width = shape.width;
  spec.height = shape.height;
  spec.radius = shape.radius;
  // Shapes are built of bricks: of the chosen colour, else red.
  spec.block = kind.templateName.rfind("Brick_", 0) == 0 ? kind.templateName : "Brick_Red";
  spec.accent = kind.templateName == "Ice" || kind.templateName == "IcePlank" ? kind.templateName
                                                                              : spec.block;
  std::string error;
  std::vector<TowerBlock> blocks = MakeTowerShape(spec, error);
  if (blocks.empty()) return "Cannot make that shape: " + error;
  if (static_cast<int>(mBlocks.size() + blocks.size()) > kWorkshopBlockBudget)
    return "The tower would pass its " + std::to_string(kWorkshopBlockBudget) + " blocks";
  // Each block of the shape where the game would take it, or the shape not at all.
  const auto before = mBlocks;
  std::string refused;
  for (const TowerBlock& b : blocks) {
    const WorkshopKind* k = kindOf(b.templateName);
    if (!k) {
      refused = "Cannot make that shape here";
      break;
    }
    TowerBlock placed = b;
    placed.values[0] += where.x;
    placed.values[1] += where.y;
    placed.values[2] += where.z;
    if (overlapping(boxOf(placed, *k))) {
      refused = "No room there: the shape would go into another block";
      break;
    }
    mBlocks.push_back(placed);
  }
  if (refused.empty()) refused = placementProblem(nullptr);
  if (!refused.empty()) {
    mBlocks = before;
    return refused;
  }
  changed(before);
  show(shape.label + " placed: " + std::to_string(mBlocks.size()) + " blocks: checking...");
  return {};
}

void Workshop::NextShape() {
  mShape = mShape + 1 >= static_cast<int>(WorkshopShapes().size()) ? -1 : mShape + 1;
  mDeleting = false;
}

void Workshop::changed(std::vector<TowerBlock> before) {
  undo_.push_back(std::move(before));
  redo_.clear();
  if (mCodeText) mCodeText->text.clear();
  rebuild();
}

void Workshop::NextKind() {
  mKind = (mKind + 1) % static_cast<int>(WorkshopKinds().size());
  mDeleting = false;
}

void Workshop::Turn() {
  mTurned = !mTurned;
  mDeleting = false;
}

void Workshop::ToggleDelete() {
  mDeleting = !mDeleting;
}

void Workshop::Undo() {
  if (undo_.empty()) return show("Nothing to undo");
  redo_.push_back(mBlocks);
  mBlocks = std::move(undo_.back());
  undo_.pop_back();
  rebuild();
  show("Undone: " + std::to_string(mBlocks.size()) + " blocks");
}

void Workshop::Redo() {
  if (redo_.empty()) return show("Nothing to redo");
  undo_.push_back(mBlocks);
  mBlocks = std::move(redo_.back());
  redo_.pop_back();
  rebuild();
  show("Redone: " + std::to_string(mBlocks.size()) + " blocks");
}

void Workshop::Zoom(float factor) {
  mDistance = std::clamp(mDistance * factor, 6.0f, 40.0f);
  placeCamera();
}

std::string Workshop::Save() {
  const std::filesystem::path folder = myTowers();
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  const std::string why = eng::writeFileAtomically(folder / (mName + ".tower"), Packed());
  show(why.empty() ? "Saved as " + mName + " (" + std::to_string(mBlocks.size()) + " blocks)"
                   : "Not saved: " + why);
  if (!why.empty()) eng::Log::error("workshop: " + why);
  return why;
}

std::optional<std::string> Workshop::sharableCode(std::string& why) {
  if (mBlocks.empty()) {
    why = "place some blocks first";
    return std::nullopt;
  }
  // The full check, in a world of its own: it stands, and once knocked flat
  // its rubble counts as won at the destroy height it measures.
  TowerCheckOptions options;
  options.wakeAt = 5.0;
  options.measure = true;
  const TowerCheck c = checkBeside(Packed(), options);
  if (!c.stands)
    why = "it does not stand (a block moves " + eng::formatNumber(c.worstMove * 100) + " cm)";
  else if (!c.placement.empty())
    why = c.placement.front();
  else if (c.holdFirst < 0)
    why = kNeverBeaten;
  else if (BeatenIn() < 0)
    why = "beat it first (Try or Prove)";
  if (!why.empty()) return std::nullopt;
  return EncodeTowerCode(WriteTowerText(mBlocks, true), c.measured, why);
}

std::string Workshop::Share() {
  std::string why;
  if (const auto code = sharableCode(why)) {
    if (mCodeText) mCodeText->text = *code;
    show("Share code (also in the log): " + std::to_string(mBlocks.size()) + " blocks");
    eng::Log::warning("workshop: share code " + *code);
    if (sShareHook) sShareHook(*code);
    return {};
  }
  show("Cannot share yet: " + why);
  return why;
}

int Workshop::BeatenIn() const {
  return !beaten_.empty() && !mBlocks.empty() && beaten_ == Packed() ? beatenShots_ : -1;
}

std::string Workshop::playableProblem(const std::string& doing) {
  if (mBlocks.empty()) {
    show("Place some blocks first");
    return "empty";
  }
  if (const std::string problem = placementProblem(nullptr); !problem.empty()) {
    show("Cannot " + doing + ": " + problem);
    return problem;
  }
  return {};
}

std::string Workshop::Try() {
  if (const std::string problem = playableProblem("try"); !problem.empty()) return problem;
  const std::string packed = Packed();
  const TowerCheck c = measureBeside(packed);
  if (c.holdFirst < 0) {
    show(std::string("Cannot try: ") + kNeverBeaten);
    return kNeverBeaten;
  }
  sKept = Kept{mBlocks, mName,  undo_,   redo_,   mYaw,         mPitch, mDistance,
               mKind,   mShape, mTurned, beaten_, beatenShots_, -1};
  // The tower under a name no shipped tower has, registered again each try.
  const std::string name = "WorkshopTry";
  engine().resources().registerText("towers/" + name + ".tower", packed);
  RegisterTower(engine(), name, c.measured);
  if (DataManager* data = DataManager::mInstance) {
    data->Flush();
    data->BeginSandbox();
  }
  BattleController::sTrial = BattleController::Trial{name, [](int shots) { endTrial(shots); }};
  eng::Log::info("workshop: trying " + mName + " (" + std::to_string(mBlocks.size()) +
                 " blocks, destroy height " + eng::formatNumber(c.measured) + ")");
  engine().scenes().loadScene("LoadGame");
  return {};
}

std::string Workshop::Prove() {
  if (proof_) return "a proof is under way";
  if (const std::string problem = playableProblem("prove"); !problem.empty()) return problem;
  const std::filesystem::path game = sProver.empty() ? eng::ChildProcess::self() : sProver;
  if (game.empty()) {
    show("Proving needs the desktop game: here, Try it");
    return "no game to start";
  }
  const std::string packed = Packed();
  const TowerCheck c = measureBeside(packed);
  std::string why = kNeverBeaten;
  const auto code = c.holdFirst < 0
                        ? std::nullopt
                        : EncodeTowerCode(WriteTowerText(mBlocks, true), c.measured, why);
  if (!code) {
    show("Cannot prove: " + why);
    return why;
  }
  const auto curve =
      ReadCurve(engine().resources().loadText("levels/curve.txt").value_or(""), "levels/curve.txt");
  const int last = curve.empty() ? 1 : curve.rbegin()->first;
  const int level = std::clamp(DataManager::mInstance ? ReadAccountInt("Account.LevelIndex") : 1, 1,
                               std::max(1, last));
  // Two plays at a time on two cores, more where there are more (one core
  // stays the game's).
  const int parallel = std::clamp(eng::ChildProcess::usableCores() - 1, 2, 8);
  proof_ = std::make_shared<TowerProof>(game, *code, level, curve, parallel);
  proofPacked_ = packed;
  proofStarted_ = std::chrono::steady_clock::now();
  // Little moves on screen meanwhile: fewer frames leave the cores to the plays.
  engine().setFrameRateCap(kProofFrameRate);
  show("Proving at level " + std::to_string(level) + "...");
  return {};
}

void Workshop::followProof() {
  if (!proof_) return;
  const int before = proof_->done();
  const bool over = proof_->step();
  if (!over && proof_->done() == before) return;
  const TowerProof& p = *proof_;
  if (!p.failure().empty()) {
    show("The proof could not run: " + p.failure());
    proof_.reset();
    engine().setFrameRateCap(0);
    return;
  }
  if (!over) {
    show("Proving at level " + std::to_string(p.level()) + ": " + std::to_string(p.done()) +
         " of " + std::to_string(p.total()) + " plays");
    return;
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - proofStarted_).count();
  char line[320];
  const StockFigures none = p.figures(0), campaign = p.figures(1), videos = p.figures(2);
  std::snprintf(line, sizeof line,
                "Level %d: median %g shots (campaign), %g (none), %g (videos); 3 stars %.0f%%; "
                "the curve asks %g: %s",
                p.level(), static_cast<double>(campaign.medianShots),
                static_cast<double>(none.medianShots), static_cast<double>(videos.medianShots),
                static_cast<double>(campaign.threeStarShare * 100),
                static_cast<double>(p.curveShots()), p.verdict().c_str());
  std::string text = line;
  if (p.beaten() && proofPacked_ == Packed()) {
    beaten_ = proofPacked_;
    beatenShots_ = static_cast<int>(std::lround(campaign.medianShots));
  } else if (!p.beaten()) {
    text += "; not won on every play";
  }
  eng::Log::info("workshop: proof of " + mName + " in " +
                 eng::formatNumber(static_cast<float>(seconds)) + " s (" +
                 std::to_string(p.total()) + " plays, " + std::to_string(p.games()) + " games)");
  show(text);
  proof_.reset();
  engine().setFrameRateCap(0);
}

void Workshop::ForgetTrial() {
  BattleController::sTrial.reset();
  sKept.reset();
}

void Workshop::LeaveTrial() {
  endTrial(-1);
}

void Workshop::endTrial(int shots) {
  if (!closeTrial(shots)) return;
  if (eng::Engine* e = eng::Engine::current()) e->scenes().loadScene("Workshop");
}

bool Workshop::closeTrial(int shots) {
  if (!BattleController::sTrial) return false;
  BattleController::sTrial.reset();
  // The tried level plays no more (it goes with the next scene): a tower
  // falling past the judge's share meanwhile is no win of anything.
  if (BattleController* battle = BattleController::mInstance) battle->mIsPause = true;
  if (PlayerController* player = PlayerController::mInstance) player->mIsPause = true;
  if (DataManager* data = DataManager::mInstance) {
    if (data->SandboxedSaves() > 0)
      eng::Log::info("workshop: the try asked for " + std::to_string(data->SandboxedSaves()) +
                     " saves; none was made");
    data->EndSandbox();
  }
  if (sKept) sKept->tried = shots;
  if (sKept && shots >= 0) {
    sKept->beaten = ConfigManager::CompressString(WriteTowerText(sKept->blocks, true));
    sKept->beatenShots = shots;
  }
  return true;
}

void Workshop::resume() {
  Kept kept = std::move(*sKept);
  sKept.reset();
  mBlocks = std::move(kept.blocks);
  mName = std::move(kept.name);
  undo_ = std::move(kept.undo);
  redo_ = std::move(kept.redo);
  mYaw = kept.yaw;
  mPitch = kept.pitch;
  mDistance = kept.distance;
  mKind = kept.kind;
  mShape = kept.shape;
  mTurned = kept.turned;
  beaten_ = std::move(kept.beaten);
  beatenShots_ = kept.beatenShots;
  note_ = kept.tried >= 0
              ? "Beaten in " + std::to_string(kept.tried) + (kept.tried == 1 ? " shot" : " shots")
              : "Back from the try, not beaten";
  show(note_);
}

void Workshop::Back() {
  // The loading scene starts the game (the services are there already).
  engine().scenes().loadScene("LoadGame");
}

namespace {

eng::Object* button(eng::Engine& e, eng::Object* parent, const std::string& name, eng::Vec2 anchor,
                    eng::Vec2 pos, eng::Vec2 size, eng::Color colour, const std::string& caption,
                    std::function<void()> fn) {
  eng::Object* b = ui::Node(e, parent, name, anchor, pos, size);
  ui::AddImage(e, *b, art::kPanel, colour);
  ui::AddButton(*b, std::move(fn));
  ui::AddText(*ui::Fill(e, b, "Caption"), caption, 46);
  return b;
}

}  // namespace

void BuildWorkshopScene(eng::Engine& e, eng::Scene&) {
  art::RegisterSprites(e);
  eng::Object* root = e.createObject("Workshop");
  auto* shop = root->addComponent<Workshop>();

  eng::Object* cam = e.createObject("WorkshopCamera", root);
  cam->tag = "MainCamera";
  auto* camera = cam->addComponent<eng::Camera>();
  camera->fieldOfView = 50.0f;
  camera->backgroundColor = {0.86f, 0.93f, 0.97f, 1};
  shop->mCamera = cam;

  // The level's platform, and its tower spot drawn on it.
  eng::Object* ground = e.createObject("Ground", root);
  ground->transform().setPosition(kTowerSpot + eng::Vec3(0, -0.5f, 0));
  ground->transform().setLocalScale({12, 1, 12});
  eng::addPrimitiveRenderer(*ground, eng::PrimitiveType::Cube, {0.55f, 0.72f, 0.86f, 1})
      ->receiveShadows = true;
  ground->addComponent<eng::BoxCollider>();
  eng::Object* spot = e.createObject("TowerSpot", root);
  spot->transform().setPosition(kTowerSpot + eng::Vec3(0, -0.49f, 0));
  spot->transform().setLocalScale({2 * kSpotTolerance + 1, 1, 2 * kSpotTolerance + 1});
  eng::addPrimitiveRenderer(*spot, eng::PrimitiveType::Cube, {0.98f, 0.86f, 0.45f, 1})
      ->castShadows = false;
  eng::Object* blocks = e.createObject("WorkshopBlocks", root);
  shop->mBlocksRoot = blocks;
  // The block templates (inactive), made once for every rebuild of the tower.
  eng::Object* templates = e.createObject("WorkshopTemplates", root);
  auto* builder = templates->addComponent<TowerBuilder>();
  for (eng::Object* t : CreateBlockTemplates(e, *templates)) builder->mTemplates.emplace_back(t);
  shop->mBuilder = builder;

  // The buttons: at least 170 x 150 canvas units (at least 75 x 66 px on a
  // 390 x 844 phone, where the canvas is 887 units across).
  eng::Object* canvas = ui::Canvas(e, "WorkshopUI", 5);
  const eng::Vec2 big{170, 150};
  const eng::Color blue{0.3f, 0.5f, 0.9f, 1}, grey{0.4f, 0.4f, 0.5f, 1},
      green{0.3f, 0.72f, 0.45f, 1}, red{0.88f, 0.36f, 0.36f, 1}, orange{0.95f, 0.6f, 0.2f, 1};
  button(e, canvas, "Back", {0, 1}, {120, -100}, big, grey, "Back", [shop] { shop->Back(); });
  button(e, canvas, "Save", {0, 1}, {330, -100}, big, green, "Save", [shop] { shop->Save(); });
  // A designer's Export, between Save and the zoom, where the game has the tool.
  if (!Workshop::sExporter.empty() && !Workshop::sExportContent.empty())
    button(e, canvas, "Export", {0.5f, 1}, {0, -100}, big, orange, "Export",
           [shop] { shop->Export(); })
        ->child(0)
        ->getComponent<eng::Text>()
        ->shrinkToFit = true;
  button(e, canvas, "ZoomIn", {1, 1}, {-330, -100}, big, grey, "+", [shop] { shop->Zoom(0.8f); });
  button(e, canvas, "ZoomOut", {1, 1}, {-120, -100}, big, grey, "-", [shop] { shop->Zoom(1.25f); });
  button(e, canvas, "Towers", {0, 1}, {155, -270}, {280, 150}, blue, "My towers",
         [shop] { shop->ShowList(true); })
      ->child(0)
      ->getComponent<eng::Text>()
      ->shrinkToFit = true;
  button(e, canvas, "New", {1, 1}, {-120, -270}, big, grey, "New", [shop] { shop->New(); });
  button(e, canvas, "Try", {1, 1}, {-310, -270}, big, orange, "Try", [shop] { shop->Try(); });
  button(e, canvas, "Prove", {1, 1}, {-500, -270}, big, orange, "Prove", [shop] { shop->Prove(); });
  eng::Object* status = ui::Node(e, canvas, "Status", {0.5f, 1}, {0, -420}, {kStatusWidth, 130});
  shop->mStatusText = ui::AddText(*status, "", 40);
  shop->mStatusText->shrinkToFit = true;
  eng::Object* code = ui::Node(e, canvas, "Code", {0.5f, 1}, {0, -525}, {860, 70});
  shop->mCodeText = ui::AddText(*code, "", 26);
  shop->mCodeText->shrinkToFit = true;

  // Above the banner at the foot of the screen, anchored to the sides: a
  // phone narrower than 9:16 shows less than the canvas's 1080 units across.
  const float row1 = 430, row2 = 260;
  eng::Object* kind = button(e, canvas, "Kind", {0, 0}, {200, row1}, {370, 150}, blue, "",
                             [shop] { shop->NextKind(); });
  shop->mKindText = kind->child(0)->getComponent<eng::Text>();
  eng::Object* tool = button(e, canvas, "Turn", {1, 0}, {-330, row1}, {260, 150}, blue, "",
                             [shop] { shop->Turn(); });
  shop->mToolText = tool->child(0)->getComponent<eng::Text>();
  button(e, canvas, "Delete", {1, 0}, {-105, row1}, {170, 150}, red, "Del",
         [shop] { shop->ToggleDelete(); });
  button(e, canvas, "Undo", {0, 0}, {100, row2}, {170, 150}, grey, "Undo",
         [shop] { shop->Undo(); });
  button(e, canvas, "Redo", {0, 0}, {285, row2}, {170, 150}, grey, "Redo",
         [shop] { shop->Redo(); });
  eng::Object* shapes = button(e, canvas, "Shape", {0.5f, 0}, {40, row2}, {300, 150}, blue, "",
                               [shop] { shop->NextShape(); });
  shop->mShapeText = shapes->child(0)->getComponent<eng::Text>();
  shop->mShapeText->shrinkToFit = true;
  button(e, canvas, "Share", {1, 0}, {-145, row2}, {260, 150}, green, "Share",
         [shop] { shop->Share(); });

  // The player's towers: a row each (a tap opens it), over a dimmed screen.
  eng::Object* list = ui::Canvas(e, "MyTowers", 6);
  ui::AddImage(e, *ui::Fill(e, list, "Dim"), "", {0.08f, 0.06f, 0.14f, 0.7f})->raycastTarget = true;
  for (int i = 0; i < kListRows; ++i) {
    eng::Object* row =
        button(e, list, "Tower" + std::to_string(i), {0.5f, 1}, {0, -420 - 150.0f * i}, {800, 130},
               blue, "", [shop, i] { shop->OpenListed(i); });
    // The tower's picture at the row's left, on a pale square.
    ui::AddImage(e, *ui::Node(e, row, "Thumbnail", {0, 0.5f}, {70, 0}, {116, 116}), "",
                 {0.9f, 0.95f, 1.0f, 1});
    shop->mListRows.emplace_back(row);
  }
  button(e, list, "Close", {0.5f, 0}, {0, 260}, {370, 150}, grey, "Close",
         [shop] { shop->ShowList(false); });
  list->setActive(false);
  shop->mListRoot = list;
}

}  // namespace crumble
