/*
 * Converts between numbers, strings of '0' and '1' characters, six-bit payload characters, hex
 * text and raw bytes, and packs hex packets into a byte-stuffed frame with a checksum. Bit strings
 * run from the most significant bit, and the bit readers go through BitSum and WrapInt32, so a
 * result keeps the low 32 bits of what was read. Malformed input mostly gives a neutral value such
 * as 0, '@' or an empty string, so a caller that must tell it from real data has to test
 * beforehand. The functions share no changing state.
 */
#include "Bitlib.h"

#include <algorithm>

namespace {

const char kHexDigits[] = "0123456789ABCDEF";

// Sum of the bits as an unsigned value modulo 2^64; bits beyond 64 places
// are shifted out, which is the wrap the int32 results need.
uint64_t BitSum(std::string_view bits) {
  uint64_t v = 0;
  for (char c : bits) v = (v << 1) | (c == '1' ? 1u : 0u);
  return v;
}

// Goes through uint32_t to drop the high half first: 0xFFFFFFFF becomes -1.
int32_t WrapInt32(uint64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(v)); }

std::string IntText(int64_t v) {
  if (v == 0) return "0";
  bool neg = v < 0;
  // Negating in unsigned arithmetic also works for the lowest int64_t, whose magnitude has no
  // signed counterpart.
  uint64_t u = neg ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
  char buf[24];
  int n = 0;
  while (u > 0) {
    // Digits come out lowest first, so the buffer is read backwards below.
    buf[n++] = static_cast<char>('0' + u % 10);
    u /= 10;
  }
  std::string out = neg ? "-" : "";
  while (n > 0) out += buf[--n];
  return out;
}

std::string UpperHex(const std::string& hex) {
  std::string out = hex;
  for (char& c : out)
    if (c >= 'a' && c <= 'f') c = static_cast<char>(c - 32);
  return out;
}

std::string ByteHex(unsigned v) {
  std::string s(2, '0');
  s[0] = kHexDigits[(v >> 4) & 15];
  s[1] = kHexDigits[v & 15];
  return s;
}

}  // namespace

// Value bits above the requested digits are dropped and missing ones are zeros: 5 in 6 digits is
// "000101", in 2 digits "01". More than 64 digits are cut to 64, which also keeps the shift in
// range.
std::string IntToBinText(uint64_t value, int32_t digits) {
  if (digits <= 0) return std::string();
  if (digits > 64) digits = 64;
  std::string out(static_cast<size_t>(digits), '0');
  for (int32_t i = 0; i < digits; ++i)
    if ((value >> i) & 1u) out[static_cast<size_t>(digits - 1 - i)] = '1';
  return out;
}

// Maps the characters to 0..63 in three runs: '0'..'W' give 0..39, the backquote or apostrophe 40,
// and 'a'..'w' 41..63. Anything else gives -1.
int ArmorCharValue(char ch) {
  unsigned char c = static_cast<unsigned char>(ch);
  if (c >= 48 && c <= 87) return c - 48;
  if (c == '`' || c == '\'') return 40;
  if (c >= 97 && c <= 119) return c - 56;
  return -1;
}

std::string ArmorCharToBits(char ch) {
  int v = ArmorCharValue(ch);
  if (v < 0) return "******";
  return IntToBinText(static_cast<uint64_t>(v), 6);
}

std::string PayloadToBits(const std::string& payload, bool& corrupt) {
  corrupt = false;
  std::string out;
  out.reserve(payload.size() * 6);
  for (char ch : payload) {
    int v = ArmorCharValue(ch);
    if (v < 0) {
      corrupt = true;
      // A bad character still takes six places, so the fields after it keep their bit offsets. The
      // asterisks fail IsBitText, so a number read across them becomes 0.
      out += "******";
      continue;
    }
    for (int b = 5; b >= 0; --b) out += ((v >> b) & 1) ? '1' : '0';
  }
  return out;
}

std::string PayloadToBits(const std::string& payload) {
  bool corrupt = false;
  return PayloadToBits(payload, corrupt);
}

// Values 0..31 map to '@' and the characters after it, so 1 is 'A'; the others keep their own
// ASCII code, so 48 is '0'. The exceptions are 32, which gives '@' instead of a space, and 39,
// which gives a backquote.
char SixBitValueToChar(uint32_t value) {
  value &= 63u;
  if (value < 32) return static_cast<char>(64 + value);
  if (value == 32) return '@';
  if (value == 39) return '`';
  return static_cast<char>(value);
}

