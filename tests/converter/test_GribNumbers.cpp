// IBM and IEEE numbers, integer powers, bit maps and the unpacking of packed values.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "decoder/GribNumbers.h"

using namespace grib;

namespace {
// Returns the four octets in the order FloatToIeeeBytes writes them, so tests can compare against
// literal byte lists.
std::vector<uint8_t> Ieee(float f) {
  std::vector<uint8_t> b(4);
  FloatToIeeeBytes(f, b.data());
  return b;
}

// Packs integers MSB first after an 11-octet BDS head.
std::vector<uint8_t> MakeBds(const std::vector<uint64_t>& ints, int bits, uint8_t flags = 0) {
  // The head starts as 11 zero octets; packed data follows from index 11, and the length, flags
  // and width are filled in at the end. With bits at 0 the inner loop adds nothing and the section
  // stays 11 octets long.
  std::vector<uint8_t> bds(11, 0);
  uint64_t acc = 0;
  int have = 0;
  for (uint64_t v : ints) {
    for (int k = bits - 1; k >= 0; --k) {
      // The accumulator takes one bit at a time, highest first, so a value may straddle octets. At
      // a width of 3, the values 5 and 3 give 101 011, and the next value supplies the last two
      // bits of that octet.
      acc = (acc << 1) | ((v >> k) & 1);
      if (++have == 8) {
        bds.push_back(static_cast<uint8_t>(acc));
        acc = 0;
        have = 0;
      }
    }
  }
  // Left-aligns the leftover bits and pads with zeros. 37 values of 3 bits make 111 bits: 13 full
  // octets and 7 bits, which move up by one.
  if (have) bds.push_back(static_cast<uint8_t>(acc << (8 - have)));
  // The length goes in only now because it covers the packed data too. It is a 24-bit big-endian
  // number in octets 1 to 3.
  bds[0] = static_cast<uint8_t>(bds.size() >> 16);
  bds[1] = static_cast<uint8_t>(bds.size() >> 8);
  bds[2] = static_cast<uint8_t>(bds.size());
  bds[3] = flags;
  bds[10] = static_cast<uint8_t>(bits);
  return bds;
}
}  // namespace

TEST(GribNumbers, IbmFloats) {
  // The first octet holds the sign and an exponent of 16 biased by 64; the other three are a
  // fraction of 2^24. 0x41 gives 16^1 and 0x100000 gives 1/16, so the product is 1. In the next
  // row 0xC2 is negative with 16^2, and 0x76A000 / 2^24 x 256 = 118.625.
  const uint8_t one[4] = {0x41, 0x10, 0x00, 0x00};
  const uint8_t neg[4] = {0xC2, 0x76, 0xA0, 0x00};
  // A zero fraction means 0 whatever the exponent says; here the exponent is 2.
  const uint8_t zero[4] = {0x42, 0x00, 0x00, 0x00};
  const uint8_t small[4] = {0x3F, 0x10, 0x00, 0x00};  // 1/16 x 16^-1
  EXPECT_EQ(IbmFloatToDouble(one), 1.0);
  EXPECT_EQ(IbmFloatToDouble(neg), -118.625);
  EXPECT_EQ(IbmFloatToDouble(zero), 0.0);
  EXPECT_EQ(IbmFloatToDouble(small), 1.0 / 256);
}

TEST(GribNumbers, IntPower) {
  EXPECT_EQ(IntPower(10.0, 0), 1.0);
  EXPECT_EQ(IntPower(2.0, 10), 1024.0);
  // 0.001 has no exact binary form, so this check allows a few units in the last place. The powers
  // of 2 and the small whole results must match exactly.
  EXPECT_DOUBLE_EQ(IntPower(10.0, -3), 0.001);
  EXPECT_EQ(IntPower(2.0, -1), 0.5);
  EXPECT_EQ(IntPower(-3.0, 3), -27.0);
}

