/*
 * Converts numbers to text and back through std::from_chars and std::to_chars, so the process
 * locale has no influence. The parsers write to out only once the whole text has been accepted,
 * and ParseInt32 narrows what ParseInt64 read. The formatters report no errors: a value that is
 * not finite or cannot be converted comes out as zero.
 */
#include "NumText.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

namespace num {

bool ParseDouble(std::string_view text, double& out) {
  if (text.empty() || text.front() == '+') return false;
  // Only digits, sign, point and exponent: from_chars would take "inf"/"nan".
  for (char c : text) {
    if (!((c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E')) return false;
  }
  double v = 0;
  auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), v, std::chars_format::general);
  // from_chars stops at the first character it cannot use, so the end pointer has to be checked
  // too: "1.5-2" would otherwise pass as 1.5.
  if (ec != std::errc() || ptr != text.data() + text.size()) return false;
  if (!std::isfinite(v)) return false;
  out = v;
  return true;
}

bool ParseInt64(std::string_view text, int64_t& out) {
  if (text.empty() || text.front() == '+') return false;
  int64_t v = 0;
  auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), v, 10);
  if (ec != std::errc() || ptr != text.data() + text.size()) return false;
  out = v;
  return true;
}

bool ParseInt32(std::string_view text, int32_t& out) {
  int64_t v = 0;
  if (!ParseInt64(text, v)) return false;
  // Checked before the cast, which would otherwise change the number: 3000000000 fits int64 but
  // not int32.
  if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max()) return false;
  out = static_cast<int32_t>(v);
  return true;
}

std::string FormatFixed(double value, int decimals) {
  if (!std::isfinite(value)) return "0";
  if (decimals < 0) decimals = 0;
  if (decimals > 20) decimals = 20;
  // Round on the shortest decimal form of the value so that 2.675 -> "2.68",
  // as a user reading "2.675" expects.
  // The fixed form of a double runs to about 330 characters (1e308, 5e-324).
  char shortest[512];
  auto r = std::to_chars(shortest, shortest + sizeof shortest, value, std::chars_format::fixed);
  if (r.ec != std::errc()) return FormatFixed(0, decimals);
  std::string s(shortest, r.ptr);
  bool neg = false;
  if (!s.empty() && s[0] == '-') {
    neg = true;
    s.erase(0, 1);
  }
  std::string intPart = s, frac;
  if (auto dot = s.find('.'); dot != std::string::npos) {
    intPart = s.substr(0, dot);
    frac = s.substr(dot + 1);
  }
  bool roundUp = false;
  // The first dropped digit alone decides the rounding. For 2.675 with two decimals, frac "675" is
  // cut to "67" and the dropped 5 rounds up, so the digits "267" become "268" and are split again
  // into "2" and "68".
  if (static_cast<int>(frac.size()) > decimals) {
    roundUp = frac[static_cast<size_t>(decimals)] >= '5';
    frac.resize(static_cast<size_t>(decimals));
  } else {
    frac.append(static_cast<size_t>(decimals) - frac.size(), '0');
  }
  std::string digits = intPart + frac;
  if (roundUp) {
    int i = static_cast<int>(digits.size()) - 1;
    while (i >= 0) {
      if (digits[static_cast<size_t>(i)] == '9') {
        digits[static_cast<size_t>(i)] = '0';
        --i;
      } else {
        ++digits[static_cast<size_t>(i)];
        break;
      }
    }
    // The carry ran through nines only: 9.99 with one decimal has the digits "99", which turn into
    // "00" and then "100", giving "10.0".
    if (i < 0) digits.insert(digits.begin(), '1');
  }
  std::string ip = digits.substr(0, digits.size() - static_cast<size_t>(decimals));
  std::string fp = digits.substr(digits.size() - static_cast<size_t>(decimals));
  if (ip.empty()) ip = "0";
  // The sign is dropped when no digit other than zero is left, so -0.004 with two decimals gives
  // "0.00".
  bool allZero = ip.find_first_not_of('0') == std::string::npos && fp.find_first_not_of('0') == std::string::npos;
  std::string out = (neg && !allZero) ? "-" : "";
  out += ip;
  if (decimals > 0) out += "." + fp;
  return out;
}

std::string FormatGeneral(double value, int digits) {
  if (!std::isfinite(value)) return "0";
  if (digits < 1) digits = 1;
  if (digits > 17) digits = 17;
  if (value == 0) return "0";
  // Round to `digits` significant digits, then print fixed without trailing zeros.
  char buf[64];
  // Scientific notation puts one digit before the point, hence the precision of digits - 1. With
  // three digits, 1234.5 becomes "1.23e+03", is read back as 1230 and printed as "1230".
  auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific, digits - 1);
  if (r.ec != std::errc()) return "0";
  double rounded = 0;
  if (std::from_chars(buf, r.ptr, rounded).ec != std::errc()) return "0";
  char out[512];
  auto r2 = std::to_chars(out, out + sizeof out, rounded, std::chars_format::fixed);
  if (r2.ec != std::errc()) return "0";
  std::string s(out, r2.ptr);
  // Zeros are stripped only behind a decimal point; without this test "100" would shrink to "1".
  if (s.find('.') != std::string::npos) {
    while (!s.empty() && s.back() == '0') s.pop_back();
    if (!s.empty() && s.back() == '.') s.pop_back();
  }
  if (s == "-0") s = "0";
  return s;
}

std::string FormatInt(int64_t value) {
  char buf[32];
  auto r = std::to_chars(buf, buf + sizeof buf, value);
  if (r.ec != std::errc()) return "0";
  return std::string(buf, r.ptr);
}

}  // namespace num
