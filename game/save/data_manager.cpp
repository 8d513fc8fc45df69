/*
 * Keeps the save data as a tree of keyed text nodes and turns it into archive bytes and back.
 * Dotted keys such as "Account.Money" are split and walked level by level from mData, which the
 * lookups, AddData, the sandbox and the copy constructor share. Writing goes from node to JSON,
 * DES-CBC, Base64 and a byte-order mark; reading undoes these steps in reverse and checks the
 * size, the decoding and the shape on the way. Writing reports bad text by an exception, which
 * TryWriteArchive turns into a message, while reading returns null and fills the caller's error
 * text. The tree owns its nodes, so a pointer from a lookup lasts only until its node is erased or
 * the tree is replaced.
 */
#include "game/save/data_manager.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "engine/core/log.h"
#include "engine/platform/file_writer.h"
#include "engine/platform/files.h"
#include "engine/scene/engine.h"
#include "game/save/archive_key.h"
#include "game/save/string_manager.h"
#include "game/save/text_codec.h"

namespace crumble {

namespace {

using Json = nlohmann::ordered_json;
constexpr std::string_view kBom = "\xEF\xBB\xBF";
// The account is two groups deep (a few JSON levels); nothing the game writes
// comes near this, and a hostile file cannot exhaust the stack or memory.
constexpr int kMaxJsonDepth = 64;

/// The text after a leading UTF-8 byte-order mark, if there is one.
std::string withoutBom(const std::string& bytes) {
  // compare() clamps to the text's length, so a text shorter than three bytes is simply unequal
  // and comes back whole.
  return bytes.compare(0, 3, kBom) == 0 ? bytes.substr(3) : bytes;
}

// Empty parts are kept: "A." gives "A" and "", and an empty key gives one empty part. The result
// is therefore never empty, which AddData relies on when it calls parts.back().
std::vector<std::string> splitKey(const std::string& key) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (true) {
    const size_t dot = key.find('.', start);
    parts.push_back(key.substr(start, dot == std::string::npos ? std::string::npos : dot - start));
    if (dot == std::string::npos) break;
    start = dot + 1;
  }
  return parts;
}

std::unique_ptr<DataManager::DataItem> deepCopy(const DataManager::DataItem& src) {
  auto copy = std::make_unique<DataManager::DataItem>(src.mKey, src.mValue, src.mInfo);
  copy->mIsDataGroup = src.mIsDataGroup;
  for (const auto& child : src.mItemList) copy->mItemList.push_back(deepCopy(*child));
  return copy;
}

// The pretty JSON of a node, written directly (the same text as nlohmann's
// dump(4), without building a document first: saves run in the frame).
void appendString(std::string& out, const std::string& text) {
  // Checked before anything is appended, because bytes from 0x80 up are copied through unescaped
  // below and would otherwise make JSON that the reader refuses.
  if (!IsValidUtf8(text))
    throw std::runtime_error("the text \"" + Printable(text) + "\" is not valid UTF-8");
  out += '"';
  for (const char ch : text) {
    // Where char is signed, a byte from 0x80 up would be negative, pass the test for c < 0x20 and
    // be escaped as a control character.
    const auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (c < 0x20) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04x", c);
          out += buf;
        } else {
          out += ch;
        }
    }
  }
  out += '"';
}

// `depth` counts indent steps of four spaces, not tree levels. A child sits inside both its
// parent's object and its list, so it is written at depth + 2: the root's members stand at 4
// spaces, its children's braces at 8 and their members at 12. The caller writes the indent before
// the opening brace. An empty list stays "[]" on one line.
void appendNode(std::string& out, const DataManager::DataItem& item, int depth) {
  const std::string in(static_cast<size_t>(4 * (depth + 1)), ' ');
  out += "{\n";
  out += in + "\"mKey\": ";
  appendString(out, item.mKey);
  out += ",\n" + in + "\"mIsDataGroup\": " + (item.mIsDataGroup ? "true" : "false");
  out += ",\n" + in + "\"mValue\": ";
  appendString(out, item.mValue);
  out += ",\n" + in + "\"mInfo\": ";
  appendString(out, item.mInfo);
  out += ",\n" + in + "\"mItemList\": [";
  if (!item.mItemList.empty()) {
    const std::string childIn(static_cast<size_t>(4 * (depth + 2)), ' ');
    for (size_t i = 0; i < item.mItemList.size(); ++i) {
      out += i == 0 ? "\n" : ",\n";
      out += childIn;
      appendNode(out, *item.mItemList[i], depth + 2);
    }
    out += "\n" + in;
  }
  out += "]\n" + std::string(static_cast<size_t>(4 * depth), ' ') + "}";
}