TEST(GribNumbers, IeeeBytes) {
  EXPECT_EQ(Ieee(1.0f), (std::vector<uint8_t>{0x3F, 0x80, 0x00, 0x00}));
  EXPECT_EQ(Ieee(-2.0f), (std::vector<uint8_t>{0xC0, 0x00, 0x00, 0x00}));
  EXPECT_EQ(Ieee(0.0f), (std::vector<uint8_t>{0, 0, 0, 0}));
  EXPECT_EQ(Ieee(-0.0f), (std::vector<uint8_t>{0x80, 0, 0, 0}));
  // 1e-40 lies below the smallest normal float, about 1.18e-38. Such denormals are written as
  // zero, and the next check shows that the sign bit survives.
  EXPECT_EQ(Ieee(1e-40f), (std::vector<uint8_t>{0, 0, 0, 0}));
  EXPECT_EQ(Ieee(-1e-40f), (std::vector<uint8_t>{0x80, 0, 0, 0}));
  EXPECT_EQ(Ieee(std::numeric_limits<float>::infinity()), (std::vector<uint8_t>{0x7F, 0x80, 0, 0}));
  EXPECT_EQ(Ieee(-std::numeric_limits<float>::infinity()), (std::vector<uint8_t>{0xFF, 0x80, 0, 0}));
  auto nan = Ieee(std::numeric_limits<float>::quiet_NaN());
  // Only the eight exponent bits are checked, seven here and the last one in the next octet. Sign
  // and payload of a NaN are left open.
  EXPECT_EQ(nan[0] & 0x7F, 0x7F);
  EXPECT_GE(nan[1], 0x80);
  // Every normal float comes out as its own big-endian bit pattern.
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> dist(-1e6f, 1e6f);
  // Includes the largest finite float and the smallest normal one, the two ends of the range that
  // must pass through bit for bit.
  for (float f : {9.999e20f, 3.4028235e38f, 1.17549435e-38f, 0.1f, 123.456f}) {
    uint32_t bits;
    // Copies the bits without breaking aliasing rules. The shifts below then give big-endian order
    // on a host of either byte order.
    std::memcpy(&bits, &f, 4);
    EXPECT_EQ(Ieee(f),
              (std::vector<uint8_t>{uint8_t(bits >> 24), uint8_t(bits >> 16), uint8_t(bits >> 8), uint8_t(bits)}))
        << f;
  }
  for (int i = 0; i < 1000; ++i) {
    float f = dist(rng);
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    ASSERT_EQ(Ieee(f),
              (std::vector<uint8_t>{uint8_t(bits >> 24), uint8_t(bits >> 16), uint8_t(bits >> 8), uint8_t(bits)}));
  }
}

TEST(GribNumbers, MissingPointCountCountsOnlyRealPoints) {
  // Octet by octet the map has 0, 4 and 8 zero bits. For 12 points the second octet counts only
  // its high half, 0000, hence 4; for 20 points the third adds the four zeros of its high half,
  // hence 8.
  const uint8_t map[3] = {0xFF, 0x0F, 0x00};
  EXPECT_EQ(MissingPointCount(map, 8), 0);
  EXPECT_EQ(MissingPointCount(map, 12), 4);
  EXPECT_EQ(MissingPointCount(map, 14), 4);  // the low unused bits count as present
  EXPECT_EQ(MissingPointCount(map, 20), 8);
  // No map means no point is missing.
  EXPECT_EQ(MissingPointCount(nullptr, 20), 0);
  EXPECT_EQ(ZeroBitCount[0], 8);
  EXPECT_EQ(ZeroBitCount[255], 0);
  EXPECT_EQ(ZeroBitCount[0x81], 6);
}

