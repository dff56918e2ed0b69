// Helpers for the converter tests: temporary folders, whole files, references.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "Reference.h"

namespace gribtest {

// Resolves test files below two compile-time folders, reads and writes them whole, and turns
// decoder or command output back into numbers that tests can compare. The two listing parsers both
// rest on Numbers, which splits text at blanks, so they differ only in how they find where a
// record begins. Files are opened in binary mode, which keeps CR LF line ends exactly as written.
inline std::string Data(const std::string& name) { return std::string(ZORVANT_TEST_DATA) + "/grib/" + name; }
inline std::string Corpus(const std::string& name) { return std::string(ZORVANT_CORPUS) + "/grib1/" + name; }

// A file that cannot be opened gives the same empty string as an empty one, so a test that must
// tell them apart has to check existence too.
inline std::string ReadFile(const std::string& path) {
  std::string s;
  if (FILE* f = std::fopen(path.c_str(), "rb")) {
    char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
    std::fclose(f);
  }
  return s;
}

inline void WriteFile(const std::string& path, const std::string& text) {
  FILE* f = std::fopen(path.c_str(), "wb");
  // ASSERT_NE returns from this helper only, which is why it must be void; the calling test
  // carries on after the failure.
  ASSERT_NE(f, nullptr) << path;
  std::fwrite(text.data(), 1, text.size(), f);
  std::fclose(f);
}

struct TempDir {
  std::string path;
  TempDir() {
    std::string tmpl = std::filesystem::temp_directory_path().string() + "/aeolyx_test_XXXXXX";
    // mkdtemp replaces the XXXXXX in place, so it needs a writable, null-terminated copy.
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    path = mkdtemp(buf.data());
  }
  ~TempDir() {
    std::error_code ec;
    // The error code overload keeps a failed cleanup from throwing out of the destructor. Symbolic
    // links are removed themselves, not what they point to.
    std::filesystem::remove_all(path, ec);
  }
  std::string operator/(const std::string& name) const { return path + "/" + name; }
};

// Compares text with the committed reference of the decoder's tests.
inline void ExpectReference(const std::string& text, const std::string& name) {
  ExpectTextAsReference(text, "grib/" + name);
}

// Whitespace-separated numbers of a text.
inline std::vector<double> Numbers(const std::string& text) {
  std::vector<double> out;
  const char* p = text.data();
  const char* end = p + text.size();
  while (p < end) {
    while (p < end && (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n')) ++p;
    if (p >= end) break;
    double v = 0;
    // from_chars ignores the C locale, so a decimal point parses the same under a comma locale.
    auto r = std::from_chars(p, end, v);
    // Skipping to the next blank guarantees progress: "12abc 5" gives 12, passes over abc, then
    // gives 5.
    if (r.ec != std::errc()) {
      while (p < end && !(*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n')) ++p;
      continue;
    }
    out.push_back(v);
    p = r.ptr;
  }
  return out;
}

// The value column of a grib_get_data listing, one list per record.
inline std::vector<std::vector<double>> ParseValueListing(const std::string& text) {
  std::vector<std::vector<double>> recs;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(pos, end - pos);
    pos = end + 1;
    if (line.rfind("Latitude", 0) == 0) {
      recs.emplace_back();
      continue;
    }
    std::vector<double> n = Numbers(line);
    // Only lines of exactly three numbers count, the third being the value; those before the first
    // "Latitude" header are dropped.
    if (!recs.empty() && n.size() == 3) recs.back().push_back(n[2]);
  }
  return recs;
}

// The records of a text dump with simple headers.
inline std::vector<std::vector<double>> ParseTextDump(const std::string& text,
                                                      std::vector<std::pair<long, long>>* dims = nullptr) {
  std::vector<std::vector<double>> recs;
  std::vector<double> n = Numbers(text);
  size_t i = 0;
  // Each record is two dimensions, then their product in values: "3 1 7 8 9 2 2 1 2 3 4" gives
  // {7,8,9} and {1,2,3,4}. A cut last record is kept short.
  while (i + 1 < n.size()) {
    long a = static_cast<long>(n[i]), b = static_cast<long>(n[i + 1]);
    i += 2;
    if (dims) dims->push_back({a, b});
    long count = b == 1 ? a : a * b;
    recs.emplace_back();
    for (long k = 0; k < count && i < n.size(); ++k) recs.back().push_back(n[i++]);
  }
  return recs;
}

inline bool HaveEcCodes() { return access("/usr/bin/grib_get_data", X_OK) == 0; }

// Collects standard output only and drops the exit status, so a failed command may look like one
// that printed nothing.
inline std::string RunCommand(const std::string& cmd) {
  std::string out;
  if (FILE* f = popen(cmd.c_str(), "r")) {
    char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
    pclose(f);
  }
  return out;
}

}  // namespace gribtest
