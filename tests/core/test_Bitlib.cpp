/*
 * Converts literals between the text forms of binary data, which are armoured payload characters,
 * strings of '0' and '1', hexadecimal, decimal and Garmin frames, and compares each result with a
 * fixed value. A star stands for a bit that could not be decoded: the armour tests produce it, and
 * the text and number tests show what the later steps make of it. The frame tests build on the
 * checksum and then run framing and unframing against each other.
 */
#include "core/Bitlib.h"

#include <gtest/gtest.h>

TEST(Bitlib, ArmourCharacters) {
  EXPECT_EQ(PayloadToBits("0"), "000000");
  // 'W' is 87, less 48 gives 39 = 100111. The backquote is 96, and from there on 56 is taken off,
  // giving 40 = 101000.
  EXPECT_EQ(PayloadToBits("W"), "100111");
  EXPECT_EQ(PayloadToBits("`"), "101000");
  EXPECT_EQ(PayloadToBits("'"), "101000");
  EXPECT_EQ(PayloadToBits("w"), "111111");
  bool corrupt = false;
  EXPECT_EQ(PayloadToBits("0X", corrupt), "000000******");
  EXPECT_TRUE(corrupt);
  // corrupt is still true from the call before, so this also proves that a good payload resets it.
  EXPECT_EQ(PayloadToBits("0w", corrupt), "000000111111");
  EXPECT_FALSE(corrupt);
  EXPECT_EQ(ArmorCharToBits('x'), "******");
  // Where char is signed this byte is negative, so a range test on the upper end alone would let
  // it through.
  EXPECT_EQ(ArmorCharToBits('\xB0'), "******");
}

TEST(Bitlib, SixBitCharacters) {
  EXPECT_EQ(SixBitText("000001000010"), "AB");
  // Seven bits hold a complete 'A', yet a length that is no multiple of six empties the whole
  // text.
  EXPECT_EQ(SixBitText("0000010"), "");
  EXPECT_EQ(SixBitText("00000*"), "");
  EXPECT_EQ(SixBitToChar("000000"), '@');
  // 32 and 39 do not give the space and apostrophe of plain ASCII, so a bare offset calculation
  // fails here.
  EXPECT_EQ(SixBitToChar("100000"), '@');  // value 32
  EXPECT_EQ(SixBitToChar("100111"), '`');  // value 39
  EXPECT_EQ(SixBitToChar("111111"), '?');
  EXPECT_EQ(SixBitToChar("011111"), '_');
  EXPECT_EQ(SixBitToChar("100001"), '!');
  EXPECT_EQ(SixBitToChar("10"), '@');
}

TEST(Bitlib, Numbers) {
  EXPECT_EQ(TwosComplementToInt("11111111"), -1);
  EXPECT_EQ(TwosComplementToInt("10000000"), -128);
  EXPECT_EQ(TwosComplementToInt("01111111"), 127);
  // The first bit is the sign and the rest the magnitude; two's complement would read 1001 as -7.
  EXPECT_EQ(SignMagnitudeToInt("1001"), -1);
  EXPECT_EQ(SignMagnitudeToInt("0001"), 1);
  EXPECT_EQ(BitsToInt(""), 0);
  EXPECT_EQ(BitsToInt("101"), 5);
  // One undecoded bit makes the whole number 0, which a caller cannot tell from a real zero.
  EXPECT_EQ(BitsToInt("1*1"), 0);
  EXPECT_EQ(TwosComplementToInt("1*"), 0);
  // 32 bits and more wrap into the int32 range.
  EXPECT_EQ(BitsToInt(std::string(32, '1')), -1);
  EXPECT_EQ(BitsToInt("1" + std::string(32, '0')), 0);
  EXPECT_EQ(BitsToInt(std::string(80, '1')), -1);
  // The set bit is bit 40, so the low 32 bits that remain are all zero.
  EXPECT_EQ(TwosComplementToInt("1" + std::string(40, '0')), 0);
  EXPECT_EQ(InvertBits("0110"), "1001");
  std::string b = "0111";
  IncrementBits(b);
  EXPECT_EQ(b, "1000");
  b = "1111";
  IncrementBits(b);
  EXPECT_EQ(b, "0000");
  EXPECT_EQ(IntToBinText(5, 6), "000101");
  // The width wins over the value: the four lowest bits stay, the others are cut off.
  EXPECT_EQ(IntToBinText(0xFF, 4), "1111");
  EXPECT_EQ(IntToBinText(1, 0), "");
}