// Members other than mKey may be missing (they take their constructor
// defaults); members of the wrong type, or unknown shapes, are errors.
std::unique_ptr<DataManager::DataItem> fromJsonValue(const Json& j, const std::string& where) {
  // `where` grows with the recursion, so an error names its place: the fourth child of the root
  // "Account" is reported as "archive.Account[3]".
  if (!j.is_object()) throw std::runtime_error(where + " is not an object");
  const auto key = j.find("mKey");
  if (key == j.end() || !key->is_string())
    throw std::runtime_error(where + " has no text \"mKey\"");
  auto text = [&](const char* name) -> std::string {
    const auto it = j.find(name);
    if (it == j.end()) return {};
    if (!it->is_string()) throw std::runtime_error(where + "." + name + " is not text");
    return it->get<std::string>();
  };
  auto item = std::make_unique<DataManager::DataItem>(key->get<std::string>(), text("mValue"),
                                                      text("mInfo"));
  if (const auto g = j.find("mIsDataGroup"); g != j.end()) {
    if (!g->is_boolean()) throw std::runtime_error(where + ".mIsDataGroup is not true or false");
    item->mIsDataGroup = g->get<bool>();
  }
  if (const auto list = j.find("mItemList"); list != j.end()) {
    if (!list->is_array()) throw std::runtime_error(where + ".mItemList is not a list");
    for (size_t i = 0; i < list->size(); ++i)
      item->mItemList.push_back(
          fromJsonValue((*list)[i], where + "." + item->mKey + "[" + std::to_string(i) + "]"));
  }
  return item;
}

}  // namespace

// Copies the tree node by node, since the nodes are uniquely owned, and the archive key. Sandbox,
// blocked groups and file states are not carried over.
DataManager::DataManager(const DataManager& other)
    : Behaviour(other), SingleInstance(other), mArchiveKey(other.mArchiveKey) {
  for (const auto& item : other.mData) mData.push_back(deepCopy(*item));
}

void DataManager::BeginSandbox() {
  // A second call while a sandbox is open changes nothing, so the snapshot stays the one from
  // before the first call.
  if (mSandbox) return;
  DataList kept;
  // The copy is what gets set aside, while play goes on in the original nodes; pointers taken
  // before the sandbox stay valid until EndSandbox.
  for (const auto& item : mData) kept.push_back(deepCopy(*item));
  mSandbox = std::move(kept);
  mSandboxedSaves = 0;
}

void DataManager::EndSandbox() {
  if (!mSandbox) return;
  // Drops every change made since BeginSandbox. The nodes used in the meantime are destroyed here,
  // so they must be looked up again afterwards.
  mData = std::move(*mSandbox);
  mSandbox.reset();
}

const std::string& DataManager::key() const {
  return mArchiveKey.empty() ? ArchiveKey() : mArchiveKey;
}

std::filesystem::path DataManager::SaveFolder() {
  const eng::Engine* engine = eng::Engine::current();
  return (engine ? engine->dataFolder() : eng::dataFolder()) / "Save";
}

void DataManager::AddData(const std::string& key_whit_dot, const std::string& value,
                          const std::string& info) {
  const std::vector<std::string> parts = splitKey(key_whit_dot);
  DataList* list = &mData;
  for (size_t i = 0; i + 1 < parts.size(); ++i) {
    // Walks all parts but the last and makes the missing groups: on an empty tree "Account.Money"
    // first creates the group "Account", then the leaf below it. A node already there is used as
    // it is, with its group flag unchanged.
    DataItem* node = getDataItem(parts[i], list);
    if (!node) {
      auto group = std::make_unique<DataItem>(parts[i], "", "");
      group->mIsDataGroup = true;
      node = group.get();
      list->push_back(std::move(group));
    }
    list = &node->mItemList;
  }
  if (DataItem* leaf = getDataItem(parts.back(), list)) {
    // Only the two texts are replaced; children the node already has stay.
    leaf->mValue = value;
    leaf->mInfo = info;
  } else {
    list->push_back(std::make_unique<DataItem>(parts.back(), value, info));
  }
}

void DataManager::AddDataItem(std::unique_ptr<DataItem> dataItem, DataList& toDataList) {
  if (!dataItem) return;
  DataItem* existing = getDataItem(dataItem->mKey, &toDataList);
  if (!existing) {
    toDataList.push_back(std::move(dataItem));
    return;
  }
  // Merges into the node of the same key instead of adding a duplicate, which getDataItem would
  // never reach behind the first. Keys missing from the new item stay in the tree, and children
  // are merged only when the new item is a group.
  existing->mValue = dataItem->mValue;
  existing->mInfo = dataItem->mInfo;
  if (dataItem->mIsDataGroup) {
    existing->mIsDataGroup = true;
    for (auto& child : dataItem->mItemList) AddDataItem(std::move(child), existing->mItemList);
  }
}

DataManager::DataItem* DataManager::getDataItem(const std::string& key, const DataList* items) {
  if (!items) return nullptr;
  for (const auto& item : *items)
    if (item->mKey == key) return item.get();
  return nullptr;
}

DataManager::DataItem* DataManager::getDataItemInList(const std::string& key,
                                                      const DataItem* items) {
  return items ? getDataItem(key, &items->mItemList) : nullptr;
}

