// Bit texts ("0"/"1", most significant first), the AIS six-bit armour and
// character set, hex texts (two digits per byte) and the Garmin frame helpers.
// All routines are pure; bad input gives 0 or an empty text, never a read
// past the end of the text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The binary digits of value, most significant first, exactly `digits` of
// them (the low `digits` bits; 0 or less gives an empty text, at most 64).
std::string IntToBinText(uint64_t value, int32_t digits);

// Six bits of an armoured payload character; "******" outside the armour.
std::string ArmorCharToBits(char ch);
// Six-bit value of an armoured payload character, -1 outside the armour.
int ArmorCharValue(char ch);
// Bit text of an armoured payload, six bits per character. A character
// outside the armour appends "******" (so the result is no bit text) and
// sets corrupt; the caller decides how to report it.
std::string PayloadToBits(const std::string& payload, bool& corrupt);
std::string PayloadToBits(const std::string& payload);

// Character of the AIS six-bit set ("@" for value 32 and for a text that is
// not a six-bit value, "`" for value 39).
char SixBitToChar(const std::string& bits);
char SixBitValueToChar(uint32_t value);
// One character per six bits; empty unless a bit text whose length is a
// multiple of 6.
std::string SixBitText(const std::string& bits);

bool IsBitText(std::string_view text);
// Unsigned value, wrapped into the int32 range; 0 when not a bit text.
int32_t BitsToInt(std::string_view bits);
int32_t SignMagnitudeToInt(std::string_view bits);
int32_t TwosComplementToInt(std::string_view bits);
std::string InvertBits(const std::string& bits);
// Plus one, carry to the left, the top carry dropped.
void IncrementBits(std::string& bits);

// Four bits of a hex digit (either case); empty for any other character.
std::string HexDigitToBits(char ch);
// Value of a hex digit (either case), -1 for any other character.
int HexDigitValue(char ch);
// Decimal text of the hex value, wrapped into the int32 range.
std::string HexToDecimalText(const std::string& hex);
// Eight hex digits of the 32-bit value of a decimal text ("10" -> "0000000A");
// a text that is not an integer gives "00000000".
std::string DecimalToHexText(const std::string& decimal);
// Printable characters (32..126) of the bytes; empty for an odd length.
std::string HexToPrintable(const std::string& hex);
// The two-digit groups in reverse order; empty for an odd length.
std::string ReverseHexBytes(const std::string& hex);
// Raw bytes (length / 2 of them); a digit outside the hex set counts 0.
std::string HexToBytes(const std::string& hex);
std::string BytesToHex(const std::string& bytes);
// Decimal text of a hex text given least significant byte first.
std::string LittleEndianHexToDecimal(const std::string& hex);

// Two hex digits of the two's complement of the byte sum modulo 256; empty
// for an odd length.
std::string GarminChecksumHex(const std::string& packetHex);
// A whole frame: longer than 10 characters, "10" first, "1003" last.
bool IsGarminFrameHex(const std::string& hex);
// Packet (id, size, data) of a whole frame with the DLE stuffing undone.
// True when the frame's checksum is right; a frame too short to hold a
// checksum, id and size gives false.
bool UnframeGarminHex(const std::string& frameHex, std::string& packetHex);
// The frame of a packet: DLE, packet and checksum with every 0x10 byte
// doubled, DLE ETX.
std::string FrameGarminHex(const std::string& packetHex);