TEST(Bitlib, HexTexts) {
  EXPECT_EQ(HexDigitToBits('A'), "1010");
  EXPECT_EQ(HexDigitToBits('a'), "1010");
  EXPECT_EQ(HexDigitToBits('G'), "");
  EXPECT_EQ(HexToDecimalText("FF"), "255");
  EXPECT_EQ(HexToDecimalText("ff"), "255");
  EXPECT_EQ(HexToDecimalText(""), "0");
  EXPECT_EQ(HexToDecimalText("FFFFFFFF"), "-1");
  EXPECT_EQ(HexToDecimalText("1FFFFFFFFFF"), "-1");
  EXPECT_EQ(DecimalToHexText("10"), "0000000A");
  EXPECT_EQ(DecimalToHexText("-1"), "FFFFFFFF");
  EXPECT_EQ(DecimalToHexText("x"), "00000000");
  EXPECT_EQ(DecimalToHexText(""), "00000000");
  // The control byte 0A is left out of the printable text.
  EXPECT_EQ(HexToPrintable("41420A43"), "ABC");
  EXPECT_EQ(HexToPrintable("414"), "");
  EXPECT_EQ(ReverseHexBytes("A1B2C3"), "C3B2A1");
  EXPECT_EQ(ReverseHexBytes("A1B"), "");
  EXPECT_EQ(LittleEndianHexToDecimal("3412"), "4660");
  EXPECT_EQ(HexToBytes("41ff00"), std::string("A\xFF\0", 3));
  // A trailing single digit is dropped here, whereas HexToPrintable answers odd lengths with an
  // empty text.
  EXPECT_EQ(HexToBytes("414"), "A");
  EXPECT_EQ(BytesToHex(std::string("\x10\xFE\0", 3)), "10FE00");
}

TEST(Bitlib, GarminFrames) {
  // 0A + 01 = 0B, and 100 - 0B = F5 in hexadecimal: bytes and checksum add up to zero modulo 256.
  EXPECT_EQ(GarminChecksumHex("0A01"), "F5");
  EXPECT_EQ(GarminChecksumHex("0A0"), "");
  EXPECT_EQ(GarminChecksumHex("FE00"), "02");
  EXPECT_FALSE(IsGarminFrameHex("10061003"));
  EXPECT_TRUE(IsGarminFrameHex("10FE00021003"));
  EXPECT_FALSE(IsGarminFrameHex("11FE00021003"));

  std::string packet;
  EXPECT_TRUE(UnframeGarminHex("10FE00021003", packet));
  EXPECT_EQ(packet, "FE00");
  // A data byte 0x10 travels doubled and comes back once.
  std::string frame = FrameGarminHex("0A0110");
  EXPECT_EQ(frame, "100A011010" + GarminChecksumHex("0A0110") + "1003");
  EXPECT_TRUE(UnframeGarminHex(frame, packet));
  EXPECT_EQ(packet, "0A0110");
  // Bytes that merely contain the digits 1 and 0 are left alone.
  frame = FrameGarminHex("210105");
  EXPECT_TRUE(UnframeGarminHex(frame, packet));
  EXPECT_EQ(packet, "210105");
  // A checksum of 0x10 is doubled too: 0xF0 sums to 0xF0, checksum 0x10.
  EXPECT_EQ(FrameGarminHex("F000"), "10F00010101003");
  // Lower-case input is accepted and the packet comes back in upper case.
  EXPECT_TRUE(UnframeGarminHex("10f00010101003", packet));
  EXPECT_EQ(packet, "F000");
  // Wrong checksum is flagged, the packet still returned.
  EXPECT_FALSE(UnframeGarminHex("10FE00031003", packet));
  EXPECT_EQ(packet, "FE00");
  // Short frames read nothing past their end.
  for (const char* s : {"", "10", "101003", "10001003", "1"}) {
    EXPECT_FALSE(UnframeGarminHex(s, packet)) << s;
  }
}
