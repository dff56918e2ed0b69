// Locale-free number parsing and formatting. "." is the decimal mark.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace num {

// The whole text must be a number: optional "-", digits, optional fraction and
// exponent. No leading "+", blanks, "inf" or "nan". False leaves out unchanged.
bool ParseDouble(std::string_view text, double& out);
// Optional "-", then decimal digits; false on overflow of int64 or junk.
bool ParseInt64(std::string_view text, int64_t& out);
// As ParseInt64, and false outside the int32 range.
bool ParseInt32(std::string_view text, int32_t& out);

// Fixed notation with exactly `decimals` decimals (0..20), rounded half away
// from zero on the decimal value as printed by the shortest round trip; "-0" never appears.
std::string FormatFixed(double value, int decimals);
// Up to `digits` significant digits (1..17), trailing zeros removed, never
// exponent notation: 1.5 -> "1.5", 100 -> "100", 1e-7 -> "0.0000001".
std::string FormatGeneral(double value, int digits = 15);
// Integer text.
std::string FormatInt(int64_t value);

}  // namespace num
