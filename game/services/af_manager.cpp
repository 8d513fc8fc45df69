/*
 * Brings up analytics at launch, adds standard fields to each event and answers the back key.
 * start() fixes the on/off switch, the start-up count and the install date before InitAF() adds
 * the account id and drives the SDK; Tracking_RichEvent() later copies those cached values into
 * its events. With the switch off, both the SDK set-up and the events are skipped, while the
 * social SDK and the back key still work.
 */
#include "game/services/af_manager.h"

#include <cstdio>

#include <cmath>

#include "engine/scene/engine.h"
#include "game/battle/battle_controller.h"
#include "game/save/data_manager.h"
#include "game/save/string_manager.h"
#include "game/services/platform_services.h"

namespace crumble {

void AFManager::start() {
  const IDAsset none;
  const IDAsset& id = mIDAsset ? *mIDAsset : none;
  // A key of blanks counts as none. The switch is only ever turned off here, so a false set
  // beforehand stays.
  if (Trim(id.mAFKey).empty()) mIsAFOn = false;
  eng::Preferences& prefs = engine().prefs();
  mStartUpCount = std::to_string(prefs.hasKey("StartUp") ? prefs.getInt("StartUp") : 1);
  mInstallDate = prefs.hasKey("mInstallDate") ? prefs.getString("mInstallDate")
                                              : StringManager::getDateString();
  InitAF();
  PlatformServices::get().social->init();
}

void AFManager::InitAF() {
  if (!mIsAFOn) return;
  // Without a data manager or a stored account the id stays empty, and events still carry DeviceID
  // with an empty value.
  if (DataManager* data = DataManager::mInstance)
    if (const auto* item = data->getDataItemDeep("Account.ID")) mAccountID = item->mValue;
  const IDAsset none;
  const IDAsset& id = mIDAsset ? *mIDAsset : none;
  AttributionSdk& sdk = *PlatformServices::get().attribution;
  sdk.setDeveloperKey(id.mAFKey);
  sdk.requestConversionData();
  sdk.reportLaunch();
  sdk.setAppId(id.mAndroidID);
  sdk.start(id.mAFKey, object().name);
}

std::string AFManager::Number(float v) {
  char buf[32];
  // Seven digits hide the noise of widening a float: 0.1f gives "0.1", not 0.100000001. Large
  // values turn to exponents: 12345678 gives "1.234568e+07".
  std::snprintf(buf, sizeof buf, "%.7g", static_cast<double>(v));
  return buf;
}

void AFManager::Tracking_RichEvent(
    const std::string& tracke_evemt, const std::string& key1, const std::string& value1,
    const std::string& key2, const std::string& value2, const std::string& key3,
    const std::string& value3, const std::string& key4, const std::string& value4,
    const std::string& key5, const std::string& value5, const std::string& key6,
    const std::string& value6, const std::string& key7, const std::string& value7,
    const std::string& key8, const std::string& value8, const std::string& key9,
    const std::string& value9, const std::string& key10, const std::string& value10,
    const std::string& key11, const std::string& value11, const std::string& key12,
    const std::string& value12) {
  // A tower tried from the workshop is no play of the campaign's levels.
  if (!mIsAFOn || BattleController::Trying()) return;
  const IDAsset none;
  TextMap params;
  params.emplace_back("Verion", (mIDAsset ? *mIDAsset : none).mVersion);
  params.emplace_back("DeviceID", mAccountID);
  params.emplace_back("InstallDate", mInstallDate);
  const auto seconds = static_cast<long long>(std::trunc(engine().time().time));
  // Start-up count, then whole seconds: count "3" at 125.9 s gives "3,125".
  params.emplace_back("TotalGameTime", mStartUpCount + "," + std::to_string(seconds));
  const std::pair<const std::string*, const std::string*> pairs[] = {
      {&key1, &value1}, {&key2, &value2},   {&key3, &value3},   {&key4, &value4},
      {&key5, &value5}, {&key6, &value6},   {&key7, &value7},   {&key8, &value8},
      {&key9, &value9}, {&key10, &value10}, {&key11, &value11}, {&key12, &value12}};
  // An empty key drops its own pair, not those after it; an empty value under a real key is sent.
  for (const auto& [k, v] : pairs)
    if (!k->empty()) params.emplace_back(*k, *v);
  PlatformServices::get().attribution->logEvent(tracke_evemt, params);
}

void AFManager::update() {
  if (engine().input().keyDown(eng::key::Escape)) {
    // Saves still on their way reach the disk before the app leaves the
    // screen: the system may end a background app without warning.
    if (DataManager::mInstance) DataManager::mInstance->Flush();
    PlatformServices::get().bridge->moveTaskToBack();
  }
}

}  // namespace crumble