char SixBitToChar(const std::string& bits) {
  if (bits.size() != 6 || !IsBitText(bits)) return '@';
  return SixBitValueToChar(static_cast<uint32_t>(BitSum(bits)));
}

std::string SixBitText(const std::string& bits) {
  if (bits.size() % 6 != 0 || !IsBitText(bits)) return std::string();
  std::string out;
  out.reserve(bits.size() / 6);
  for (size_t i = 0; i < bits.size(); i += 6)
    out += SixBitValueToChar(static_cast<uint32_t>(BitSum(std::string_view(bits).substr(i, 6))));
  return out;
}

// True for an empty text too, which is why the signed readers test for empty before looking at the
// first bit.
bool IsBitText(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c == '0' || c == '1'; });
}

int32_t BitsToInt(std::string_view bits) {
  if (!IsBitText(bits)) return 0;
  return WrapInt32(BitSum(bits));
}

// The first bit is only the sign and the rest is the magnitude: "1101" is -5, where
// TwosComplementToInt reads -3.
int32_t SignMagnitudeToInt(std::string_view bits) {
  if (!IsBitText(bits) || bits.empty()) return 0;
  if (bits[0] == '1') return WrapInt32(0 - BitSum(bits.substr(1)));
  return WrapInt32(BitSum(bits));
}

int32_t TwosComplementToInt(std::string_view bits) {
  if (!IsBitText(bits) || bits.empty()) return 0;
  uint64_t v = BitSum(bits);
  if (bits[0] == '1' && bits.size() < 64) {
    // Minus (inverted plus one) is the value less 2^n.
    uint64_t magnitude = ((~v) + 1) & ((uint64_t{1} << bits.size()) - 1);
    return WrapInt32(0 - magnitude);
  }
  return WrapInt32(v);
}

std::string InvertBits(const std::string& bits) {
  std::string out = bits;
  for (char& c : out) {
    if (c == '0') c = '1';
    else if (c == '1') c = '0';
  }
  return out;
}

// Carries from the right: "0111" becomes "1000". The length never grows, so "111" wraps to "000".
void IncrementBits(std::string& bits) {
  for (size_t i = bits.size(); i > 0; --i) {
    if (bits[i - 1] == '0') {
      bits[i - 1] = '1';
      return;
    }
    bits[i - 1] = '0';
  }
}

int HexDigitValue(char ch) {
  if (ch >= '0' && ch <= '9') return ch - '0';
  if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
  if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
  return -1;
}

std::string HexDigitToBits(char ch) {
  int v = HexDigitValue(ch);
  if (v < 0) return std::string();
  return IntToBinText(static_cast<uint64_t>(v), 4);
}

std::string HexToDecimalText(const std::string& hex) {
  uint64_t v = 0;
  // A character that is no hex digit counts as 0 but still takes a place. Only the low 32 bits
  // survive, read as signed, so "FFFFFFFF" gives "-1".
  for (char c : hex) v = v * 16 + static_cast<uint64_t>(std::max(HexDigitValue(c), 0));
  return IntText(WrapInt32(v));
}

std::string DecimalToHexText(const std::string& decimal) {
  // Accept an optional sign and digits; anything else is no number.
  bool neg = false;
  size_t i = 0;
  if (!decimal.empty() && (decimal[0] == '-' || decimal[0] == '+')) {
    neg = decimal[0] == '-';
    i = 1;
  }
  uint64_t v = 0;
  if (i >= decimal.size()) return "00000000";
  for (; i < decimal.size(); ++i) {
    char c = decimal[i];
    if (c < '0' || c > '9') return "00000000";
    v = v * 10 + static_cast<uint64_t>(c - '0');
    // Testing after each digit stops v long before it could overflow 64 bits.
    if (v > 0xFFFFFFFFull * 2) return "00000000";  // far outside 32 bits
  }
  // Unsigned negation gives the two's complement pattern, so "-1" becomes "FFFFFFFF".
  if (neg) v = 0 - v;
  std::string bits = IntToBinText(v & 0xFFFFFFFFull, 32);
  std::string out;
  for (size_t g = 0; g < 32; g += 4) out += kHexDigits[BitSum(std::string_view(bits).substr(g, 4))];
  return out;
}

