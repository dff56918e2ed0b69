// Number conversions and the unpacking of the binary data section.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace grib {

// Value of every absent grid point.
constexpr double UndefinedValue = 9.999e20;
inline bool IsDefinedValue(double v) { return v > UndefinedValue + 9.999e16 || v < UndefinedValue - 9.999e16; }

// A run of bytes whose reads past the end give 0.
struct Bytes {
  const uint8_t* data = nullptr;
  size_t size = 0;
  // Octet numbered from 1, as GRIB numbers them; 0 outside.
  uint8_t Octet(size_t n) const { return n >= 1 && n <= size ? data[n - 1] : 0; }
  bool Has(size_t n) const { return n >= 1 && n <= size; }
  uint32_t Uint2(size_t n) const { return (uint32_t{Octet(n)} << 8) | Octet(n + 1); }
  uint32_t Uint3(size_t n) const { return (uint32_t{Octet(n)} << 16) | (uint32_t{Octet(n + 1)} << 8) | Octet(n + 2); }
  // 16-bit and 24-bit sign and magnitude.
  int32_t Signed2(size_t n) const {
    uint32_t v = Uint2(n);
    return (v & 0x8000u) ? -static_cast<int32_t>(v & 0x7FFFu) : static_cast<int32_t>(v);
  }
  int32_t Signed3(size_t n) const {
    uint32_t v = Uint3(n);
    return (v & 0x800000u) ? -static_cast<int32_t>(v & 0x7FFFFFu) : static_cast<int32_t>(v);
  }
};

extern const std::array<int32_t, 256> ZeroBitCount;

double IbmFloatToDouble(const uint8_t* bytes);
double IntPower(double x, int32_t n);
// Number of zero bits among the first n bits of the map (no map: 0).
int32_t MissingPointCount(const uint8_t* bitmap, int64_t n);
void FloatToIeeeBytes(float x, uint8_t* out);

// Fills values[0..nxny) from the BDS. bitmap may be null. Reads never leave
// bds or the bitmap's bitmapBytes. errors receives the complex-packing note.
void UnpackBds(float* values, Bytes bds, const uint8_t* bitmap, size_t bitmapBytes, int32_t bits, int64_t nxny,
               double reference, double scale, const std::function<void(const std::string&)>& errors);

}  // namespace grib
