// tower-tool: authoring of tower files.
//   tower-tool generate KIND --length L --width W --height H [--squares S]
//              [--radius R --angle A] [--template NAME] [--size X,Y,Z] [--scale F]
//              [--mix NAME --every N] --out FILE   (every Nth block of template NAME)
//     KIND: bricks, floors, sized-floors, glass, lattice, dominoes, and the shapes
//     pyramid, stairs, arches, bridge, stilts, ring, walled, wall, column. Runs that
//     generator on a block template in a headless scene, centres the result
//     on the tower spot (footprint around x = z = 0, resting on y = 0), scales
//     it by F (default 1), moves it to the tower spot (--at X,Y,Z, default the
//     origin) and writes the block list as a tower file.
//   tower-tool show FILE    prints the plain tower text
//   tower-tool unpack FILE.tower [--out FILE.csv]   writes the plain text beside it
//   tower-tool pack FILE.csv [--out FILE.tower]     packs a hand-edited text as the
//     game reads it (Base64 of gzip), refusing a text the game would not build whole
//   tower-tool kinds        every shape with what its sizes mean, every block template
//   tower-tool code FILE.tower [--destroy-height H]   prints the tower's share code, once
//     the tower passes the check at that height
//     (H by default its line in the towers.txt beside it)
//   tower-tool decode CODE|FILE --out FILE.tower   writes the tower of a share code
//     (or of a file holding one) and prints its destroy height, refusing a bad
//     code with the message the game gives
//   tower-tool export CODE|FILE NAME --content DIR [--family F]   adds a tower (a
//     code, a file holding one, or a .tower file) to the game's content:
//     DIR/towers/NAME.tower, its towers.txt line (the destroy height measured by
//     knocking it flat, the middle of the lowest range of heights that hold both
//     ways; the family F, else a family of its own; frozen and glass when its
//     blocks are), and a row at the end of DIR/levels/levels.txt; nothing is
//     written unless it passes the check
//   tower-tool check FILE [--seconds S] [--turn DEGREES] [--wake-at S]
//                   [--destroy-height H]
//     builds the tower on the ground, lets it stand S seconds (default 30) at
//     the game's solver settings, and reports block count, bounds and whether
//     it stood: no block moved more than 1 cm and none is awake at the end,
//     and no block starts or stands within 2 cm of the destroy height (H, by
//     default the tower's line in the towers.txt beside FILE), where the
//     judge could count it either way, and it stands on the tower spot, on the
//     platform and whole in the level camera's view of a narrow phone. Exits 1
//     when it did not (a line naming each block or problem), 2 for a file
//     the game would not build. --turn builds it under a root turned by that
//     yaw, as a tower template that turns the tower does; --wake-at wakes
//     every block at that second (a check of standing alone). Otherwise,
//     with a destroy height, it then knocks the tower flat and requires the
//     judge to call the rubble won, printing the destroy heights that would
//     hold both ways.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <unistd.h>

#include "engine/core/log.h"
#include "engine/core/parse.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics_world.h"
#include "engine/platform/files.h"
#include "engine/render/renderers.h"
#include "engine/scene/engine.h"
#include "game/level/block_library.h"
#include "game/level/block_overlaps.h"
#include "game/level/cube_triggers.h"
#include "game/level/game_controller.h"
#include "game/level/tower.h"
#include "game/level/tower_builder.h"
#include "game/level/tower_check.h"
#include "game/level/tower_code.h"
#include "game/level/tower_placement.h"
#include "game/level/tower_resources.h"
#include "game/level/tower_setting.h"
#include "game/level/tower_shapes.h"
#include "game/save/config_manager.h"
#include "game/save/string_manager.h"

