/*
 * Converts numbers between IBM, native and big-endian IEEE form, counts absent points in a bitmap
 * and unpacks the grid values of a data section. Unpacking walks the points in order, drawing a
 * fixed-width integer from a bit reader for a point that is present and scaling it onto the
 * reference value. The reader keeps its position between calls, so points cannot be visited out of
 * order.
 */
#include "decoder/GribNumbers.h"

#include <array>
#include <cmath>
#include <cstring>
#include <limits>

#include "decoder/GribFormat.h"

namespace grib {

namespace {
constexpr std::array<int32_t, 256> MakeZeroBitTable() {
  std::array<int32_t, 256> t{};
  for (int b = 0; b < 256; ++b)
    for (int k = 0; k < 8; ++k)
      if (!(b & (1 << k))) ++t[static_cast<size_t>(b)];
  return t;
}
}  // namespace

const std::array<int32_t, 256> ZeroBitCount = MakeZeroBitTable();

// Sign bit, power of 16 biased by 64, then a 24-bit fraction: the bytes 42 64 00 00 give 0x640000
// / 2^24 = 0.390625, times 16^2, which is 100.
double IbmFloatToDouble(const uint8_t* b) {
  uint32_t mant = (uint32_t{b[1]} << 16) | (uint32_t{b[2]} << 8) | b[3];
  if (mant == 0) return 0.0;
  int e = (b[0] & 0x7F) - 64;
  double p16 = 1.0, base = 16.0;
  for (int k = e < 0 ? -e : e; k; k >>= 1) {
    if (k & 1) p16 *= base;
    base *= base;
  }
  double v = static_cast<double>(mant) * (1.0 / 16777216.0);
  v = e < 0 ? v / p16 : v * p16;
  return (b[0] & 0x80) ? -v : v;
}

double IntPower(double x, int32_t n) {
  // Widened to 64 bits so that the smallest int32_t can be negated.
  int64_t k = n;
  if (k < 0) {
    x = 1.0 / x;
    k = -k;
  }
  double r = 1.0;
  while (k) {
    if (k & 1) r *= x;
    x *= x;
    k >>= 1;
  }
  return r;
}

int32_t MissingPointCount(const uint8_t* bitmap, int64_t n) {
  if (!bitmap || n <= 0) return 0;
  int64_t whole = n / 8;
  int64_t count = 0;
  for (int64_t i = 0; i < whole; ++i) count += ZeroBitCount[bitmap[i]];
  int rest = static_cast<int>(n % 8);
  // The unused low bits of the last byte are set to one so that they do not count as missing: with
  // n = 10 two bits are in use and the mask is 0x3F.
  if (rest) count += ZeroBitCount[bitmap[whole] | ((1 << (8 - rest)) - 1)];
  return static_cast<int32_t>(count);
}

void FloatToIeeeBytes(float xf, uint8_t* out) {
  double x = xf;
  uint8_t sign = std::signbit(x) ? 0x80 : 0;
  if (std::isnan(x)) {
    out[0] = sign | 0x7F;
    out[1] = 0xC0;
    out[2] = out[3] = 0;
    return;
  }
  if (x == 0.0) {
    out[0] = sign;
    out[1] = out[2] = out[3] = 0;
    return;
  }
  if (std::isinf(x)) {
    out[0] = sign | 0x7F;
    out[1] = 0x80;
    out[2] = out[3] = 0;
    return;
  }
  int p = 0;
  double f = std::frexp(std::fabs(x), &p);
  // frexp gives a fraction in [0.5, 1), so m has its top bit at bit 23: 1.0 is 0.5 * 2^1, m =
  // 0x800000, b = 127, bytes 3F 80 00 00.
  uint32_t m = static_cast<uint32_t>(f * 16777216.0 + 0.5);
  if (m > 0xFFFFFF) {
    m >>= 1;
    ++p;
  }
  int b = p + 126;
  // Values below the smallest normal float are written as a zero that keeps its sign.
  if (b <= 0) {
    out[0] = sign;
    out[1] = out[2] = out[3] = 0;
    return;
  }
  if (b >= 255) {
    out[0] = sign | 0x7F;
    out[1] = 0x80;
    out[2] = out[3] = 0;
    return;
  }
  out[0] = static_cast<uint8_t>(sign | (b >> 1));
  out[1] = static_cast<uint8_t>(((b & 1) << 7) | ((m >> 16) & 0x7F));
  out[2] = static_cast<uint8_t>((m >> 8) & 0xFF);
  out[3] = static_cast<uint8_t>(m & 0xFF);
}

namespace {
// Reads n-bit integers, most significant bit first; bytes past the end read 0.
class BitReader {
 public:
  BitReader(const uint8_t* p, size_t size, size_t start) : p_(p), size_(size), pos_(start) {}
  // n must be 0 to 32. Fewer than 8 bits stay over after a call, so at most 39 are held in the
  // accumulator; n = 0 consumes nothing and returns 0.
  uint32_t Take(int n) {
    while (bits_ < n) {
      acc_ = (acc_ << 8) | (pos_ < size_ ? p_[pos_] : 0u);
      ++pos_;
      bits_ += 8;
    }
    bits_ -= n;
    uint32_t v = static_cast<uint32_t>((acc_ >> bits_) & ((uint64_t{1} << n) - 1));
    acc_ &= (uint64_t{1} << bits_) - 1;
    return v;
  }