// Each part is looked up among the children of the node before it; the first one missing ends the
// walk with null. The node itself can be changed through the result, although the method is const.
DataManager::DataItem* DataManager::getDataItemDeep(const std::string& key_whit_dot) const {
  const DataList* list = &mData;
  DataItem* node = nullptr;
  for (const std::string& part : splitKey(key_whit_dot)) {
    node = getDataItem(part, list);
    if (!node) return nullptr;
    list = &node->mItemList;
  }
  return node;
}

// Matches by address, not by key, and looks only at direct children. The erased node is destroyed
// with all below it, so `dataItem` dangles after a match.
void DataManager::DeleteDataItem(const DataItem* dataItem, DataItem* from_dataItem) {
  if (!dataItem || !from_dataItem) return;
  auto& list = from_dataItem->mItemList;
  for (auto it = list.begin(); it != list.end(); ++it)
    if (it->get() == dataItem) {
      list.erase(it);
      return;
    }
}

std::string DataManager::ToJson(const DataItem& item) {
  std::string out;
  out.reserve(4096);
  appendNode(out, item, 0);
  return out;
}

std::unique_ptr<DataManager::DataItem> DataManager::FromJson(const std::string& text,
                                                             std::string* error) {
  if (text.size() > kMaxArchiveBytes) {
    if (error)
      *error = "the JSON text is larger than " + std::to_string(kMaxArchiveBytes) + " bytes";
    return nullptr;
  }
  struct TooDeep {};
  try {
    // The parser itself is iterative; the depth check stops the nesting
    // before the tree (and the reader above, which is recursive) can grow.
    const Json doc = Json::parse(text, [](int depth, Json::parse_event_t event, Json&) {
      // `depth` counts the containers already open: the 65th to open is refused.
      const bool opens =
          event == Json::parse_event_t::object_start || event == Json::parse_event_t::array_start;
      // A tree level takes two containers, the node's object and its list. The 32nd level opens
      // them at depths 62 and 63 and still passes; an object on the 33rd would open at 64 and is
      // refused.
      if (opens && depth >= kMaxJsonDepth) throw TooDeep{};
      return true;
    });
    return fromJsonValue(doc, "archive");
  } catch (const TooDeep&) {
    // TooDeep does not derive from std::exception, so it needs this handler of its own.
    if (error) *error = "nested deeper than " + std::to_string(kMaxJsonDepth) + " levels";
    return nullptr;
  } catch (const std::exception& e) {
    if (error) *error = std::string("not the JSON of a save node: ") + e.what();
    return nullptr;
  }
}

void DataManager::ArchiveEncryption(std::string& mText) const {
  mText = Base64Encode(DesCbcEncrypt(mText, key()));
}

// `mText` is replaced only when every step has succeeded; on false it still holds the input.
bool DataManager::ArchiveDecryption(std::string& mText) const {
  const auto cipher = Base64Decode(withoutBom(mText));
  if (!cipher) return false;
  const auto plain = DesCbcDecrypt(*cipher, key());
  if (!plain || !IsValidUtf8(*plain)) return false;
  mText = *plain;
  return true;
}

std::string DataManager::WriteArchive(const DataItem& dataItem) const {
  std::string text = ToJson(dataItem);
  ArchiveEncryption(text);
  // The mark goes on after encryption and stays outside the cipher text; readers must strip it
  // before decoding the Base64.
  return std::string(kBom) + text;
}

std::string DataManager::TryWriteArchive(const DataItem& dataItem, std::string& archive) const {
  try {
    // WriteArchive throws before the assignment, so on failure `archive` keeps its former content.
    archive = WriteArchive(dataItem);
    return {};
  } catch (const std::exception& e) {
    // The JSON writer refuses text that is not UTF-8.
    return "\"" + dataItem.mKey + "\" cannot be written: " + e.what();
  }
}

std::unique_ptr<DataManager::DataItem> DataManager::ReadArchive(const std::string& bytes,
                                                                std::string* error) const {
  auto fail = [&](const std::string& why) -> std::unique_ptr<DataItem> {
    if (error) *error = why;
    return nullptr;
  };
  if (bytes.size() > kMaxArchiveBytes)
    return fail("larger than " + std::to_string(kMaxArchiveBytes) + " bytes");
  const auto cipher = Base64Decode(withoutBom(bytes));
  if (!cipher) return fail("not Base64 text");
  const auto plain = DesCbcDecrypt(*cipher, key());
  if (!plain) return fail("cannot be decrypted (wrong key or damaged padding)");
  // Padding can come out right by chance under a wrong key; this check catches most such text
  // before the JSON parser sees it.
  if (!IsValidUtf8(*plain)) return fail("the decrypted text is not valid UTF-8");
  return FromJson(*plain, error);
}

std::unique_ptr<DataManager::DataItem> DataManager::LoadDataItemFullPath(
    const std::string&, const std::filesystem::path& file_read, std::string* error) {
  std::string why;
  const auto bytes = eng::readFile(file_read, kMaxArchiveBytes, why);
  if (!bytes) {
    if (error) *error = why;
    return nullptr;
  }
  // Expects plain JSON, with or without a byte-order mark: unlike ReadArchive, nothing is decoded
  // or decrypted here.
  return FromJson(withoutBom(*bytes), error);
}

}  // namespace crumble
