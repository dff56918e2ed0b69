// The converter's one line-end rule: a line ends at CR LF, LF or a lone CR,
// as in the files a user edits on any system.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace grib {

// A UTF-8 byte-order mark that an editor put at the start of a file is not
// part of its first line.
inline std::string_view WithoutByteOrderMark(std::string_view text) {
  return text.substr(0, 3) == "\xEF\xBB\xBF" ? text.substr(3) : text;
}

// Skips the byte-order mark of a file read from its start.
inline void SkipByteOrderMark(std::FILE* f) {
  const int a = std::fgetc(f);
  if (a == 0xEF) {
    const int b = std::fgetc(f);
    if (b == 0xBB && std::fgetc(f) == 0xBF) return;
  }
  std::rewind(f);
}

// The length of the line end that begins with c when next follows it (-1
// at the end of the text): 2 for CR LF, 1 for a lone CR or LF, 0 when c ends
// no line. Every reader of the converter splits by it.
constexpr int LineEndLength(int c, int next) { return c == '\n' ? 1 : c == '\r' ? (next == '\n' ? 2 : 1) : 0; }

// The line that starts at start ends before the returned index; next is
// where the following line starts.
inline size_t LineEnd(std::string_view text, size_t start, size_t& next) {
  auto at = [&text](size_t i) { return i < text.size() ? static_cast<unsigned char>(text[i]) : -1; };
  size_t end = start;
  while (end < text.size() && LineEndLength(at(end), -1) == 0) ++end;
  next = end + static_cast<size_t>(LineEndLength(at(end), at(end + 1)));
  return end;
}

// The lines of a text without their line ends; a text that ends with a line
// end has no empty last line.
inline std::vector<std::string> SplitLines(std::string_view text) {
  std::vector<std::string> lines;
  size_t start = 0, next = 0;
  while (start < text.size()) {
    const size_t end = LineEnd(text, start, next);
    lines.emplace_back(text.substr(start, end - start));
    start = next;
  }
  return lines;
}

// Reads the next line of f without its line end, keeping at most maxChars
// characters of it (the rest of a longer line is dropped); false at the end.
inline bool ReadTextLine(std::FILE* f, std::string& line, size_t maxChars = std::string::npos) {
  line.clear();
  int c = std::fgetc(f);
  if (c == EOF) return false;
  for (; c != EOF; c = std::fgetc(f)) {
    int next = -1;
    if (c == '\r' && (next = std::fgetc(f)) != EOF) std::ungetc(next, f);
    if (const int ends = LineEndLength(c, next)) {
      if (ends == 2) std::fgetc(f);
      break;
    }
    if (line.size() < maxChars) line.push_back(static_cast<char>(c));
  }
  return true;
}

}  // namespace grib
