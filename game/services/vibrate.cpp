#include "game/services/vibrate.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <limits>

#include "engine/core/log.h"
#include "engine/scene/engine.h"

namespace crumble {

namespace {
/// A decimal integer within [lo, hi] with nothing else around it.
bool parseDecimal(const std::string& text, long long lo, long long hi, long long& out) {
  if (text.empty()) return false;
  const char* s = text.c_str();
  char* end = nullptr;
  errno = 0;
  const long long v = std::strtoll(s, &end, 10);
  if (end == s || *end != '\0' || errno == ERANGE || v < lo || v > hi) return false;
  for (const char* p = s; *p; ++p)
    if (!(std::isdigit(static_cast<unsigned char>(*p)) || (p == s && (*p == '-' || *p == '+'))))
      return false;
  out = v;
  return true;
}
}  // namespace

bool VibrateManager::VibrateLight() {
  if (!mIsVibrateOn) return false;
  const float now = static_cast<float>(engine().time().time);
  if (now - mLastLightVibrateTime < mLightCD) return false;
  mLastLightVibrateTime = now;
  return true;
}

bool VibrateManager::VibrateMedium() {
  if (!mIsVibrateOn) return false;
  const float now = static_cast<float>(engine().time().time);
  if (now - mLastMediumVibrateTime < mMediumCD) return false;
  mLastMediumVibrateTime = now;
  return true;
}

void VibratePanel::OnCustomImpact() {
  mLastTimings.clear();
  mLastAmplitudes.clear();
  for (size_t i = 0; i < mPatternList.size(); ++i) {
    const eng::InputField* f = mPatternList[i].get();
    if (!f || f->text.empty()) continue;
    long long v;
    if (parseDecimal(f->text, std::numeric_limits<std::int64_t>::min(),
                     std::numeric_limits<std::int64_t>::max(), v))
      mLastTimings.push_back(v);
    else
      eng::Log::warning("vibration pattern field " + std::to_string(i + 1) + " \"" + f->text +
                        "\" is not a whole number; skipped");
  }
  for (size_t i = 0; i < mamplitudesList.size(); ++i) {
    const eng::InputField* f = mamplitudesList[i].get();
    if (!f || f->text.empty()) continue;
    long long v;
    if (parseDecimal(f->text, std::numeric_limits<std::int32_t>::min(),
                     std::numeric_limits<std::int32_t>::max(), v))
      mLastAmplitudes.push_back(static_cast<std::int32_t>(v));
    else
      eng::Log::warning("vibration amplitude field " + std::to_string(i + 1) + " \"" + f->text +
                        "\" is not a whole number in range; skipped");
  }
}

void VibrateTest::OnClickADTest() {
  const float now = static_cast<float>(engine().time().time);
  if (now - mLastClickTime <= 0.3f) {
    ++mClickCount;
    if (mClickCount >= 10)
      if (eng::Object* panel = mVibratePanel.get()) panel->setActive(true);
  } else {
    mClickCount = 0;
  }
  mLastClickTime = now;
}

}  // namespace crumble
