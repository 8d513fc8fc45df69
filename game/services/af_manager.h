// The analytics service: starts the attribution SDK (or stays off without a
// key), adds the four standard fields to every event, and sends the app to
// the background on the back key.
#pragma once

#include <memory>
#include <string>

#include "engine/core/single_instance.h"
#include "engine/scene/component.h"
#include "game/boot/id_asset.h"

namespace crumble {

class AFManager : public eng::Behaviour<AFManager>, public eng::SingleInstance<AFManager> {
 public:
  std::shared_ptr<const IDAsset> mIDAsset;
  bool mIsAFOn = true;
  std::string mStartUpCount = "1";
  std::string mInstallDate;
  std::string mAccountID;

  void InitAF();
  /// A number as analytics values carry it: the shortest form, at most 7 significant digits.
  static std::string Number(float v);
  void Tracking_RichEvent(const std::string& tracke_evemt, const std::string& key1 = "",
                          const std::string& value1 = "", const std::string& key2 = "",
                          const std::string& value2 = "", const std::string& key3 = "",
                          const std::string& value3 = "", const std::string& key4 = "",
                          const std::string& value4 = "", const std::string& key5 = "",
                          const std::string& value5 = "", const std::string& key6 = "",
                          const std::string& value6 = "", const std::string& key7 = "",
                          const std::string& value7 = "", const std::string& key8 = "",
                          const std::string& value8 = "", const std::string& key9 = "",
                          const std::string& value9 = "", const std::string& key10 = "",
                          const std::string& value10 = "", const std::string& key11 = "",
                          const std::string& value11 = "", const std::string& key12 = "",
                          const std::string& value12 = "");

 protected:
  void start() override;
  void update() override;
};

}  // namespace crumble
