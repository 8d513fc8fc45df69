// The workshop's export, for designers: a tower that would be shared goes
// into the game's content through the same tower tool a designer runs by
// hand (tower-tool export), so the file, the measured destroy height and
// the level table's new row are written by one piece of code either way.
#include <algorithm>
#include <cctype>

#include "engine/core/log.h"
#include "engine/platform/child_process.h"
#include "game/save/string_manager.h"
#include "game/tools/workshop.h"

namespace crumble {

std::string Workshop::ContentName(const std::string& name) {
  std::string out;
  for (const unsigned char c : name)
    if (std::isalnum(c) && out.size() < 40) out += static_cast<char>(c);
  if (out.empty()) return "Workshop";
  out[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(out[0])));
  return out;
}

std::string Workshop::Export() {
  if (export_) return "an export is under way";
  if (sExporter.empty() || sExportContent.empty()) {
    show("Export is a designer's tool: crumble --workshop --debug, with tower-tool beside it");
    return "no tower tool";
  }
  std::string why;
  const auto code = sharableCode(why);
  if (!code) {
    show("Cannot export yet: " + why);
    return why;
  }
  const std::string name = ContentName(mName);
  export_ = eng::ChildProcess::start(
      sExporter, {"export", *code, name, "--content", sExportContent.string()}, why, true);
  if (!export_) {
    show("Cannot export: " + why);
    return why;
  }
  show("Exporting " + name + " to " + sExportContent.string() + "...");
  return {};
}

void Workshop::followExport() {
  if (!export_ || !export_->poll()) return;
  // The tool's last line says what it wrote, or why it refused.
  std::string last;
  for (const std::string& line : StringManager::getAllLine(export_->output()))
    if (!line.empty()) last = line;
  // Its paths said from the content folder, which the line above told.
  const std::string folder = sExportContent.string() + "/";
  for (size_t at = last.find(folder); at != std::string::npos; at = last.find(folder, at))
    last.erase(at, folder.size());
  const bool written = export_->exitCode() == 0;
  eng::Log::info("workshop: export: " + export_->output());
  show(written ? "Exported: " + last
               : "Not exported (tower-tool says): " + (last.empty() ? "no reason given" : last));
  export_.reset();
}

}  // namespace crumble
