// Locale-free number texts with the printf conversions the converter uses.
#pragma once

#include <charconv>
#include <cstdint>
#include <string>

namespace grib::fmt {

// "%<width>.<prec>d": at least prec digits, right-aligned in width.
inline void AppendInt(std::string& out, int64_t v, int width = 0, int prec = 1, bool zeroPad = false) {
  char buf[32];
  // The magnitude is formed in unsigned arithmetic, so even the smallest int64_t, whose positive
  // counterpart does not fit the type, converts without overflow.
  uint64_t mag = v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
  auto r = std::to_chars(buf, buf + sizeof buf, mag);
  std::string digits(buf, r.ptr);
  // As with printf, a precision of 0 prints the value 0 as no digits, leaving just the padding.
  if (prec == 0 && mag == 0) digits.clear();
  while (static_cast<int>(digits.size()) < prec) digits.insert(digits.begin(), '0');
  std::string sign = v < 0 ? "-" : "";
  int len = static_cast<int>(sign.size() + digits.size());
  if (zeroPad) {
    // The sign counts towards the width but is put on after the zeros: -5 in width 4 becomes
    // "-005".
    while (len < width) {
      digits.insert(digits.begin(), '0');
      ++len;
    }
  }
  if (len < width) out.append(static_cast<size_t>(width - len), ' ');
  out += sign;
  out += digits;
}

inline std::string Int(int64_t v, int width = 0, int prec = 1) {
  std::string s;
  AppendInt(s, v, width, prec);
  return s;
}

// "%<width>.<prec>x" of a byte or other non-negative value.
inline void AppendHex(std::string& out, uint64_t v, int width, int prec) {
  char buf[32];
  auto r = std::to_chars(buf, buf + sizeof buf, v, 16);
  std::string digits(buf, r.ptr);
  while (static_cast<int>(digits.size()) < prec) digits.insert(digits.begin(), '0');
  if (static_cast<int>(digits.size()) < width) out.append(static_cast<size_t>(width) - digits.size(), ' ');
  out += digits;
}

// "%.<prec>f".
inline void AppendFixed(std::string& out, double v, int prec = 6) {
  char buf[400];
  // The largest double has 309 digits before the point, so the buffer holds any value at the
  // default precision; a prec too large for it makes to_chars fail and gives "?".
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, prec);
  if (r.ec != std::errc()) {
    out += "?";
    return;
  }
  out.append(buf, r.ptr);
}

inline std::string Fixed(double v, int prec = 6) {
  std::string s;
  AppendFixed(s, v, prec);
  return s;
}

// "%g": six significant digits, exponent form when needed.
inline void AppendG(std::string& out, double v) {
  char buf[64];
  // to_chars ignores the locale, so the decimal mark stays a point: 123456789 becomes
  // "1.23457e+08" and 0.5 stays "0.5".
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 6);
  if (r.ec != std::errc()) {
    out += "?";
    return;
  }
  out.append(buf, r.ptr);
}

inline std::string G(double v) {
  std::string s;
  AppendG(s, v);
  return s;
}

}  // namespace grib::fmt
