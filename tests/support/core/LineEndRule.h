// One table of line-end cases, run against Zorvant's readers and the
// converter's, so that the two programs read one file alike.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace lineend {

struct Row {
  const char* text;
  std::vector<std::string> lines;
};

inline const std::vector<Row>& Rows() {
  static const std::vector<Row> rows = {
      {"a\r\nb\nc", {"a", "b", "c"}},
      {"a\rb\rc\r", {"a", "b", "c"}},
      {"a\r\rb", {"a", "", "b"}},
      {"a\n\r\nb\r\n", {"a", "", "b"}},
      {"a\n\rb", {"a", "", "b"}},
      {"a\r\n\r\n", {"a", ""}},
      {"\r\n", {""}},
      {"\r", {""}},
      {"\n\n", {"", ""}},
      {"a", {"a"}},
      {"", {}},
  };
  return rows;
}

// A reader under test: the lines it reads from a file of this text.
using Reader = std::function<std::vector<std::string>(const std::string& text)>;

inline void ExpectRule(const Reader& read) {
  for (const Row& r : Rows()) {
    SCOPED_TRACE(testing::PrintToString(std::string(r.text)));
    EXPECT_EQ(read(r.text), r.lines);
  }
}

}  // namespace lineend
