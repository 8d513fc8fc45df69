// The workshop: a scene where a player builds a tower block by block on the
// level's platform, sees at once whether it stands, and shares it as a code
// that opens the game on that tower. One finger does everything: a tap on
// the platform or on a block's top places the chosen block there (snapped to
// a half-metre grid and resting on what is below), a drag on the view
// turns the camera round the tower, two fingers zoom. The buttons choose
// the block, turn it, switch to deleting, undo and redo without limit, save
// the tower in the data folder and share it.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/math.h"
#include "engine/scene/component.h"
#include "engine/ui/widgets.h"
#include "game/level/block_overlaps.h"
#include "game/level/tower_builder.h"

namespace eng {
class ChildProcess;
class Engine;
class Scene;
struct RaycastHit;
}  // namespace eng

namespace crumble {

/// The most blocks a workshop tower holds: the heaviest shipped level has
/// 165, so a tower at the budget plays at the game's frame rate, and a share
/// code carries it well inside its own limit.
inline constexpr int kWorkshopBlockBudget = 200;
/// The data folder's sub-folder of the player's towers.
inline constexpr const char* kMyTowersFolder = "towers";
/// The tower the workshop opens with and saves to.
inline constexpr const char* kWorkshopTowerFile = "workshop.tower";
/// How many of the player's towers the list shows.
inline constexpr int kListRows = 8;

/// A block the workshop can place: its template, its scale and its size.
struct WorkshopKind {
  std::string label;
  std::string templateName;
  float scale;
  eng::Vec3 size;  ///< as placed unturned, world units
};
const std::vector<WorkshopKind>& WorkshopKinds();

/// A shape the workshop places as a group, in the chosen block: a
/// generator's shape at one of a few sizes.
struct WorkshopShape {
  std::string label;
  std::string kind;  ///< a tower shape's kind
  int length, width, height;
  float radius;
};
const std::vector<WorkshopShape>& WorkshopShapes();

class StandingWatch;
class TowerProof;

class Workshop : public eng::Behaviour<Workshop> {
 public:
  static inline eng::Ref<Workshop> mInstance;

  eng::Ref<TowerBuilder> mBuilder;    ///< builds the shown tower from the block templates
  eng::Ref<eng::Object> mBlocksRoot;  ///< the shown blocks (kinematic, built from mBlocks)
  eng::Ref<eng::Object> mCamera;
  eng::Ref<eng::Text> mStatusText;  ///< what the last action or check found
  eng::Ref<eng::Text> mKindText;    ///< the block that a tap places
  eng::Ref<eng::Text> mToolText;    ///< place or delete
  eng::Ref<eng::Text> mShapeText;   ///< the shape a tap places, if any
  eng::Ref<eng::Text> mCodeText;    ///< the last share code
  eng::Ref<eng::Object> mListRoot;  ///< the list of the player's towers
  std::vector<eng::Ref<eng::Object>> mListRows;
  /// A file to open instead of the saved workshop tower (crumble --workshop FILE).
  static std::string sOpenFile;
  /// Hears each share code given (the page makes a link of it).
  static std::function<void(const std::string&)> sShareHook;

  std::vector<TowerBlock> mBlocks;
  /// The tower's name in the player's towers (the file it saves to).
  std::string mName = "workshop";
  int mKind = 0;
  int mShape = -1;  ///< a shape a tap places as a group (-1: one block)
  bool mTurned = false;
  bool mDeleting = false;
  float mYaw = 0.0f, mPitch = 22.0f, mDistance = 16.0f;

  // What the buttons do (public for tests and the touch walk).
  void NextKind();
  /// The next shape (after the last: single blocks again).
  void NextShape();
  void Turn();
  void ToggleDelete();
  void Undo();
  void Redo();
  void Zoom(float factor);
  /// Saves the tower to the data folder; returns what went wrong, or empty.
  std::string Save();
  /// Shows the tower's share code when it stands (checked as tower-tool
  /// does) and has been beaten since it last changed; else says why not.
  std::string Share();
  /// Plays the tower now in the level, with the player's cannon and stock:
  /// nothing the account holds changes, and the win (or BACK) comes back
  /// here with the tower as it was. Returns why it cannot, or empty.
  std::string Try();
  /// Back from a tried tower to the workshop, unbeaten (the trial's BACK).
  static void LeaveTrial();
  /// No try is under way and none is to come back to (a game starting afresh).
  static void ForgetTrial();
  /// Has the built-in player play the tower on ten seeds under the level
  /// report's three stocks at the player's level, in games of their own
  /// beside this one; the figures and a verdict against the curve show as
  /// they come. Won on every play, the tower counts as beaten. Returns why
  /// it cannot start, or empty.
  std::string Prove();
  /// A proof is under way.
  bool Proving() const { return proof_ != nullptr; }
  /// The game the proof starts (this program unless a test says otherwise).
  static inline std::filesystem::path sProver;
  /// A designer's export: the shareable tower goes into the game's content
  /// (sExportContent) as a tower file with its measured destroy height and
  /// a row at the end of the level table, by the designers' tower tool
  /// (sExporter) run beside the game. Returns why it cannot start, or empty.
  std::string Export();
  bool Exporting() const { return export_ != nullptr; }
  /// The tower tool and the content folder an export writes to; the Export
  /// button shows only when both are set (the desktop game under --debug,
  /// with tower-tool beside it).
  static inline std::filesystem::path sExporter, sExportContent;
  /// A tower's name as the content takes it: its letters and digits, at
  /// most 40, the first a capital ("Workshop" when none is left).
  static std::string ContentName(const std::string& name);
  /// The tower as it is now was beaten in a try: the shots it took, else -1.
  int BeatenIn() const;
  void Back();
  /// Opens a tower file (a .tower file or a code's file): its blocks the
  /// workshop places, and its name. Returns what went wrong, or empty.
  std::string Open(const std::filesystem::path& file);
  /// The player's towers (name, blocks), by name; a damaged one is set aside.
  /// With `blocks`, each tower's blocks too.
  std::vector<std::pair<std::string, int>> MyTowers(
      std::vector<std::vector<TowerBlock>>* blocks = nullptr);
  /// Starts a new tower under the next free name (undo brings the last back).
  void New();
  void ShowList(bool shown);
  /// Opens the index-th tower of the list shown.
  void OpenListed(int index);

