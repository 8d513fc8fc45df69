// Text helpers of the game: local date stamps, random identifiers, line and
// CSV splitting, and the two compact number formats.
#pragma once

#include <array>
#include <functional>
#include <string>
#include <vector>

namespace crumble {

class StringManager {
 public:
  /// The 31 unit suffixes of GetBigNumberString: "", K, M, B, T, aa ... zz.
  static const std::array<std::string, 31>& mBigNumberUnit();

  /// Local time now as "yyyyMMddHHmmss".
  static std::string getDateString();
  /// Local date now as "yyyyMMdd".
  static std::string getDateDayString();
  /// `length` characters from 0-9 a-z A-Z, drawn with the engine's random generator.
  static std::string getRndomString(int length);
  /// getDateString() followed by 16 random characters.
  static std::string getAccountID();
  /// Splits at every line feed; carriage returns stay.
  static std::vector<std::string> getAllLine(const std::string& file);
  /// Splits at every match of the regular expression `split` (RE2 syntax:
  /// no back-references or look-around), ignoring case. Each search is
  /// linear in the text it scans (no backtracking), but a pattern that looks
  /// far ahead before it matches little (`a*c|`) rescans the rest at each
  /// match, so only texts up to kMaxSplitText bytes are split: that bounds
  /// the worst case to milliseconds. An invalid expression, or a longer
  /// text, is logged and gives {src}.
  static std::vector<std::string> getSplitString(const std::string& src, const std::string& split);
  static constexpr std::size_t kMaxSplitText = 4096;
  /// Fields of one CSV line; a quoted field runs from one piece holding a
  /// quote to the next, and an unclosed quoted run is dropped.
  static std::vector<std::string> getCSVLineArray(const std::string& src);
  /// 999, 1.50k, 250.0k, 2.50m, 2.5b, 1.0a ...
  static std::string GetNumberString(double number);
  /// Three significant digits of a decimal text and a unit: 1.23K, 12.3K, 123K.
  static std::string GetBigNumberString(const std::string& number_string);
};

/// Splits at every `separator`; empty pieces stay ("a,,b" gives three).
std::vector<std::string> SplitFields(const std::string& text, char separator);
/// Without leading and trailing spaces, tabs, carriage returns and line feeds.
std::string Trim(const std::string& text);
/// The text for a log line: carriage returns shown as \r, and a long text cut
/// to its first `most` bytes with its length said (a log never echoes a
/// whole hostile file).
std::string Printable(const std::string& text, std::size_t most = 120);
/// Calls `fn(key, value, line)` for every "key = value" line of `text`: the
/// key trimmed, the value everything after the first "=" as written, the line
/// number from 1. Blank lines and lines starting with "#" are skipped; a line
/// without "=" is logged with `source` and its number, and skipped.
void ForEachKeyValue(const std::string& text, const std::string& source,
                     const std::function<void(const std::string&, const std::string&, int)>& fn);

}  // namespace crumble
