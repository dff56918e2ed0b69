// Zorvant's readers under the line-end table that the converter's readers
// run too.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "LineEndRule.h"
#include "core/IniFile.h"
#include "core/TextFile.h"

TEST(LineEndRule, ZorvantsReadersTakeEveryLineEnd) {
  const std::string path = (std::filesystem::temp_directory_path() / "zorvant-lines-test.txt").string();
  lineend::ExpectRule([](const std::string& text) { return tf::SplitLines(text); });
  lineend::ExpectRule([&path](const std::string& text) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
    tf::TextReader reader(path);
    std::vector<std::string> lines;
    std::string line;
    while (reader.ReadLine(line)) lines.push_back(line);
    EXPECT_FALSE(reader.Failed());
    return lines;
  });
  std::remove(path.c_str());
  // A summary saved with lone CRs, as the forecast store reads it.
  IniFile ini;
  ini.LoadFromText("[grib]\rconst=1\rnrec=2\r[data]\rgribfile=Atlantic.wind.grb.bz2\r");
  EXPECT_EQ(ini.ReadString("grib", "nrec", ""), "2");
  EXPECT_EQ(ini.ReadString("data", "gribfile", ""), "Atlantic.wind.grb.bz2");
}