TEST(GribNumbers, UnpackEveryWidthWithAndWithoutBitmap) {
  std::mt19937_64 rng(42);
  for (int bits = 1; bits <= 32; ++bits) {
    // The shift is done in 64 bits because at a width of 32 a 32-bit shift would be undefined. A
    // width of 3 gives a mask of 7.
    const uint64_t mask = (bits == 64) ? ~0ull : ((1ull << bits) - 1);
    // With an odd count, each width that is not a multiple of 8 ends in the middle of an octet, so
    // the padded tail is tested too.
    std::vector<uint64_t> ints(37);
    for (auto& v : ints) v = rng() & mask;
    ints[0] = mask;  // the largest integer of the width
    ints[1] = 0;
    auto bds = MakeBds(ints, bits);
    std::vector<float> out(ints.size());
    UnpackBds(out.data(), Bytes{bds.data(), bds.size()}, nullptr, 0, bits, static_cast<int64_t>(ints.size()), -3.0, 0.5,
              nullptr);
    // The expected value is reference + scale x integer, worked out in double and rounded to float
    // once. Rounding earlier could differ in the last bit for the wide integers.
    for (size_t i = 0; i < ints.size(); ++i)
      ASSERT_EQ(out[i], static_cast<float>(-3.0 + 0.5 * static_cast<double>(ints[i]))) << bits << " " << i;

    // Bit map: every third point absent; the absent points take no packed bits.
    const size_t n = ints.size() + ints.size() / 2;
    // 37 integers give 55 points. Points 0 to 53 hold 36 present ones and point 54 is the 37th, so
    // the map uses up the packed data exactly. It takes 7 octets.
    std::vector<uint8_t> map((n + 7) / 8, 0);
    std::vector<bool> present(n);
    size_t used = 0;
    for (size_t i = 0; i < n && used < ints.size(); ++i) {
      present[i] = i % 3 != 1;
      if (present[i]) {
        // The first point is the highest bit of the first octet, so point 9 sets 0x40 in the
        // second.
        map[i / 8] |= static_cast<uint8_t>(0x80 >> (i % 8));
        ++used;
      }
    }
    std::vector<float> outMap(n);
    UnpackBds(outMap.data(), Bytes{bds.data(), bds.size()}, map.data(), map.size(), bits, static_cast<int64_t>(n), 1.0,
              2.0, nullptr);
    size_t k = 0;
    for (size_t i = 0; i < n; ++i) {
      if (present[i] && k < ints.size()) {
        // k moves on only at present points, which keeps it in step with the packed integers. The
        // macro evaluates its argument once, so the increment inside it is sound.
        ASSERT_EQ(outMap[i], static_cast<float>(1.0 + 2.0 * static_cast<double>(ints[k++]))) << bits << " " << i;
      } else if (!present[i]) {
        ASSERT_EQ(outMap[i], static_cast<float>(UndefinedValue));
      }
    }
  }
}

TEST(GribNumbers, UnpackSpecialCases) {
  // 0 bits: the reference everywhere.
  auto bds = MakeBds({}, 0);
  std::vector<float> out(5);
  // 2.75 is exact in a float, so plain equality will do.
  UnpackBds(out.data(), Bytes{bds.data(), bds.size()}, nullptr, 0, 0, 5, 2.75, 1.0, nullptr);
  for (float v : out) EXPECT_EQ(v, 2.75f);

  // An all-zero bit map: only undefined values, no packed data read.
  const uint8_t map[1] = {0};
  // The section holds only its 11-octet head although 8 bits per value are announced, so there are
  // no packed values to fall back on.
  UnpackBds(out.data(), Bytes{bds.data(), bds.size()}, map, 1, 8, 5, 0.0, 1.0, nullptr);
  for (float v : out) EXPECT_EQ(v, static_cast<float>(UndefinedValue));

  // Complex packing is refused with a note.
  std::string note;
  // The flag 0x40 in octet 4 marks complex packing. The data octets are ordinary, so the flag
  // alone has to cause the refusal.
  auto complex = MakeBds({1, 2, 3}, 8, 0x40);
  UnpackBds(out.data(), Bytes{complex.data(), complex.size()}, nullptr, 0, 8, 3, 0.0, 1.0,
            [&](const std::string& t) { note += t; });
  EXPECT_EQ(note, "*** Cannot decode complex packed fields n=3***\n");
  EXPECT_EQ(out[0], static_cast<float>(UndefinedValue));

  // Spherical harmonics: the first value is the IBM float of octets 12-15.
  std::vector<uint8_t> sh = MakeBds({0x41100000, 4, 6}, 32, 0x80);  // 1.0 then two 32-bit values
  // The octets 41 10 00 00 are read as 1.0 and are not scaled. The integers 4 and 6 after them go
  // through the scale of 0.5 and give 2 and 3.
  UnpackBds(out.data(), Bytes{sh.data(), sh.size()}, nullptr, 0, 32, 3, 0.0, 0.5, nullptr);
  EXPECT_EQ(out[0], 1.0f);
  EXPECT_EQ(out[1], 2.0f);
  EXPECT_EQ(out[2], 3.0f);

  // Packed data shorter than asked for never read past the section.
  auto shortBds = MakeBds({7}, 8);
  // One octet of data, five values asked for. The first is 7; bits past the end count as 0, so the
  // last comes out as the reference, 0.0.
  UnpackBds(out.data(), Bytes{shortBds.data(), shortBds.size()}, nullptr, 0, 8, 5, 0.0, 1.0, nullptr);
  EXPECT_EQ(out[0], 7.0f);
  EXPECT_EQ(out[4], 0.0f);
}
