/*
 * Makes and takes apart the short texts the game works with: time stamps, ids, split lines and
 * fields, and shortened numbers. SplitFields is the base of the line, CSV and key=value readers,
 * while getSplitString takes a regular expression instead of a single character. The functions
 * keep no state between calls apart from the table of number units, which is built once.
 */
#include "game/save/string_manager.h"

#include <cstdio>
#include <ctime>

#include <re2/re2.h>

#include "engine/core/log.h"
#include "engine/core/random.h"

namespace crumble {

namespace {
std::string localTime(const char* format) {
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  // localtime_r fills the caller's struct, so no shared buffer is involved as with localtime.
  localtime_r(&now, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, format, &tm);
  return buf;
}

std::string fixed(double value, int decimals, const char* suffix) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f%s", decimals, value, suffix);
  return buf;
}
}  // namespace

const std::array<std::string, 31>& StringManager::mBigNumberUnit() {
  static const std::array<std::string, 31> units = [] {
    std::array<std::string, 31> u{"", "K", "M", "B", "T"};
    // Doubles each letter: index 5 is "aa", 6 is "bb" and 30 is "zz".
    for (int i = 0; i < 26; ++i)
      u[static_cast<size_t>(5 + i)] = std::string(2, static_cast<char>('a' + i));
    return u;
  }();
  return units;
}

std::string StringManager::getDateString() {
  return localTime("%Y%m%d%H%M%S");
}

std::string StringManager::getDateDayString() {
  return localTime("%Y%m%d");
}

std::string StringManager::getRndomString(int length) {
  static constexpr char kAlphabet[] =
      "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
  std::string out;
  for (int i = 0; i < length; ++i) out += kAlphabet[eng::Random::range(0, 62)];
  return out;
}

// 14 digits of local time and 16 random characters, 30 in all. The random part tells apart ids
// made within the same second.
std::string StringManager::getAccountID() {
  return getDateString() + getRndomString(16);
}

std::vector<std::string> StringManager::getAllLine(const std::string& file) {
  return SplitFields(file, '\n');
}

std::vector<std::string> StringManager::getSplitString(const std::string& src,
                                                       const std::string& split) {
  // RE2 never backtracks (a backtracking engine takes seconds on some
  // 17-byte patterns), but one search may scan to the end of the text before
  // it settles on a short match: the text is bounded so the rescans are too.
  if (src.size() > kMaxSplitText) {
    eng::Log::error("getSplitString: a text of " + std::to_string(src.size()) +
                    " bytes is longer than the " + std::to_string(kMaxSplitText) +
                    " this splits; it is kept whole");
    return {src};
  }
  RE2::Options options;
  options.set_case_sensitive(false);
  // RE2's own logging is off because a bad expression is reported below with its text.
  options.set_log_errors(false);
  const RE2 re(split, options);
  if (!re.ok()) {
    eng::Log::error("getSplitString: \"" + Printable(split) + "\" is not a valid expression (" +
                    re.error() + ")");
    return {src};
  }
  std::vector<std::string> out;
  re2::StringPiece match;
  size_t pos = 0;   // where the current piece starts
  size_t from = 0;  // where the next search starts
  while (from <= src.size() && re.Match(src, from, src.size(), RE2::UNANCHORED, &match, 1)) {
    const size_t at = static_cast<size_t>(match.data() - src.data());
    if (match.empty()) {  // an empty match splits nothing
      // Stepping one byte on keeps the loop moving, and `pos` stays so that no text is lost.
      // Splitting "a1b22c" at "[0-9]*" passes the empty matches and gives "a", "b", "c". An empty
      // match at the end sets `from` past the size, which ends the loop.
      from = at + 1;
      continue;
    }
    out.push_back(src.substr(pos, at - pos));
    pos = from = at + match.size();
  }
  out.push_back(src.substr(pos));
  return out;
}

// Returns one piece more than there are separators: "a,,b" gives "a", "" and "b", and an empty
// text gives one empty piece. Text that ends in a newline thus has an empty last line.
std::vector<std::string> SplitFields(const std::string& text, char separator) {
  std::vector<std::string> out;
  size_t start = 0;
  while (true) {
    const size_t at = text.find(separator, start);
    out.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
    if (at == std::string::npos) return out;
    start = at + 1;
  }
}

