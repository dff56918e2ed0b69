#pragma once
// Compares written output with a committed reference under
// tests/data/reference/. On a difference it prints a line diff; with
// ZORVANT_UPDATE_REFERENCES=1 in the environment it rewrites the reference
// instead (review the change before committing it).
//
// Header-only, so the decoder's tests (which link nothing of the program)
// use the same helper.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace reference {

inline std::string Path(const std::string& name) { return std::string(ZORVANT_TEST_DATA) + "/reference/" + name; }

inline bool Updating() {
  const char* v = std::getenv("ZORVANT_UPDATE_REFERENCES");
  return v && std::string(v) == "1";
}

inline bool ReadAll(const std::string& path, std::string& out) {
  std::ifstream f(path, std::ios::binary);
  if (!f) return false;
  out.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  return true;
}

inline bool WriteAll(const std::string& path, const std::string& text) {
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(text.data(), static_cast<std::streamsize>(text.size()));
  return static_cast<bool>(f);
}

// Lines split at LF; the LF stays with its line, so a missing last line end
// and CR LF against LF show as differences.
inline std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  size_t at = 0;
  while (at < text.size()) {
    size_t lf = text.find('\n', at);
    size_t end = lf == std::string::npos ? text.size() : lf + 1;
    out.push_back(text.substr(at, end - at));
    at = end;
  }
  return out;
}

// A line as printed: CR as \r, other control bytes and bytes above 126 as \xNN.
inline std::string Shown(const std::string& line) {
  static const char* hex = "0123456789abcdef";
  std::string s;
  for (char c : line) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (u == '\n') continue;
    if (u == '\r') {
      s += "\\r";
      continue;
    }
    if (u < 32 || u > 126) {
      s += "\\x";
      s += hex[u >> 4];
      s += hex[u & 15];
    } else {
      s += c;
    }
  }
  return s;
}

// "-" lines only in the reference, "+" lines only in the output, with two
// lines of context; at most maxLines printed.
inline std::string LineDiff(const std::string& expected, const std::string& actual, size_t maxLines = 60) {
  const std::vector<std::string> a = Lines(expected), b = Lines(actual);
  // Common head and tail first, so the table below covers the changed middle only.
  size_t head = 0;
  while (head < a.size() && head < b.size() && a[head] == b[head]) ++head;
  size_t tail = 0;
  while (tail < a.size() - head && tail < b.size() - head && a[a.size() - 1 - tail] == b[b.size() - 1 - tail]) ++tail;
  const size_t n = a.size() - head - tail, m = b.size() - head - tail;
  std::vector<char> op;  // ' ', '-', '+' over the middle
  if (n * m <= 4'000'000) {
    std::vector<std::vector<uint32_t>> lcs(n + 1, std::vector<uint32_t>(m + 1, 0));
    for (size_t i = n; i-- > 0;)
      for (size_t j = m; j-- > 0;)
        lcs[i][j] = a[head + i] == b[head + j] ? lcs[i + 1][j + 1] + 1 : std::max(lcs[i + 1][j], lcs[i][j + 1]);
    size_t i = 0, j = 0;
    while (i < n || j < m) {
      if (i < n && j < m && a[head + i] == b[head + j]) {
        op.push_back(' '), ++i, ++j;
      } else if (i < n && (j == m || lcs[i + 1][j] >= lcs[i][j + 1])) {
        op.push_back('-'), ++i;
      } else {
        op.push_back('+'), ++j;
      }
    }
  } else {
    op.assign(n, '-');
    op.insert(op.end(), m, '+');
  }
  std::ostringstream out;
  size_t printed = 0;
  auto put = [&](char mark, size_t lineNo, const std::string& line) {
    if (printed++ < maxLines) out << mark << ' ' << lineNo << ": " << Shown(line) << '\n';
  };
  for (size_t k = head >= 2 ? head - 2 : 0; k < head; ++k) put(' ', k + 1, a[k]);
  size_t i = head, j = head;
  for (char c : op) {
    if (c == ' ') {
      put(' ', i + 1, a[i]), ++i, ++j;
    } else if (c == '-') {
      put('-', i + 1, a[i]), ++i;
    } else {
      put('+', j + 1, b[j]), ++j;
    }
  }
  for (size_t k = 0; k < std::min<size_t>(tail, 2); ++k) put(' ', i + k + 1, a[i + k]);
  if (printed > maxLines) out << "... " << (printed - maxLines) << " more lines\n";
  return out.str();
}

}  // namespace reference

// The text against a reference file given by its full path (the golden
// replays keep theirs beside the replay test).
inline void ExpectTextAsReferenceFile(const std::string& text, const std::string& path) {
  if (reference::Updating()) {
    EXPECT_TRUE(reference::WriteAll(path, text)) << "cannot write " << path;
    return;
  }
  std::string expected;
  if (!reference::ReadAll(path, expected)) {
    ADD_FAILURE() << "missing reference " << path << " (ZORVANT_UPDATE_REFERENCES=1 writes it)";
    return;
  }
  if (text == expected) return;
  ADD_FAILURE() << "output differs from " << path << " (" << text.size() << " vs " << expected.size()
                << " bytes; - reference, + output):\n"
                << reference::LineDiff(expected, text);
}

// The text against the reference file of that name (relative to
// tests/data/reference/).
inline void ExpectTextAsReference(const std::string& text, const std::string& name) {
  ExpectTextAsReferenceFile(text, reference::Path(name));
}

// The contents of a written file against its reference.
inline void ExpectSameAsReference(const std::string& writtenFile, const std::string& name) {
  std::string text;
  if (!reference::ReadAll(writtenFile, text)) {
    ADD_FAILURE() << "cannot read " << writtenFile;
    return;
  }
  ExpectTextAsReference(text, name);
}