 private:
  const uint8_t* p_;
  size_t size_;
  size_t pos_;
  uint64_t acc_ = 0;
  int bits_ = 0;
};
}  // namespace

void UnpackBds(float* values, Bytes bds, const uint8_t* bitmap, size_t bitmapBytes, int32_t bits, int64_t nxny,
               double reference, double scale, const std::function<void(const std::string&)>& errors) {
  if (nxny <= 0) return;
  const float undef = static_cast<float>(UndefinedValue);
  if (bds.Octet(4) & 0x40) {
    std::string t = "*** Cannot decode complex packed fields n=";
    fmt::AppendInt(t, nxny);
    t += "***\n";
    if (errors) errors(t);
    for (int64_t i = 0; i < nxny; ++i) values[i] = undef;
    return;
  }
  size_t start = 11;  // octet 12, counted from 0
  int64_t first = 0;
  // With this flag the first value stands unpacked as an IBM float in octets 12 to 15, and the
  // packed values start after it; the bitmap is not consulted for that point.
  if (bds.Octet(4) & 0x80) {
    uint8_t ibm[4] = {bds.Octet(12), bds.Octet(13), bds.Octet(14), bds.Octet(15)};
    values[0] = static_cast<float>(IbmFloatToDouble(ibm));
    start = 15;
    first = 1;
  }
  // A width the reader cannot take is handled as 0, which gives present points the reference
  // value.
  if (bits < 0 || bits > 32) bits = 0;
  BitReader reader(bds.data, bds.size, start);
  const float refValue = static_cast<float>(reference);
  if (!bitmap) {
    if (bits == 0) {
      for (int64_t i = first; i < nxny; ++i) values[i] = refValue;
      return;
    }
    for (int64_t i = first; i < nxny; ++i)
      values[i] = static_cast<float>(reference + scale * static_cast<double>(reader.Take(bits)));
    return;
  }
  for (int64_t i = first; i < nxny; ++i) {
    size_t byte = static_cast<size_t>(i >> 3);
    // Points beyond the end of the bitmap count as absent. An absent point takes no bits from the
    // stream, so the reader must not be advanced for it.
    bool present = byte < bitmapBytes && (bitmap[byte] & (0x80u >> (i & 7)));
    if (!present) {
      values[i] = undef;
    } else if (bits == 0) {
      values[i] = refValue;
    } else {
      values[i] = static_cast<float>(reference + scale * static_cast<double>(reader.Take(bits)));
    }
  }
}

}  // namespace grib
