/*
 * Keeps the built-in sample sentences, writes them out as a text file and reads one section of
 * such a file back. A device type is turned into a header by SampleSectionHeader, and
 * ReadSampleSection looks for that header and collects the lines below it. The header table serves
 * both to name a section and to recognise where the next one starts, so a new type needs its entry
 * there.
 */
#include "link/SentenceSamples.h"

#include <iterator>

#include "core/Paths.h"
#include "core/TextFile.h"
#include "core/UserPrompt.h"

const char* const kSentenceIniName = "sentence.ini";

namespace {

// The position is the device type less one: type 3 gives "[GARMIN]". The sections of the default
// file may stand in another order, since they are found by header.
constexpr const char* kHeaders[] = {"[NorvikQL880]", "[FURUNO]", "[GARMIN]", "[MAGELLAN]", "[NMEA0183]"};

constexpr const char* kDefault[] = {
    "[NorvikQL880]",
    "$--ABC,,,,this is an unknown NMEA command*3E",
    "$GPVTG,285,T,285,M,015.7,N,029.0,K*46",
    "$GPBWC,123456,4710.69,N,00117.69,W,269,T,280,M,1.36,N,WPT001*22",
    "$GPRMB,A,0.00,R,fromWP,destWP,4710.699,N,00117.697,W,001.3,269.0,000.0,A*22",
    "$GPGGA,132008,5212.81,N,00307.03,E,1,08,02.0,-0083,M,-048,M,,*7D",
    "$GPVTG,285,T,285,M,015.7,N,029.0,K*46",
    "$GPRTE,4,1,C,02,OUDEHA,VF-B  ,VF-A  ,VF16  ,VF14  *2F",
    "$GPRTE,4,2,C,02,VF12  ,VF10  ,VF8   ,VF6   ,VF1   *32",
    "$GPRTE,4,3,C,02,MA5   ,HAVENH,HAVE02,KANAAL,MARINA*33",
    "$GPRTE,4,4,C,02,------,------,------,------,------*39",
    "$GPWPL,5303.420,N,00521.610,E,MA5   4----------------------*64",
    "$GPRMC,132008,A,5212.813,N,00307.038,E,015.7,012,080498,000,W*7D",
    "$GPGLL,5212.813,N,00307.035,E,123456,A*7D",
    "$GPZTG,123456,123400,WPT001*22",
    "$GPZDA,123456,01,04,1998,-09,XX*hh",
    "$GPXTE,A,A,0.21,L,N*6E",
    "",
    "",
    "[GARMIN]",
    "",
    "",
    "[FURUNO]",
    "",
    "",
    "[MAGELLAN]",
    "",
    "",
    "[NMEA0183]",
    "$GPVTG,285.3,T,285.0,M,015.7,N,029.0,K*46",
    "!AIVDM,1,1,,A,13aDq30P00PJ8BPN?0@@0?wV2@NC,0*03",
    "!AIVDM,1,1,,A,13aL?W0P00PJ9T8N?1hh0?wd20R>,0*7C",
    "$GPXTE,A,A,0.213,L,N*6E",
    "$PNMLS,21,40,3*54",
    "",
    "",
};

bool StartsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

bool IsHeader(const std::string& line) {
  for (const char* h : kHeaders)
    if (StartsWith(line, h)) return true;
  return false;
}

}  // namespace

std::string SentenceIniPath() { return paths::ProgramDir() + kSentenceIniName; }

std::string SampleSectionHeader(int32_t deviceType) {
  if (deviceType < 1 || deviceType > static_cast<int32_t>(std::size(kHeaders))) return {};
  return kHeaders[deviceType - 1];
}

std::span<const char* const> DefaultSentenceIni() { return kDefault; }

bool CreateSentenceIni(const std::string& path) {
  tf::TextWriter writer;
  for (const char* line : kDefault) writer.WriteLine(line);
  if (writer.Save(path)) return true;
  prompt::Error("Cannot create : " + path);
  return false;
}

bool ReadSampleSection(const std::string& path, const std::string& header, std::vector<std::string>& lines) {
  lines.clear();
  tf::TextReader reader;
  // Every line begins with an empty string, so an empty header would match the first line; it is
  // refused instead.
  if (header.empty() || !reader.Open(path)) return false;
  std::string line;
  bool inSection = false;
  while (reader.ReadLine(line)) {
    if (!inSection) {
      inSection = line.rfind(header, 0) == 0;
      continue;
    }
    // A repeat of the wanted header ends the section too.
    if (IsHeader(line)) break;
    if (!line.empty()) lines.push_back(line);
  }
  // A file without the section also gives true, with no lines.
  return true;
}