  /// A tap at a screen point: places the chosen block there, or deletes the
  /// block under it. Returns what it did in words (also shown on screen).
  std::string TapAt(eng::Vec2 pixel);
  /// A finger held on a block: it is taken off the tower (undo puts it
  /// back) and becomes the chosen block, turned as it was, for the next tap
  /// to place. Returns why not, or empty.
  std::string PickUpAt(eng::Vec2 pixel);
  /// Places a block of the chosen kind centred at `where` (its bottom at
  /// where.y); refuses what the game would refuse. With `climbs`, a block
  /// that would go into others goes on top of them instead. Returns the
  /// reason or empty.
  std::string PlaceAt(eng::Vec3 where, bool climbs = false);
  /// Places the chosen shape standing at `where` (its middle), all or none.
  std::string PlaceShapeAt(eng::Vec3 where);
  /// The packed tower file of the blocks.
  std::string Packed() const;
  /// What the status line says (unwrapped).
  const std::string& Status() const { return status_; }
  /// The stability watch has seen the tower through (no change since).
  bool Settled() const;
  /// The blocks the watch found moving more than 1 cm or awake, by index.
  const std::vector<int>& Unstable() const { return unstable_; }

 protected:
  void start() override;
  void update() override;
  void onDestroy() override;

 private:
  void changed(std::vector<TowerBlock> before);
  void rebuild();
  void placeCamera();
  void show(const std::string& status);
  void handleTouches();
  void finishWatch();
  /// The block of the tower that `box` goes into, if any.
  const TowerBlock* overlapping(const BlockBox& box) const;
  /// Why the game would not play the tower (with `extra` added), or empty.
  std::string placementProblem(const BlockBox* extra) const;

  std::filesystem::path myTowers() const;

  /// What a try takes with it and brings back: the workshop as it was.
  struct Kept {
    std::vector<TowerBlock> blocks;
    std::string name;
    std::vector<std::vector<TowerBlock>> undo, redo;
    float yaw, pitch, distance;
    int kind, shape;
    bool turned;
    std::string beaten;  ///< the packed tower beaten, if any
    int beatenShots;
    int tried;  ///< the try's shots when it was won, else -1
  };
  static inline std::optional<Kept> sKept;
  /// A try is over: the account as it was, the workshop as it was.
  static void endTrial(int shots);
  /// Ends a try under way (the account as it was); false when there is none.
  static bool closeTrial(int shots);
  void resume();

  std::vector<std::vector<TowerBlock>> undo_, redo_;
  std::string beaten_;  // the packed tower last beaten in a try
  int beatenShots_ = -1;
  std::string status_;
  std::string note_;  // said with what the watch finds next (a try's result, a pick-up)
  std::shared_ptr<TowerProof> proof_;  // a clone shares it; the scene makes none
  std::string proofPacked_;            // the tower the proof plays
  std::chrono::steady_clock::time_point proofStarted_;
  void followProof();
  std::shared_ptr<eng::ChildProcess> export_;  // a clone shares it; the scene makes none
  void followExport();
  /// The share code of a tower that stands, can be won and has been beaten
  /// since it changed; else nullopt and why not.
  std::optional<std::string> sharableCode(std::string& why);
  /// The tower drawn as the cannon sees it, in the list row's square.
  void drawThumbnail(eng::Object& thumb, const std::vector<TowerBlock>& blocks);
  std::vector<std::string> listNames_ = std::vector<std::string>(kListRows);
  std::shared_ptr<StandingWatch> watch_;  // a clone shares it; the scene makes none
  std::vector<int> unstable_;
  bool settled_ = false;
  // The touch being followed: where it began and whether it became a drag.
  int finger_ = -1;
  eng::Vec2 down_{0.0f};
  double downAt_ = 0.0;
  bool dragging_ = false;
  bool held_ = false;  // held still long enough to pick a block up
  /// What a screen point shows: false when nothing; `index` the shown
  /// block hit, or -1 (the platform).
  bool hitAt(eng::Vec2 pixel, eng::RaycastHit& hit, int& index);
  /// Why the tower cannot be played (none placed, or a refusal), shown as
  /// what `doing` cannot do; empty when it can.
  std::string playableProblem(const std::string& doing);
  /// The tower's block under a screen point, or -1.
  int blockAt(eng::Vec2 pixel);
  float pinch_ = 0.0f;
};

void BuildWorkshopScene(eng::Engine& engine, eng::Scene& scene);

}  // namespace crumble