namespace {

int usage() {
  std::fputs(
      "usage: tower-tool generate KIND --length L --width W --height H [--squares S]\n"
      "                  [--radius R --angle A] [--template NAME] [--size X,Y,Z] [--scale F]\n"
      "                  [--mix NAME --every N]\n"
      "                  [--at X,Y,Z] --out FILE\n"
      "       tower-tool show FILE\n"
      "       tower-tool unpack FILE.tower [--out FILE.csv]\n"
      "       tower-tool pack FILE.csv [--out FILE.tower]\n"
      "       tower-tool kinds\n"
      "       tower-tool code FILE.tower [--destroy-height H]\n"
      "       tower-tool decode CODE|FILE --out FILE.tower\n"
      "       tower-tool export CODE|FILE NAME --content DIR [--family F]\n"
      "       tower-tool check FILE [--seconds S] [--turn DEGREES] [--wake-at S]\n"
      "                  [--destroy-height H]\n"
      "KIND: bricks, floors, sized-floors, glass, lattice, dominoes, pyramid, stairs, arches,\n"
      "      bridge, stilts, ring, walled, wall, column (tower-tool kinds says what each size\n"
      "      means and lists the block templates)\n",
      stderr);
  return 2;
}

int fail(const std::string& message) {
  std::fprintf(stderr, "tower-tool: %s\n", message.c_str());
  return 2;
}

// Bounds of what the tool makes: those of the game's tower builder.
constexpr int kMaxBlocks = crumble::kMaxTowerBlocks;
constexpr double kMaxCoordinate = crumble::kMaxTowerCoordinate;  // world units, after scaling
constexpr std::size_t kMaxTowerFileBytes = 1u << 20;
// Where the check's lines go: standard output, or standard error while a
// command whose output is something else (a share code) runs one.
std::FILE* gReport = stdout;

struct Scratch {
  std::filesystem::path dir;
  explicit Scratch(const std::string& use = "engine")
      : dir(std::filesystem::temp_directory_path() /
            ("tower-tool-" + std::to_string(::getpid()) + "-" + use)) {
    std::filesystem::create_directories(dir);
  }
  ~Scratch() {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
};

eng::Object* findTemplate(const std::vector<eng::Object*>& templates, const std::string& name) {
  for (eng::Object* t : templates)
    if (t->name == name) return t;
  return nullptr;
}

/// Runs one of the scene's generators on the template in `engine` and
/// returns its blocks centred on x = z = 0 and resting on y = 0 in `placed`;
/// an empty text, or what went wrong.
std::string runGenerator(eng::Engine& engine, const std::string& kind, eng::Object& tmpl,
                         std::map<std::string, std::string>& opt, int length, int width, int height,
                         int squares, double radius, double angle, const std::string& templateName,
                         std::vector<crumble::TowerBlock>& placed) {
  eng::Object* cube = engine.instantiate(tmpl);
  cube->setActive(true);
  eng::Object* start = engine.createObject("InitPoint");
  eng::Object* author = engine.createObject("Author");
  engine.suspendAwakes();  // no start hook: the tool calls the generator itself
  auto* tower = author->addComponent<crumble::Tower>();
  engine.resumeAwakes();
  tower->cube = &cube->transform();
  tower->initPoint = &start->transform();
  tower->length = length;
  tower->width = width;
  tower->height = height;
  tower->squareLength = squares;
  tower->radius = static_cast<float>(radius);
  tower->angular = static_cast<float>(angle);
  eng::Vec3 templateScale = cube->transform().localScale();
  if (opt.count("size")) {
    const std::vector<std::string> parts = crumble::SplitFields(opt["size"], ',');
    std::optional<float> xyz[3];
    for (size_t i = 0; i < 3 && parts.size() == 3; ++i) xyz[i] = eng::parseFloat(parts[i]);
    for (const auto& v : xyz)
      if (!v || *v <= 0 || *v > 100)
        return ("--size wants three numbers X,Y,Z from 0 to 100, not \"" + opt["size"] + "\"");
    templateScale = {*xyz[0], *xyz[1], *xyz[2]};
  }
  tower->cubeX = templateScale.x;
  tower->cubeY = templateScale.y;
  tower->cubeZ = templateScale.z;

  if (kind == "bricks")
    tower->GenerateTower();
  else if (kind == "floors")
    tower->GenerateTower2();
  else if (kind == "sized-floors")
    tower->GenerateTower1();
  else if (kind == "glass")
    tower->GlassTower();
  else if (kind == "lattice") {
    if (squares < 2) return ("lattice wants --squares of at least 2");
    tower->GenerateSquareTower();
  } else if (kind == "dominoes") {
    if (angle <= 0) return ("dominoes want a positive --angle");
    tower->GenerateDomino();
  } else {
    return ("unknown kind \"" + kind + "\"");
  }
  if (author->childCount() != 1) return ("the generator made no root");
  eng::Object* root = author->child(0);
  if (root->childCount() == 0) return ("the generator placed no blocks");

  eng::Vec3 lo(1e30f), hi(-1e30f);
  for (int i = 0; i < root->childCount(); ++i) crumble::GrowBounds(*root->child(i), lo, hi);
  const eng::Vec3 shift(-(lo.x + hi.x) / 2, -lo.y, -(lo.z + hi.z) / 2);
  for (int i = 0; i < root->childCount(); ++i) {
    eng::Transform& t = root->child(i)->transform();
    const eng::Vec3 p = t.position() + shift;
    const eng::Vec3 e = t.localEulerAngles();
    const eng::Vec3 sc = t.localScale();
    placed.push_back({templateName, {p.x, p.y, p.z, e.x, e.y, e.z, sc.x, sc.y, sc.z}});
  }
  return "";
}

int generate(const std::vector<std::string>& args) {
  const std::string kind = args[1];
  std::map<std::string, std::string> opt;
  for (size_t i = 2; i < args.size(); ++i) {
    if (args[i].rfind("--", 0) != 0 || i + 1 >= args.size())
      return fail("expected an option with a value at \"" + args[i] + "\"");
    opt[args[i].substr(2)] = args[i + 1];
    ++i;
  }
  static const std::vector<std::string> known = {
      "length", "width", "height", "squares", "radius", "angle", "template",
      "scale",  "size",  "out",    "at",      "mix",    "every", "accent"};
  for (const auto& [k, v] : opt)
    if (std::find(known.begin(), known.end(), k) == known.end())
      return fail("unknown option --" + k);
  if (!opt.count("out")) return fail("--out FILE is required");
  auto integer = [&](const char* key, int fallback, int most, int& out) {
    if (!opt.count(key)) {
      out = fallback;
      return true;
    }
    const auto v = eng::parseInteger(opt[key], 0, most);
    if (!v) {
      fail(std::string("--") + key + " wants a whole number from 0 to " + std::to_string(most) +
           ", not \"" + opt[key] + "\"");
      return false;
    }
    out = static_cast<int>(*v);
    return true;
  };
  auto real = [&](const char* key, double fallback, double lo, double hi, double& out) {
    if (!opt.count(key)) {
      out = fallback;
      return true;
    }
    const auto v = eng::parseFloat(opt[key]);
    if (!v || *v < lo || *v > hi) {
      fail(std::string("--") + key + " wants a number from " + eng::formatNumber(lo) + " to " +
           eng::formatNumber(hi) + ", not \"" + opt[key] + "\"");
      return false;
    }
    out = *v;
    return true;
  };
  int length, width, height, squares;
  double radius, angle, scale;
  if (!integer("length", 0, 50, length) || !integer("width", 0, 50, width) ||
      !integer("height", 0, 100, height) || !integer("squares", 0, 40, squares) ||
      !real("radius", 0, 0, 100, radius) || !real("angle", 0, 0, 360, angle) ||
      !real("scale", 1, crumble::kMinBlockScale, 100, scale))
    return 2;
  if (kind == "dominoes" && angle < 0.1) return fail("dominoes want an --angle from 0.1 to 360");
  // The blocks each generator would place, refused before any is made.
  const long long L = length, W = width, H = height, S = squares;
  const std::map<std::string, long long> estimate = {
      {"bricks", 2 * H * (L + W + 1)},
      {"floors", H * (L + 1) * (W + 1)},
      {"sized-floors", 2 * H * (L + 1) * W},
      {"glass", 4 * H * L * W},
      {"lattice", H * S * S},
      {"dominoes", angle >= 0.1 ? static_cast<long long>(360 / angle) : 0}};
  if (const auto it = estimate.find(kind); it != estimate.end() && it->second > kMaxBlocks)
    return fail(kind + " of that size makes about " + std::to_string(it->second) +
                " blocks; at most " + std::to_string(kMaxBlocks));

  Scratch scratch;
  eng::Engine engine(eng::EngineConfig{scratch.dir, {}});
  eng::Object* holder = engine.createObject("Templates");
  const auto templates = crumble::CreateBlockTemplates(engine, *holder);
  const std::string templateName =
      opt.count("template") ? opt["template"] : (kind == "glass" ? "Glass" : "Brick_Red");
  eng::Object* tmpl = findTemplate(templates, templateName);
  if (!tmpl) return fail("no block template named \"" + templateName + "\"");
  if (opt.count("accent") && !findTemplate(templates, opt["accent"]))
    return fail("no block template named \"" + opt["accent"] + "\"");

  // Placed blocks around x = z = 0 on y = 0, before scaling and the spot.
  std::vector<crumble::TowerBlock> placed;
  const auto& shapes = crumble::TowerShapeKinds();
  if (std::find(shapes.begin(), shapes.end(), kind) != shapes.end()) {
    crumble::ShapeSpec spec{kind,
                            length,
                            width,
                            height,
                            static_cast<float>(radius),
                            templateName,
                            opt.count("accent") ? opt["accent"] : ""};
    std::string why;
    placed = crumble::MakeTowerShape(spec, why);
    if (placed.empty()) return fail(why.empty() ? kind + " placed no blocks" : why);
    for (const auto& block : placed)
      if (!findTemplate(templates, block.templateName))
        return fail(kind + " wants a block template named \"" + block.templateName + "\"");
  } else if (opt.count("accent")) {
    return fail("--accent goes with " + [&] {
      std::string list;
      for (const auto& k : shapes) list += (list.empty() ? "" : ", ") + k;
      return list;
    }());
  } else {
    const std::string err = runGenerator(engine, kind, *tmpl, opt, length, width, height, squares,
                                         radius, angle, templateName, placed);
    if (!err.empty()) return fail(err);
  }

  // Tower files hold world positions: the footprint goes around the tower spot.
  eng::Vec3 spot(0.0f);
  if (opt.count("at")) {
    const std::vector<std::string> parts = crumble::SplitFields(opt["at"], ',');
    std::optional<float> xyz[3];
    for (size_t i = 0; i < 3 && parts.size() == 3; ++i) xyz[i] = eng::parseFloat(parts[i]);
    for (const auto& v : xyz)
      if (!v || std::fabs(*v) > kMaxCoordinate / 2)
        return fail("--at wants the tower spot as X,Y,Z, not \"" + opt["at"] + "\"");
    spot = {*xyz[0], *xyz[1], *xyz[2]};
  }
  // --mix NAME --every N: every Nth block (the Nth, the 2Nth...) is of template NAME.
  std::string mix;
  int every = 0;
  if (opt.count("mix") != opt.count("every")) return fail("--mix and --every go together");
  if (opt.count("mix")) {
    mix = opt["mix"];
    if (!findTemplate(templates, mix)) return fail("no block template named \"" + mix + "\"");
    if (!integer("every", 0, 1000, every)) return 2;
    if (every < 2) return fail("--every wants a whole number from 2 to 1000");
  }
  std::vector<crumble::TowerBlock> blocks;
  for (size_t i = 0; i < placed.size(); ++i) {
    const float* v = placed[i].values;
    const eng::Vec3 p = eng::Vec3(v[0], v[1], v[2]) * static_cast<float>(scale) + spot;
    const eng::Vec3 s = eng::Vec3(v[6], v[7], v[8]) * static_cast<float>(scale);
    const bool mixed = every > 0 && (i + 1) % static_cast<size_t>(every) == 0;
    blocks.push_back(
        {mixed ? mix : placed[i].templateName, {p.x, p.y, p.z, v[3], v[4], v[5], s.x, s.y, s.z}});
    for (float v : blocks.back().values)
      if (!std::isfinite(v) || std::fabs(v) > kMaxCoordinate)
        return fail("block " + std::to_string(i + 1) + " lands outside +-" +
                    eng::formatNumber(kMaxCoordinate) +
                    " (is --scale too large?); nothing written");
    for (int k = 6; k < 9; ++k)
      if (blocks.back().values[k] < crumble::kMinBlockScale)
        return fail("block " + std::to_string(i + 1) + " would be scaled below " +
                    eng::formatNumber(crumble::kMinBlockScale) + "; nothing written");
  }
  // A generator may place two blocks in one space (the glass boxes share
  // their walls): the later one goes, as the game's builder would refuse it.
  {
    crumble::OverlapGrid grid;
    std::vector<crumble::TowerBlock> kept;
    int dropped = 0;
    for (size_t i = 0; i < blocks.size(); ++i) {
      const eng::Object* t = findTemplate(templates, blocks[i].templateName);
      const auto* box = t ? t->getComponent<eng::BoxCollider>() : nullptr;
      if (!box) {
        kept.push_back(blocks[i]);
        continue;
      }
      const float* v = blocks[i].values;
      const eng::Vec3 scale(v[6], v[7], v[8]);
      const eng::Quat turn = eng::quatFromEuler({v[3], v[4], v[5]});
      const crumble::BlockBox b{eng::Vec3(v[0], v[1], v[2]) + turn * (box->center * scale), turn,
                                box->size * scale * 0.5f};
      if (grid.FirstOverlap(b, -1) >= 0) {
        ++dropped;
        continue;
      }
      grid.Add(b, static_cast<int>(i));
      kept.push_back(blocks[i]);
    }
    if (dropped > 0)
      std::printf("%s: %d blocks the generator put where others stand are left out\n",
                  opt["out"].c_str(), dropped);
    blocks = std::move(kept);
  }
  const std::string err = eng::writeFileAtomically(
      opt["out"], crumble::ConfigManager::CompressString(crumble::WriteTowerText(blocks)));
  if (!err.empty()) return fail(err);
  std::printf("%s: %zu blocks of %s\n", opt["out"].c_str(), blocks.size(), templateName.c_str());
  return 0;
}

/// A tower file as read: its packed text and what it unpacks to.
struct TowerFile {
  std::string packed, plain;
};

/// Reads and unpacks the tower `file`, or says (in `why`) why it cannot: a
/// file past kMaxTowerFileBytes, not Base64 of gzip, or unpacking to more
/// than the game reads.
std::optional<TowerFile> readTower(const std::string& file, std::string& why) {
  auto text = eng::readFile(file, kMaxTowerFileBytes, why);
  if (!text) return std::nullopt;
  TowerFile tower{std::move(*text), {}};
  try {
    tower.plain = crumble::ConfigManager::DecompressString(tower.packed);
  } catch (const std::exception& e) {
    why = file + ": " + e.what();
    return std::nullopt;
  }
  if (tower.plain.size() > crumble::kMaxTowerText) {
    why = file + ": unpacks to more than " + std::to_string(crumble::kMaxTowerText) + " bytes";
    return std::nullopt;
  }
  return tower;
}

int show(const std::string& file) {
  std::string why;
  const auto tower = readTower(file, why);
  if (!tower) return fail(why);
  std::fputs(tower->plain.c_str(), stdout);
  return 0;
}

/// The packed tower beside `file` with another extension, unless --out names one.
std::string outputFor(const std::string& file, const std::vector<std::string>& args,
                      const char* extension) {
  for (size_t i = 2; i + 1 < args.size(); ++i)
    if (args[i] == "--out") return args[i + 1];
  return std::filesystem::path(file).replace_extension(extension).string();
}

/// tower-tool pack: a hand-written tower text (the CSV that `show` prints)
/// packed as the game reads it, once the game has built it whole: a line it
/// would leave out (a bad number, no such template, a block in another's
/// space) is refused with its line number.
int pack(const std::string& file, const std::string& out) {
  std::string why;
  const auto text = eng::readFile(file, crumble::kMaxTowerText, why);
  if (!text) return fail(why);
  const std::string packed = crumble::ConfigManager::CompressString(*text);
  eng::LogCapture log;
  const std::vector<crumble::TowerBlock> blocks = crumble::ParseTowerText(*text, file);
  size_t built = 0;
  if (!blocks.empty()) {
    // Built as a level builds it: a block of no template, or in another's
    // space, is named with its line.
    Scratch scratch;
    eng::Engine engine(eng::EngineConfig{scratch.dir, {}});
    const eng::Object* root = crumble::StandTowerOnTestGround(
        engine, {std::filesystem::path(file).filename().string(), packed});
    built = static_cast<size_t>(root->childCount());
  }
  if (log.count(eng::LogLevel::Warning) + log.count(eng::LogLevel::Error) > 0 ||
      built != blocks.size())
    return fail(file +
                ": not packed: the game would not build it as written (see the lines above)");
  if (blocks.empty()) return fail(file + ": not packed: it has no blocks");
  const std::string err = eng::writeFileAtomically(out, packed);
  if (!err.empty()) return fail(err);
  std::printf("%s: %zu blocks packed from %s\n", out.c_str(), blocks.size(), file.c_str());
  return 0;
}

/// tower-tool unpack: a tower file's text, written beside it (or to --out).
int unpack(const std::string& file, const std::string& out) {
  std::string why;
  const auto tower = readTower(file, why);
  if (!tower) return fail(why);
  const std::string err = eng::writeFileAtomically(out, tower->plain);
  if (!err.empty()) return fail(err);
  std::printf("%s: the text of %s\n", out.c_str(), file.c_str());
  return 0;
}

/// tower-tool kinds: every shape with what its sizes mean, and every block
/// template (for --template, --accent and --mix).
int kinds() {
  std::puts(
      "The scene's generators (KIND --length L --width W --height H):\n"
      "  bricks        a hollow box of blocks: L along x, W along z (toward the cannon),\n"
      "                H courses\n"
      "  floors        H courses of planks laid crosswise: L planks one way, W the other\n"
      "  sized-floors  floors of planks sized by --size X,Y,Z\n"
      "  glass         L x W cells of four panes each, H storeys (--scale 0.05 for Glass)\n"
      "  lattice       --squares S: an S x S lattice of chunks, H courses\n"
      "  dominoes      --radius R --angle A: dominoes standing on a circle of R m, one every A\n"
      "                degrees\n"
      "Shapes built block by block (--accent NAME: lintels, decks and the front wall):\n"
      "  pyramid       courses of one brick fewer each: L bricks at the bottom, W rows deep;\n"
      "                H > 0 cuts the top off after H courses\n"
      "  stairs        H steps rising left to right, their profile to the cannon: each a row\n"
      "                of L bricks end-on to the cannon, one course higher than the last\n"
      "  arches        L arches side by side, H storeys: pillars of W turned bricks under a\n"
      "                lintel of the accent\n"
      "  bridge        two crossed columns H courses high, a deck of the accent over an L m gap,\n"
      "                and a column of W courses on the deck's middle\n"
      "  stilts        four thin pillars H m high at the corners of an L m square, a deck of\n"
      "                the accent, and a column of W courses on it\n"
      "  ring          --radius R: a round wall of bricks end to end, H courses\n"
      "  walled        a low wall of the accent in front and a wall H courses high, two rows\n"
      "                deep, L bricks long behind it\n"
      "  wall          a wall L bricks long, W deep, H courses\n"
      "  column        one square column of crossed pairs, H courses\n"
      "Every kind: --template NAME (the block), --scale F, --at X,Y,Z (the tower spot is\n"
      "0,0,14), --mix NAME --every N (every Nth block of NAME instead), --out FILE.\n"
      "Block templates:");
  for (const std::string& name : crumble::BlockTemplateNames()) std::printf("  %s\n", name.c_str());
  return 0;
}

/// The destroy height of the tower `file` in the towers.txt beside it, if it has one.
std::optional<float> listedDestroyHeight(const std::string& file) {
  const std::filesystem::path path(file);
  const auto text = eng::readFile(path.parent_path() / "towers.txt");
  if (!text) return std::nullopt;
  const auto heights =
      crumble::ReadDestroyHeights(*text, (path.parent_path() / "towers.txt").string());
  const auto it = heights.find(path.stem().string());
  if (it == heights.end()) return std::nullopt;
  return it->second;
}

int check(const std::string& file, double seconds, float turn, double wakeAt,
          std::optional<float> destroyHeight, float* measured = nullptr);

int code(const std::string& file, std::optional<float> destroyHeight) {
  std::string why;
  const auto tower = readTower(file, why);
  if (!tower) return fail(why);
  if (!destroyHeight)
    return fail(file +
                ": no destroy height (none in the towers.txt beside it): give "
                "--destroy-height H");
  // Only a tower that stands and whose rubble the judge counts is shared.
  gReport = stderr;
  const int checked = check(file, 30, 0, 0, destroyHeight);
  gReport = stdout;
  if (checked != 0)
    return fail(file + ": cannot be shared: it does not pass the check at its destroy height " +
                eng::formatNumber(*destroyHeight) + " (the lines above say why)");
  const auto shared = crumble::EncodeTowerCode(tower->plain, *destroyHeight, why);
  if (!shared) return fail(file + ": cannot be shared: " + why);
  std::printf("%s\n", shared->c_str());
  return 0;
}

int decode(const std::string& codeOrFile, const std::string& out) {
  std::string why;
  const auto tower = crumble::OpenTowerCodeOrFile(codeOrFile, why);
  if (!tower) return fail(why);
  if (const std::string failed = eng::writeFileAtomically(out, tower->packed); !failed.empty())
    return fail(failed);
  std::printf("%s: %d blocks, destroy height %s (the towers.txt line: %s,%s)\n", out.c_str(),
              tower->blocks, eng::formatNumber(tower->destroyHeight).c_str(),
              std::filesystem::path(out).stem().string().c_str(),
              eng::formatNumber(tower->destroyHeight).c_str());
  return 0;
}

/// The tower check (see the usage); with `measured`, the tower is knocked
/// flat even without a destroy height, and the height measured goes there.
int check(const std::string& file, double seconds, float turn, double wakeAt,
          std::optional<float> destroyHeight, float* measured) {
  std::string why;
  const auto tower = readTower(file, why);
  if (!tower) return fail(why);
  {
    // A file the game would not build whole is refused before anything is built.
    eng::LogCapture refused;
    crumble::ParseTowerText(tower->plain, file);
    if (refused.count(eng::LogLevel::Error) > 0)
      return fail(file + ": not a tower the game builds (see the lines above)");
  }
  Scratch scratch;
  eng::Engine engine(eng::EngineConfig{scratch.dir, {}});
  crumble::TowerCheckOptions options;
  options.seconds = seconds;
  options.turn = turn;
  options.wakeAt = wakeAt;
  options.destroyHeight = destroyHeight;
  options.measure = measured != nullptr;
  // Woken, the check is of standing: the knock is judged on the tower as it
  // stands unwoken (a woken tower settles a hair differently, and the knock's
  // share with it).
  options.knock = wakeAt <= 0 || measured;
  const crumble::TowerCheck c = crumble::CheckTower(
      engine, std::filesystem::path(file).filename().string(), tower->packed, options);
  if (c.blocks == 0)
    return fail(file + ": no blocks built" + (c.mistakes ? " (see the errors above)" : ""));
  std::fprintf(
      gReport,
      "%s: %d blocks, bounds (%.2f, %.2f, %.2f) to (%.2f, %.2f, %.2f), largest move %.4f after "
      "%.0f s, %d awake: %s\n",
      file.c_str(), c.blocks, c.lo.x, c.lo.y, c.lo.z, c.hi.x, c.hi.y, c.hi.z, c.worstMove, seconds,
      c.awake,
      c.mistakes > 0 ? "NOT BUILT AS WRITTEN (the lines above name each mistake)"
      : c.stands     ? "stands"
                     : "DOES NOT STAND");
  for (const std::string& problem : c.placement)
    std::fprintf(gReport, "%s: %s: NOT PLAYABLE AS BUILT\n", file.c_str(), problem.c_str());
  if (destroyHeight) {
    const std::string h = eng::formatNumber(*destroyHeight);
    const double m = crumble::kDestroyHeightMargin * 100;
    for (const std::string& line : c.close)
      std::fprintf(gReport, "%s: %s, within %.0f cm of the destroy height %s\n", file.c_str(),
                   line.c_str(), m, h.c_str());
    if (c.closeCount > 0)
      std::fprintf(gReport,
                   "%s: %d blocks within %.0f cm of the destroy height %s: DESTROY HEIGHT TOO "
                   "CLOSE\n",
                   file.c_str(), c.closeCount, m, h.c_str());
  }
  if (c.flattened) {
    const std::string holding =
        c.holdFirst < 0 ? "none"
                        : eng::formatNumber(c.holdFirst) + " to " + eng::formatNumber(c.holdLast);
    if (measured) *measured = c.measured;
    if (!destroyHeight)
      std::fprintf(gReport,
                   "%s: knocked flat (the highest piece at y %.2f), destroy heights that hold: "
                   "%s\n",
                   file.c_str(), c.flatTop, holding.c_str());
    else
      std::fprintf(gReport,
                   "%s: knocked flat (the highest piece at y %.2f), %.0f %% of the counted "
                   "pieces lie below the destroy height %s (%.0f %% wins here), destroy heights "
                   "that hold: %s: %s\n",
                   file.c_str(), c.flatTop, c.flatShare * 100,
                   eng::formatNumber(*destroyHeight).c_str(), crumble::FlatWinShare() * 100,
                   holding.c_str(), c.flatWon ? "won when flat" : "NOT WON WHEN FLAT");
  }
  return c.passes() ? 0 : 1;
}

/// The colour RRGGBB `hex` with its hue turned by `degrees` (a rotation about
/// the grey axis, which keeps its lightness near enough for a pastel pair).
std::string turnHue(const std::string& hex, int degrees) {
  const auto colour = crumble::GameController::HexToColor(hex);
  const eng::Vec3 c = colour ? eng::Vec3(colour->r, colour->g, colour->b) : eng::Vec3(0.85f);
  const float a = glm::radians(static_cast<float>(degrees)), k = 1.0f / 3.0f;
  const float cosA = std::cos(a), sinA = std::sin(a), q = std::sqrt(k);
  const float d = k * (1 - cosA);
  const glm::mat3 turn(cosA + d, d + q * sinA, d - q * sinA,  // columns
                       d - q * sinA, cosA + d, d + q * sinA,  //
                       d + q * sinA, d - q * sinA, cosA + d);
  const eng::Vec3 t = glm::clamp(turn * c, eng::Vec3(0.0f), eng::Vec3(1.0f));
  char out[8];
  std::snprintf(out, sizeof out, "%02X%02X%02X", static_cast<int>(std::lround(t.x * 255)),
                static_cast<int>(std::lround(t.y * 255)), static_cast<int>(std::lround(t.z * 255)));
  return out;
}

/// Adds the tower of `source` (a share code, a file holding one, or a .tower
/// file) to the game's content in `content` as NAME: its file, its destroy
/// height measured by knocking it flat, and a row at the end of the level
/// table. Nothing is written unless the tower passes the check at that height.
int exportTower(const std::string& source, const std::string& name,
                const std::filesystem::path& content, const std::string& family) {
  const bool plainName =
      !name.empty() && name.size() <= 40 &&
      std::all_of(name.begin(), name.end(), [](unsigned char c) { return std::isalnum(c) != 0; });
  if (!plainName) return fail("a tower's name is 1 to 40 letters and digits, not \"" + name + "\"");
  const bool plainFamily = std::all_of(family.begin(), family.end(), [](unsigned char c) {
    return std::islower(c) != 0 || c == '-';
  });
  if (!plainFamily || family.size() > 40)
    return fail("a family is lower-case letters and dashes (bricks, ring, ...), not \"" + family +
                "\"");
  const auto towers = content / "towers", table = content / "levels" / "levels.txt";
  std::string why;
  const auto heightsText = eng::readFile(towers / "towers.txt", kMaxTowerFileBytes, why);
  if (!heightsText) return fail(why);
  const auto tableText = eng::readFile(table, kMaxTowerFileBytes, why);
  if (!tableText) return fail(why);
  const auto target = towers / (name + ".tower");
  std::error_code ec;
  if (std::filesystem::exists(target, ec) ||
      crumble::ReadDestroyHeights(*heightsText, "towers.txt").count(name))
    return fail(target.string() + " is there already: choose another name");
  // The packed tower, from a .tower file or a code.
  std::string packed;
  if (std::filesystem::path(source).extension() == ".tower") {
    const auto tower = readTower(source, why);
    if (!tower) return fail(why);
    packed = tower->packed;
  } else {
    const auto tower = crumble::OpenTowerCodeOrFile(source, why);
    if (!tower) return fail(why);
    packed = tower->packed;
  }
  // Its towers.txt line: the family (a family of its own when none is
  // given) and what its blocks bring that the level table keeps apart.
  std::string kindOf;  // what follows the destroy height
  {
    std::string tags;
    bool frozen = false, glass = false;
    try {
      for (const auto& b :
           crumble::ParseTowerText(crumble::ConfigManager::DecompressString(packed), source)) {
        frozen |= b.templateName.rfind("Ice", 0) == 0;
        glass |= b.templateName == "Glass";
      }
    } catch (const std::exception&) {
      // The check below refuses a tower that does not unpack.
    }
    if (frozen) tags += ",frozen";
    if (glass) tags += ",glass";
    kindOf = "," + (family.empty() ? name : family) + tags;
  }
  // Measured in a scratch folder first: the content is touched only once it holds.
  Scratch scratch("export");
  const auto trial = scratch.dir / (name + ".tower");
  if (const std::string failed = eng::writeFileAtomically(trial, packed); !failed.empty())
    return fail(failed);
  float measured = std::nanf("");
  check(trial.string(), 30, 0, 0, std::nullopt, &measured);
  if (std::isnan(measured))
    return fail(name + ": no destroy height holds both ways (the lines above say why)");
  if (check(trial.string(), 30, 0, 0, measured) != 0)
    return fail(name + ": does not pass the check at its destroy height " +
                eng::formatNumber(measured) + " (the lines above say why)");
  // The row: the next level number, and a colour pair no row has: the pair
  // of the row 34 back (the table's families come round every 34 rows), its
  // hue turned a degree at a time until the pair is new.
  std::vector<std::vector<std::string>> rows;
  std::set<std::string> pairs;
  for (const std::string& line : crumble::StringManager::getAllLine(*tableText)) {
    if (line.empty() || line[0] < '0' || line[0] > '9') continue;
    rows.push_back(crumble::StringManager::getSplitString(line, ","));
    if (rows.back().size() >= 4) pairs.insert(rows.back()[2] + "," + rows.back()[3]);
  }
  if (rows.empty() || rows.back().size() < 4) return fail(table.string() + " has no level row");
  const auto& hues = rows.size() >= 34 ? rows[rows.size() - 34] : rows.front();
  std::string pair;
  for (int degrees = 1; degrees < 360 && (pair.empty() || pairs.count(pair)); ++degrees)
    pair = turnHue(hues.size() > 2 ? hues[2] : "DAEEF6", degrees) + "," +
           turnHue(hues.size() > 3 ? hues[3] : "84AFCD", degrees);
  const std::string row = std::to_string(rows.size() + 1) + "," + name + "," + pair + ",";
  const auto withNewline = [](std::string text) {
    if (!text.empty() && text.back() != '\n') text += '\n';
    return text;
  };
  for (const auto& [path, text] :
       {std::pair{target, packed},
        std::pair{towers / "towers.txt", withNewline(*heightsText) + name + "," +
                                             eng::formatNumber(measured) + kindOf + "\n"},
        std::pair{table, withNewline(*tableText) + row + "\n"}})
    if (const std::string failed = eng::writeFileAtomically(path, text); !failed.empty())
      return fail(failed);
  std::printf("%s: written, destroy height %s measured; level %zu added to %s: %s\n",
              target.string().c_str(), eng::formatNumber(measured).c_str(), rows.size() + 1,
              table.string().c_str(), row.c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) return usage();
  eng::Log::setEchoLevel(eng::LogLevel::Warning);
  if (args[0] == "generate" && args.size() >= 2) return generate(args);
  if (args[0] == "show" && args.size() == 2) return show(args[1]);
  if (args[0] == "kinds" && args.size() == 1) return kinds();
  if ((args[0] == "pack" || args[0] == "unpack") && (args.size() == 2 || args.size() == 4)) {
    if (args.size() == 4 && args[2] != "--out") return usage();
    return args[0] == "pack" ? pack(args[1], outputFor(args[1], args, ".tower"))
                             : unpack(args[1], outputFor(args[1], args, ".csv"));
  }
  if (args[0] == "code" &&
      (args.size() == 2 || (args.size() == 4 && args[2] == "--destroy-height"))) {
    std::optional<float> height = listedDestroyHeight(args[1]);
    if (args.size() == 4) {
      height = eng::parseFloat(args[3]);
      if (!height) return fail("--destroy-height wants a number from 0 to 50");
    }
    return code(args[1], height);
  }
  if (args[0] == "decode" && args.size() == 4 && args[2] == "--out")
    return decode(args[1], args[3]);
  if (args[0] == "export" && args.size() == 5 && args[3] == "--content")
    return exportTower(args[1], args[2], args[4], "");
  if (args[0] == "export" && args.size() == 7 && args[3] == "--content" && args[5] == "--family")
    return exportTower(args[1], args[2], args[4], args[6]);
  if (args[0] == "check" && args.size() >= 2 && args.size() % 2 == 0) {
    double seconds = 30, wakeAt = 0;
    float turn = 0;
    std::optional<float> destroyHeight = listedDestroyHeight(args[1]);
    for (size_t i = 2; i + 1 < args.size(); i += 2) {
      const auto v = eng::parseFloat(args[i + 1]);
      if (args[i] == "--seconds") {
        if (!v || *v <= 0 || *v > 600) return fail("--seconds wants a number from 0 to 600");
        seconds = *v;
      } else if (args[i] == "--wake-at") {
        if (!v || *v <= 0 || *v > 600) return fail("--wake-at wants a number from 0 to 600");
        wakeAt = *v;
      } else if (args[i] == "--destroy-height") {
        if (!v || *v < -10 || *v > 50)
          return fail("--destroy-height wants a number from -10 to 50");
        destroyHeight = *v;
      } else if (args[i] == "--turn") {
        if (!v || *v < -360 || *v > 360) return fail("--turn wants degrees from -360 to 360");
        turn = *v;
      } else {
        return usage();
      }
    }
    return check(args[1], seconds, turn, wakeAt, destroyHeight);
  }
  return usage();
}
