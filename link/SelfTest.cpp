/*
 * Turns a fixed table of sample sentences into report texts and shows them one box at a time. Each
 * sample is classified for its own device type, and SentenceBlock then builds the body of its
 * report. One SelfTestState runs through the whole series, so a report can depend on the sentences
 * before it and the order of the table matters.
 */
#include "link/SelfTest.h"

#include "core/UserPrompt.h"
#include "link/DeviceLink.h"
#include "link/Interpreter.h"

namespace {

// The four GPRTE rows must stay together in this order, because each one hands CollectRTE the
// route text left by the row before. GGA, VTG and others appear under types 5 and 1 since their
// parsers take the device type.
constexpr SelfTestSample kSamples[] = {
    {5, "$GPWPL,5253.0800,N,00521.1000,E,HAVE020----------------------*6D"},
    {5, "$GPVTG,285.3,T,285.3,M,015.7,N,029.0,K*46"},
    {5, "$GPGGA,123456.123,3444.0000,N,13521.0000,E,1,04,02.00,000123.0,M,0036.0,M,13,0001,*76"},
    {5, "$GPRMC,123456.123,A,3444.0000,N,13521.0000,E,005.6,123.5,020197,001.0,W,A,*07"},
    {5, "$GPGLL,5212.8132,N,00307.0351,E,003456.123,A*7D"},
    {5, "$GPGSA,A,3,04,05,,09,12,,,24,,,,,2.5,1.3,2.1*39"},
    {5, "$GPGSV,2,1,08,01,40,083,46,02,17,308,41,12,07,344,39,14,22,228,45*75"},
    {5, "!AIVDM,1,1,,A,1P000Oh1IT1svTP2r:43grwb05q4,0*01"},
    {5, "$PNMLS,21,40,3*54"},
    {5, "$IIHDM,288,M*3E"},
    {5, "$HCHDT,202.5,T*26"},
    {5, "$SDDBT,1330.5,f,0405.5,M,0221.6,F*2E"},
    {5, "$SDDPT,3.6,0.0*52"},
    {5, "$SDMTW,26.8,C*08"},
    {5, "$WIMWV,214.8,R,0.1,K,A*28"},
    {5, "$IIVHW,288,T,288,M,00.00,N,00.00,K*55"},
    {5, "$IIVWR,133,R,07.03,N,03.62,M,,*30"},
    {5, "$IIVWT,068,L,14.01,N,07.21,M,,*24"},
    {5, "$IIMWD,161.77,T,159.27,M,07.01,N,03.61,M*48"},
    {1, "$GPBWC,123456,4710.69,N,00117.69,W,269,T,280,M,1.36,N,WPT001*22"},
    {1, "$GPRMB,A,0.00,R,fromWP,destWP,4710.699,N,00117.697,W,001.3,269.0,000.0,A*22"},
    {1, "$GPGGA,132008,5212.81,N,00307.03,E,1,08,02.0,-0083,M,-048,M,,*7D"},
    {1, "$GPVTG,285,T,285,M,015.7,N,029.0,K*46"},
    {1, "$GPRTE,4,1,C,02,OUDEHA,VF-B  ,VF-A  ,VF16  ,VF14  *2F"},
    {1, "$GPRTE,4,2,C,02,VF12  ,VF10  ,VF8   ,VF6   ,VF1   *32"},
    {1, "$GPRTE,4,3,C,02,MA5   ,HAVENH,HAVE02,KANAAL,MARINA*33"},
    {1, "$GPRTE,4,4,C,02,------,------,------,------,------*39"},
    {1, "$GPWPL,5303.420,N,00521.610,E,MA5   4----------------------*64"},
    {1, "$GPRMC,132008,A,5212.813,N,00307.038,E,015.7,012,080498,000,W*7D"},
    {1, "$GPGLL,5212.813,N,00307.035,E,123456,A*7D"},
    {1, "$GPZTG,123456,123400,WPT001*22"},
    {1, "$GPZDA,123456,01,04,1998,-09,XX*hh"},
    {1, "$GPXTE,A,A,0.21,L,N*6E"},
};

constexpr const char* CR = "\r";

}  // namespace

std::span<const SelfTestSample> SelfTestSamples() { return kSamples; }

std::string SelfTestReport(const std::string& sentence, int32_t deviceType, SelfTestState& state) {
  const std::string heading =
      "sentence : " + sentence + "<CR><LF>" + CR + DeviceTypeText(deviceType) + CR + "command : ";
  int32_t checksum = csNoMarker;
  const SentenceKind kind = ClassifySentence(sentence, deviceType, checksum);
  // Both unrecognised cases return without a checksum line; only a sentence that gets a block has
  // one.
  if (kind == skNoSentence) return heading + "invalid command";
  if (kind == skUnknown) return heading + "unknown command";
  return heading + SentenceBlock(kind, sentence, deviceType, ReportLabels::SelfTest, state) + CR +
         ChecksumStateText(checksum);
}

std::vector<std::string> SelfTestReports(std::span<const SelfTestSample> samples) {
  SelfTestState state;
  // The state is new on every call, so a second run does not continue the route text of the first.
  ClearAisRec(state.Ais);
  std::vector<std::string> out;
  out.reserve(samples.size());
  for (const SelfTestSample& s : samples) out.push_back(SelfTestReport(s.Sentence, s.DeviceType, state));
  return out;
}

// All reports are built before the first box opens, and the loop keeps the returned vector alive
// until the last one is closed.
void SentenceSelfTest() {
  for (const std::string& report : SelfTestReports()) prompt::Info(report);
}
