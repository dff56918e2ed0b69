// Zorvant's readers under the line-end table that the converter's readers
// run too.
#include <gtest/gtest.h>

#include <functional>

#include "Fakes.h"
#include "LineEndRule.h"
#include "core/IniFile.h"
#include "core/Readfile.h"
#include "core/TextFile.h"

TEST(LineEndRule, ZorvantsReadersTakeEveryLineEnd) {
  TempDir dir;
  const std::string path = dir.file("lines.txt");
  lineend::ExpectRule([](const std::string& text) { return tf::SplitLines(text); });
  // The reader of text files, line by line.
  lineend::ExpectRule([&path](const std::string& text) {
    WriteFile(path, text);
    tf::TextReader reader(path);
    std::vector<std::string> lines;
    std::string line;
    while (reader.ReadLine(line)) lines.push_back(line);
    EXPECT_FALSE(reader.Failed());
    return lines;
  });
  // The reader of data, track, log and polar files: whole lines, and
  // characters up to the line end it skips.
  auto readTextIn = [&path](const std::string& text, const std::function<std::string(TextIn&)>& readLine) {
    WriteFile(path, text);
    TextIn in;
    EXPECT_TRUE(in.Open(path));
    std::vector<std::string> lines;
    while (!in.AtEnd()) lines.push_back(readLine(in));
    EXPECT_FALSE(in.SkipLineEnd());
    return lines;
  };
  lineend::ExpectRule([&](const std::string& text) {
    return readTextIn(text, [](TextIn& in) { return in.RestOfLine(); });
  });
  lineend::ExpectRule([&](const std::string& text) {
    return readTextIn(text, [](TextIn& in) {
      std::string line;
      while (!in.AtEnd() && in.Peek() != '\r' && in.Peek() != '\n') line += static_cast<char>(in.Get());
      in.SkipLineEnd();
      return line;
    });
  });
  // The INI reader: what it read comes back one line each.
  lineend::ExpectRule([&path](const std::string& text) {
    WriteFile(path, text);
    IniFile ini(path);
    return tf::SplitLines(ini.Text());
  });
  // A summary saved with lone CRs, as the forecast store reads it.
  IniFile ini;
  ini.LoadFromText("[grib]\rconst=1\rnrec=2\r[data]\rgribfile=Atlantic.wind.grb.bz2\r");
  EXPECT_EQ(ini.ReadString("grib", "nrec", ""), "2");
  EXPECT_EQ(ini.ReadString("data", "gribfile", ""), "Atlantic.wind.grb.bz2");
}
