/*
 * Turns the account's stored text into numbers and flags and back. Reads look in DataManager first
 * and fall back to a table built from AccountConfig::DefaultAccount; writes hand text to
 * DataManager, and SaveAccountArchive asks it for the file.
 */
#include "game/save/account_values.h"

#include <algorithm>
#include <cctype>
#include <map>

#include "engine/core/log.h"
#include "engine/core/parse.h"
#include "game/save/config_manager.h"
#include "game/save/data_manager.h"

namespace crumble {

namespace {

const std::map<std::string, std::string>& schema() {
  // Built once, on the first call, so a key added to DefaultAccount is known here too. The ID and
  // CreateTime entries hold what StringManager gave at that call.
  static const std::map<std::string, std::string> defaults = [] {
    std::map<std::string, std::string> m;
    const auto account = AccountConfig::DefaultAccount();
    for (const auto& item : account->mItemList) m["Account." + item->mKey] = item->mValue;
    return m;
  }();
  return defaults;
}

/// The stored text of `key`, or nullptr (logged) when it is missing.
const std::string* stored(const std::string& key) {
  DataManager* data = DataManager::mInstance;
  if (!data) return nullptr;
  // The pointer leads into the store's own item, so callers use it at once and do not keep it.
  if (const auto* item = data->getDataItemDeep(key)) return &item->mValue;
  eng::Log::warning("the account has no \"" + key + "\" (an older archive?); using its default \"" +
                    AccountDefault(key) + "\"");
  return nullptr;
}

std::string lower(std::string s) {
  // std::tolower is undefined for negative values, which a plain char can hold, hence the unsigned
  // cast.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

std::string AccountDefault(const std::string& key) {
  const auto it = schema().find(key);
  return it == schema().end() ? "0" : it->second;
}

int ReadAccountInt(const std::string& key) {
  // A default that is no number gives 0. Unreadable text under "Account.Ray" gives that key's
  // default, 2.
  const int fallback = eng::parseInt32(AccountDefault(key)).value_or(0);
  const std::string* text = stored(key);
  if (!text) return fallback;
  if (const auto v = eng::parseInt32(*text)) return *v;
  eng::Log::warning("the account's \"" + key + "\" holds \"" + *text +
                    "\", not a whole number; using " + std::to_string(fallback));
  return fallback;
}

bool ReadAccountBool(const std::string& key) {
  const bool fallback = lower(AccountDefault(key)) == "true";
  const std::string* text = stored(key);
  if (!text) return fallback;
  // Lowercasing lets both the "True" that WriteAccountBool stores and the "false" of the defaults
  // match.
  const std::string v = lower(*text);
  if (v == "true" || v == "false") return v == "true";
  eng::Log::warning("the account's \"" + key + "\" holds \"" + *text +
                    "\", not true or false; using " + (fallback ? "true" : "false"));
  return fallback;
}

void WriteAccountInt(const std::string& key, int value) {
  if (DataManager* data = DataManager::mInstance) data->AddData(key, std::to_string(value), "");
}

void WriteAccountBool(const std::string& key, bool value) {
  if (DataManager* data = DataManager::mInstance) data->AddData(key, value ? "True" : "False", "");
}

void SaveAccountArchive() {
  if (DataManager* data = DataManager::mInstance) data->SaveDataItem("Account", "Account.dat");
}

}  // namespace crumble
