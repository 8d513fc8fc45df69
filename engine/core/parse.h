// Numbers read from text that came from a file or a field: the whole text
// must be the number (ASCII white space around it allowed, nothing else, no
// embedded NUL), and it must fit the type asked for. Anything else is
// refused rather than read as far as it goes.
#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

namespace eng {

/// A decimal integer with an optional sign, within [lo, hi].
std::optional<std::int64_t> parseInteger(
    std::string_view text, std::int64_t lo = std::numeric_limits<std::int64_t>::min(),
    std::int64_t hi = std::numeric_limits<std::int64_t>::max());
/// A decimal integer that fits a 32-bit signed integer.
std::optional<std::int32_t> parseInt32(std::string_view text);
/// A finite decimal number ("1.5", "-2", "3e2"); no hex, no inf or nan.
std::optional<float> parseFloat(std::string_view text);
/// The shortest plain text of a number ("0.5", "100", "1e+308"), for messages.
std::string formatNumber(double value);
/// a + b, held at the limits of a 32-bit integer instead of overflowing.
std::int32_t saturatingAdd(std::int32_t a, std::int32_t b);

}  // namespace eng