std::string Trim(const std::string& text) {
  const auto b = text.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return {};
  // The last search cannot fail, since a character to keep was found above. For "  ab " the bounds
  // are 2 and 3, so the length is 2.
  return text.substr(b, text.find_last_not_of(" \t\r\n") - b + 1);
}

std::string Printable(const std::string& text, std::size_t most) {
  std::string out;
  const std::string_view shown(text.data(), std::min(text.size(), most));
  // A raw carriage return would let the rest of a log line overwrite its start on a terminal.
  for (char c : shown) out += c == '\r' ? std::string("\\r") : std::string(1, c);
  if (text.size() > most) out += "... (" + std::to_string(text.size()) + " bytes)";
  return out;
}

void ForEachKeyValue(const std::string& text, const std::string& source,
                     const std::function<void(const std::string&, const std::string&, int)>& fn) {
  const auto lines = StringManager::getAllLine(text);
  for (size_t n = 0; n < lines.size(); ++n) {
    const std::string line = Trim(lines[n]);
    if (line.empty() || line[0] == '#') continue;
    const auto eq = line.find('=');
    // Counted from 1 and over every line, blank lines and comments too, so it matches what an
    // editor shows.
    const int number = static_cast<int>(n + 1);
    if (eq == std::string::npos) {
      eng::Log::warning(source + " line " + std::to_string(number) + ": no \"=\" in \"" +
                        Printable(line) + "\", skipped");
      continue;
    }
    // Splits at the first "=" only, so a value may hold more of them. The key is trimmed, but the
    // value keeps its leading spaces: "a = b=c" gives "a" and " b=c".
    fn(Trim(line.substr(0, eq)), line.substr(eq + 1), number);
  }
}

// Splits at every comma, then joins the pieces of a quoted field again: 1,"a,b",2 is cut into four
// pieces and comes back as 1, then a,b, then 2. The comma that the split removed is put back after
// each piece but the last.
std::vector<std::string> StringManager::getCSVLineArray(const std::string& src) {
  const std::vector<std::string> pieces = SplitFields(src, ',');
  std::vector<std::string> fields;
  bool inQuotes = false;
  std::string acc;
  for (const std::string& piece : pieces) {
    const bool hasQuote = piece.find('"') != std::string::npos;
    if (!inQuotes && !hasQuote) {
      fields.push_back(piece);
    } else if (!inQuotes) {
      acc = piece + ",";
      inQuotes = true;
    } else if (!hasQuote) {
      acc += piece + ",";
    } else {
      acc += piece;
      std::erase(acc, '"');
      fields.push_back(acc);
      inQuotes = false;
    }
  }
  return fields;
}

// Decimals shrink as the number grows, to keep the text short: 1234 gives "1.23k" and 123456 gives
// "123.5k". From 1e15 on it falls back to the general format, where 1e15 reads "1E+15".
std::string StringManager::GetNumberString(double number) {
  if (number < 1e3) return fixed(number, 0, "");
  if (number < 1e5) return fixed(number / 1e3, 2, "k");
  if (number < 1e6) return fixed(number / 1e3, 1, "k");
  if (number < 1e8) return fixed(number / 1e6, 2, "m");
  if (number < 1e9) return fixed(number / 1e6, 1, "m");
  if (number < 1e12) return fixed(number / 1e9, 1, "b");
  if (number < 1e15) return fixed(number / 1e12, 1, "a");
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.15G", number);
  return buf;
}

// Works on the digits as text, so the size is not bound by a number type. It expects plain digits,
// since every character counts towards the length. The first three digits are kept and the rest is
// cut, not rounded: "12345" gives "12.3K" and "123456" gives "123K".
std::string StringManager::GetBigNumberString(const std::string& number_string) {
  const size_t n = number_string.size();
  if (n < 4) return number_string;
  const std::string d = number_string.substr(0, 3);
  std::string mantissa;
  switch (n % 3) {
    case 2:
      mantissa = d.substr(0, 2) + "." + d.substr(2);
      break;
    case 1:
      mantissa = d.substr(0, 1) + "." + d.substr(1);
      break;
    default:
      mantissa = d;
      break;
  }
  // Every three digits after the first move one unit up. 93 digits give unit 30, the last in the
  // table; 94 give 31 and so "Infinity".
  const size_t unit = (n - 1) / 3;
  if (unit >= 31) return "Infinity";
  return mantissa + mBigNumberUnit()[unit];
}

}  // namespace crumble