std::string HexToPrintable(const std::string& hex) {
  if (hex.size() % 2 != 0) return std::string();
  std::string out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) {
    int hi = std::max(HexDigitValue(hex[i]), 0), lo = std::max(HexDigitValue(hex[i + 1]), 0);
    int v = hi * 16 + lo;
    // Bytes outside printable ASCII are left out without a substitute, so the result can be
    // shorter than the byte count.
    if (v >= 32 && v <= 126) out += static_cast<char>(v);
  }
  return out;
}

std::string ReverseHexBytes(const std::string& hex) {
  if (hex.size() % 2 != 0) return std::string();
  std::string out;
  out.reserve(hex.size());
  for (size_t i = hex.size(); i >= 2; i -= 2) out.append(hex, i - 2, 2);
  return out;
}

std::string HexToBytes(const std::string& hex) {
  std::string out;
  out.reserve(hex.size() / 2);
  for (size_t i = 0; i + 1 < hex.size(); i += 2) {
    int hi = std::max(HexDigitValue(hex[i]), 0), lo = std::max(HexDigitValue(hex[i + 1]), 0);
    out += static_cast<char>(hi * 16 + lo);
  }
  return out;
}

std::string BytesToHex(const std::string& bytes) {
  std::string out;
  out.reserve(bytes.size() * 2);
  for (char c : bytes) out += ByteHex(static_cast<unsigned char>(c));
  return out;
}

// Reverses the bytes before reading them: "0100" becomes "0001" and gives "1". Only a full
// four-byte value can come out negative.
std::string LittleEndianHexToDecimal(const std::string& hex) {
  std::string bits;
  for (char c : ReverseHexBytes(hex)) bits += HexDigitToBits(c);
  return IntText(BitsToInt(bits));
}

std::string GarminChecksumHex(const std::string& packetHex) {
  if (packetHex.size() % 2 != 0) return std::string();
  unsigned sum = 0;
  for (char c : HexToBytes(packetHex)) sum = (sum + static_cast<unsigned char>(c)) & 0xFFu;
  // The checksum brings the byte sum to 0 modulo 256: 0A and 02 add up to 12, so it is 244, or
  // "F4". The final mask turns 256 into 0 when the sum is 0.
  return ByteHex((256u - sum) & 0xFFu);
}

bool IsGarminFrameHex(const std::string& hex) {
  if (hex.size() <= 10) return false;
  std::string up = UpperHex(hex);
  return up.compare(0, 2, "10") == 0 && up.compare(up.size() - 4, 4, "1003") == 0;
}

bool UnframeGarminHex(const std::string& frameHex, std::string& packetHex) {
  packetHex.clear();
  std::string up = UpperHex(frameHex);
  if (up.size() < 6) return false;
  // Cuts off the leading "10" and the closing "1003", six digits in all.
  std::string body = up.substr(2, up.size() - 6);
  std::string bytes;
  for (size_t i = 0; i + 1 < body.size(); i += 2) {
    bytes.append(body, i, 2);
    // A doubled "10" stands for one data byte, so its second copy is skipped. Stepping by whole
    // bytes keeps a "10" that straddles two bytes, as in "0102" or "2103", from matching.
    if (body.compare(i, 2, "10") == 0 && i + 3 < body.size() && body.compare(i + 2, 2, "10") == 0) i += 2;
  }
  if (bytes.size() < 2) return false;
  std::string checksum = bytes.substr(bytes.size() - 2);
  packetHex = bytes.substr(0, bytes.size() - 2);
  // A packet holds at least its id and its size.
  return packetHex.size() >= 4 && GarminChecksumHex(packetHex) == checksum;
}

std::string FrameGarminHex(const std::string& packetHex) {
  std::string packet = UpperHex(packetHex);
  if (packet.size() % 2 != 0) packet.pop_back();
  std::string all = packet + GarminChecksumHex(packet);
  std::string out = "10";
  for (size_t i = 0; i + 1 < all.size(); i += 2) {
    out.append(all, i, 2);
    // Doubling covers the checksum too, so a lone "10" inside the frame cannot be taken for the
    // start of the closing "1003". Packet "0A0210" has checksum E4 and becomes "100A021010E41003".
    if (all.compare(i, 2, "10") == 0) out += "10";
  }
  out += "1003";
  return out;
}
