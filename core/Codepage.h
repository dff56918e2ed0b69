// Windows-1252 <-> UTF-8. Core text is Windows-1252 bytes.
#pragma once

#include <string>
#include <string_view>

namespace cp {

// Every byte maps; the five undefined bytes map to U+FFFD... kept as their C1 code points.
std::string Win1252ToUtf8(std::string_view text);
// Text that may carry file names: a well-formed UTF-8 sequence (as a path
// names its file) is kept, every other byte is read as Windows-1252.
std::string MixedToUtf8(std::string_view text);
// A character with no Windows-1252 byte (or a broken UTF-8 sequence) becomes "?".
std::string Utf8ToWin1252(std::string_view text);
// The Unicode code point of one Windows-1252 byte.
char32_t Win1252ToCodePoint(unsigned char byte);
// The byte of a code point, or '?' when there is none.
char CodePointToWin1252(char32_t cp);

}  // namespace cp
