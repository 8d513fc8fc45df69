/*
 * Reads numbers strictly: white space is trimmed, one leading plus is dropped, and the converter
 * must then stop exactly at the end of the text. Input that fails a step gives nullopt, so callers
 * learn that a read failed but not why. The formatting and saturating helpers at the end stand
 * apart from that path.
 */
#include "engine/core/parse.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace eng {

namespace {
bool isSpace(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && isSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && isSpace(s.back())) s.remove_suffix(1);
  return s;
}

/// The number's text without one leading "+", or nullopt when a second sign
/// follows it ("+-2" and "++2" are no numbers).
std::optional<std::string_view> withoutPlus(std::string_view s) {
  if (!s.empty() && s.front() == '+') {
    // from_chars accepts a minus but no plus, so the plus has to go first.
    s.remove_prefix(1);
    if (!s.empty() && (s.front() == '+' || s.front() == '-')) return std::nullopt;
  }
  if (s.empty()) return std::nullopt;
  return s;
}
}  // namespace

std::optional<std::int64_t> parseInteger(std::string_view text, std::int64_t lo, std::int64_t hi) {
  const auto signless = withoutPlus(trimmed(text));
  if (!signless) return std::nullopt;
  const std::string_view s = *signless;
  std::int64_t v = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v, 10);
  // On overflow from_chars leaves v at 0, which may well lie within [lo, hi], so ec has to be
  // tested too. For "12a" it succeeds with 12, and the end check refuses the text.
  if (ec != std::errc() || end != s.data() + s.size() || v < lo || v > hi) return std::nullopt;
  return v;
}

std::optional<std::int32_t> parseInt32(std::string_view text) {
  const auto v = parseInteger(text, std::numeric_limits<std::int32_t>::min(),
                              std::numeric_limits<std::int32_t>::max());
  if (!v) return std::nullopt;
  return static_cast<std::int32_t>(*v);
}

std::optional<float> parseFloat(std::string_view text) {
  const auto signless = withoutPlus(trimmed(text));
  if (!signless) return std::nullopt;
  const std::string_view s = *signless;
  float v = 0.0f;
#if defined(_LIBCPP_VERSION) && _LIBCPP_VERSION < 170000
  // This libc++ (the browser build's) has no floating-point from_chars:
  // strtof, held to the same plain decimal form (the C locale is the only one there).
  if (s.find_first_not_of("0123456789+-.eE") != std::string_view::npos) return std::nullopt;
  // strtof needs a terminating NUL, which a string_view does not promise.
  const std::string copy(s);
  char* end = nullptr;
  // strtof sets errno on a range error but does not clear it, so a stale ERANGE would refuse a
  // good number.
  errno = 0;
  v = std::strtof(copy.c_str(), &end);
  if (errno == ERANGE || end != copy.c_str() + copy.size() || !std::isfinite(v))
    return std::nullopt;
#else
  const auto [end, ec] =
      std::from_chars(s.data(), s.data() + s.size(), v, std::chars_format::general);
  // The general format still accepts "inf" and "nan"; isfinite turns them away.
  if (ec != std::errc() || end != s.data() + s.size() || !std::isfinite(v)) return std::nullopt;
#endif
  return v;
}

std::string formatNumber(double value) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%g", value);
  return buf;
}

std::int32_t saturatingAdd(std::int32_t a, std::int32_t b) {
  // In 64 bits the sum cannot overflow: 2147483647 + 1 gives 2147483648, which is then held at
  // 2147483647.
  const std::int64_t sum = static_cast<std::int64_t>(a) + b;
  if (sum > std::numeric_limits<std::int32_t>::max())
    return std::numeric_limits<std::int32_t>::max();
  if (sum < std::numeric_limits<std::int32_t>::min())
    return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(sum);
}

}  // namespace eng
