/*
 * Converts text between Windows-1252 and UTF-8, with Unicode code points as the step in between.
 * Towards UTF-8 each byte goes through Win1252ToCodePoint and AppendUtf8, while MixedToUtf8 first
 * lets Utf8SequenceAt pick out sequences that are copied as they stand. In the other direction
 * Utf8ToWin1252 decodes a sequence and CodePointToWin1252 looks up its byte. Both lookups share
 * the table kHigh, so they stay inverse to each other as long as its entries are distinct.
 */
#include "Codepage.h"

namespace cp {
namespace {
// 0x80..0x9F; 0 where the code page leaves the byte undefined.
constexpr char16_t kHigh[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
                                0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
                                0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// The lead byte carries the length mark and the top bits, each following byte six more. 0x20AC
// gives E2 82 AC. The value is not checked here.
void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}
// The length of the well-formed UTF-8 sequence of two or more bytes at i
// (no overlong form, no surrogate, at most U+10FFFF), else 0.
size_t Utf8SequenceAt(std::string_view text, size_t i) {
  const unsigned char b = static_cast<unsigned char>(text[i]);
  // C0 and C1 could only start overlong forms and F5 upwards would pass U+10FFFF, so they get
  // length 0. The size test on the next line must come before the loop reads the following bytes.
  const size_t len = b >= 0xC2 && b <= 0xDF ? 2 : (b & 0xF0) == 0xE0 ? 3 : b >= 0xF0 && b <= 0xF4 ? 4 : 0;
  if (len == 0 || i + len > text.size()) return 0;
  char32_t c = b & (len == 2 ? 0x1F : len == 3 ? 0x0F : 0x07);
  for (size_t k = 1; k < len; ++k) {
    const unsigned char t = static_cast<unsigned char>(text[i + k]);
    if ((t & 0xC0) != 0x80) return 0;
    c = (c << 6) | (t & 0x3F);
  }
  // The lead byte alone cannot rule these out: E0 80 80 passes the bit tests but decodes to 0,
  // below the three-byte minimum of 0x800.
  if (len == 3 && (c < 0x800 || (c >= 0xD800 && c <= 0xDFFF))) return 0;
  if (len == 4 && (c < 0x10000 || c > 0x10FFFF)) return 0;
  return len;
}
}  // namespace

std::string MixedToUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 4);
  for (size_t i = 0; i < text.size();) {
    // A lone E9 followed by a space fails the check and is read as Windows-1252, giving C3 A9; the
    // pair C3 A9 is already well formed and stays one character.
    const size_t len = static_cast<unsigned char>(text[i]) >= 0x80 ? Utf8SequenceAt(text, i) : 0;
    if (len > 0) {
      out.append(text.substr(i, len));
      i += len;
    } else {
      AppendUtf8(out, Win1252ToCodePoint(static_cast<unsigned char>(text[i])));
      ++i;
    }
  }
  return out;
}

char32_t Win1252ToCodePoint(unsigned char byte) {
  if (byte >= 0x80 && byte < 0xA0) return kHigh[byte - 0x80];
  return byte;
}

char CodePointToWin1252(char32_t c) {
  // Outside 0x80..0x9F byte and code point are equal. Inside that range the table decides: 0x81
  // finds its own entry, 0x80 has none and gives '?'.
  if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return static_cast<char>(c);
  for (int i = 0; i < 32; ++i) {
    if (kHigh[i] == c) return static_cast<char>(0x80 + i);
  }
  return '?';
}

std::string Win1252ToUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 4);
  for (char ch : text) AppendUtf8(out, Win1252ToCodePoint(static_cast<unsigned char>(ch)));
  return out;
}

std::string Utf8ToWin1252(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  const size_t n = text.size();
  while (i < n) {
    unsigned char b = static_cast<unsigned char>(text[i]);
    if (b < 0x80) {
      out += static_cast<char>(b);
      ++i;
      continue;
    }
    int len = (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 0;
    if (len == 0 || i + static_cast<size_t>(len) > n) {
      out += '?';
      ++i;
      continue;
    }
    char32_t c = b & (len == 2 ? 0x1F : len == 3 ? 0x0F : 0x07);
    bool ok = true;
    for (int k = 1; k < len; ++k) {
      unsigned char cb = static_cast<unsigned char>(text[i + static_cast<size_t>(k)]);
      if ((cb & 0xC0) != 0x80) {
        ok = false;
        break;
      }
      c = (c << 6) | (cb & 0x3F);
    }
    if (!ok) {
      out += '?';
      // Only the lead byte is dropped, so decoding resumes at the byte right after it: E2 41 42
      // becomes "?AB".
      ++i;
      continue;
    }
    out += CodePointToWin1252(c);
    i += static_cast<size_t>(len);
  }
  return out;
}

}  // namespace cp
