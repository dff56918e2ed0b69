#include "link/SelfTest.h"

#include "core/NumText.h"
#include "core/UserPrompt.h"
#include "link/AisInterpreter.h"
#include "link/DeviceLink.h"
#include "link/Interpreter.h"
#include "link/NmeaParsers.h"

namespace {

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

const char* ReferenceWord(int32_t code) {
  switch (code) {
    case 0: return " relative";
    case 1: return " true";
    default: return "";
  }
}

const char* SideWord(int32_t code) {
  switch (code) {
    case -1: return " L ";
    case 1: return " R ";
    default: return "";
  }
}

const char* UnitWord(int32_t code) {
  switch (code) {
    case 0: return " m/s";
    case 1: return " knots";
    case 2: return " km/h";
    default: return "";
  }
}

std::string Pos(const std::string& lat, char ns, const std::string& lon, char ew) {
  return std::string("LAT=") + lat + ns + CR + "LON=" + lon + ew;
}

std::string Block(int32_t kind, const std::string& s, int32_t dt, SelfTestState& st) {
  std::string b;
  switch (kind) {
    case skWPL: {
      std::string text = s;
      ParseWPL(text, dt);
      return std::string("WPL") + CR + text;
    }
    case skRTE:
      CollectRTE(st.RouteText, s, dt);
      return std::string("RTE") + CR + st.RouteText;
    case skVTG: {
      VtgFields f;
      ParseVTG(s, dt, f);
      return std::string("VTG") + CR + "vmg=" + f.Speed + CR + "course=" + f.Course;
    }
    case skGGA: {
      GgaFields f;
      ParseGGA(s, dt, f);
      return std::string("GGA") + CR + Pos(f.Lat, f.NS, f.Lon, f.EW) + CR + "time=" + f.Time + CR +
             "FIX(0) GPS(1) DGPS(2)=" + std::to_string(f.Quality) + CR + "nr of Satelites=" +
             std::to_string(f.Satellites) + CR + "hor. DOP=" + num::FormatGeneral(f.Hdop);
    }
    case skRMC: {
      RmcFields f;
      ParseRMC(s, dt, f);
      return std::string("RMC") + CR + Pos(f.Lat, f.NS, f.Lon, f.EW) + CR + "time=" + f.Time + CR +
             "date=" + f.Date + CR + "vmg=" + f.Speed + CR + "course=" + f.Course;
    }
    case skGLL: {
      GllFields f;
      ParseGLL(s, dt, f);
      return std::string("GLL") + CR + Pos(f.Lat, f.NS, f.Lon, f.EW) + CR + "time=" + f.Time;
    }
    case skRMB: {
      RmbFields f;
      ParseRMB(s, dt, f);
      return std::string("RMB") + CR + "crt_err=" + f.Xte + CR + "LR=" + f.Steer + CR + "FromWP=" + f.Origin +
             CR + "ToWP=" + f.Destination + " LAT " + f.Lat + f.NS + " LON " + f.Lon + f.EW + CR +
             "range=" + f.Range + CR + "bearing=" + f.Bearing + CR + "vmg=" + f.Closing;
    }
    case skBWC: {
      BwcFields f;
      ParseBWC(s, dt, f);
      return std::string("BWC") + CR + "bearing=" + f.Bearing + CR + "range=" + f.Distance + CR +
             "rawtime=" + f.Time + CR + "ToWP=" + f.Id + " LAT " + f.Lat + f.NS + " LON " + f.Lon + f.EW;
    }
    case skZTG: {
      ZtgFields f;
      ParseZTG(s, dt, f);
      return std::string("ZTG") + CR + "time=" + f.Time + CR + "TimeToGo=" + f.TimeToGo + CR + "ToWP=" + f.Id;
    }
    case skZDA: {
      ZdaFields f;
      ParseZDA(s, dt, f);
      return std::string("ZDA") + CR + "time=" + f.Time + CR + " " + f.Day + ":" + f.Month + ":" + f.Year +
             " LZ=" + f.ZoneHours;
    }
    case skXTE: {
      XteFields f;
      ParseXTE(s, dt, f);
      return std::string("XTE") + CR + "crt_err=" + f.Xte + CR + "LR=" + f.Direction;
    }
    case skVDM:
      ClearAisRec(st.Ais);
      DecodeVdm(s, st.Ais);
      return std::string("VDM") + " AIS channel=" + VdmChannel(s) + CR + AisTargetText(st.Ais);
    case skPNMLS:
      ParsePNMLS(s, dt, st.Status);
      return std::string("PNMLS") + CR + "signal level=" + std::to_string(st.Status.SignalLevel) + CR +
             "threshold=" + std::to_string(st.Status.Threshold) + CR + "interval=" +
             std::to_string(st.Status.Interval) + " sec";
    case skGSA: {
      GsaFields f;
      ParseGSA(s, f);
      st.GsaTable = f.Sats;
      return std::string("GSA") + CR + "DOP=" + num::FormatFixed(f.Dop, 3) + CR + "active satellites" +
             SatIdsText(st.GsaTable, 0);
    }
    case skGSV:
      ParseGSV(s, st.GsvTable);
      return std::string("GSV") + CR + "viewed satellites" + SatTableText(st.GsvTable);
    case skHDM:
      return std::string("HDM") + CR + "heading magnetic=" + ParseHDM(s);
    case skHDT:
      return std::string("HDT") + CR + "heading true=" + ParseHDT(s);
    case skDPT: {
      std::string depth;
      int32_t ref = 0;
      ParseDPT(s, depth, ref);
      return std::string("DPT") + CR + "depth=" + depth + " ref=" + std::to_string(ref);
    }
    case skDBT:
      return std::string("DBT") + CR + "depth=" + ParseDBT(s);
    case skMWD: {
      MwdFields f;
      ParseMWD(s, f);
      return std::string("MWD") + CR + f.DirTrue + " T " + f.DirMag + " M " + f.Speed + " knots";
    }
    case skMTW:
      return std::string("MTW") + CR + "water temperature=" + ParseMTW(s);
    case skMWV: {
      MwvFields f;
      ParseMWV(s, f);
      return std::string("MWV") + CR + "angle=" + f.Angle + ReferenceWord(f.Reference) + " wind=" + f.Speed +
             UnitWord(f.Unit);
    }
    case skVHW: {
      VhwFields f;
      ParseVHW(s, f);
      return std::string("VHW") + CR + "course through water=" + f.HeadingTrue + " T " + f.HeadingMag + " M " +
             " speed=" + f.Speed + " knots";
    }
    case skVWR:
    case skVWT: {
      // The relative wind parsers read the speed in knots.
      VwrFields f;
      if (kind == skVWR) {
        ParseVWR(s, f);
        b = std::string("VWR") + CR + "relative wind=";
      } else {
        ParseVWT(s, f);
        b = std::string("VWT") + CR + "true wind=";
      }
      return b + f.Angle + SideWord(f.Side) + " wind=" + f.Speed + UnitWord(1);
    }
    default:
      return b;
  }
}

}  // namespace

std::span<const SelfTestSample> SelfTestSamples() { return kSamples; }

std::string SelfTestReport(const std::string& sentence, int32_t deviceType, SelfTestState& state) {
  const std::string heading =
      "sentence : " + sentence + "<CR><LF>" + CR + DeviceTypeText(deviceType) + CR + "command : ";
  int32_t checksum = csNoMarker;
  const SentenceKind kind = ClassifySentence(sentence, deviceType, checksum);
  if (kind == skNoSentence) return heading + "invalid command";
  if (kind == skUnknown) return heading + "unknown command";
  return heading + Block(kind, sentence, deviceType, state) + CR + ChecksumStateText(checksum);
}

std::vector<std::string> SelfTestReports(std::span<const SelfTestSample> samples) {
  SelfTestState state;
  ClearAisRec(state.Ais);
  std::vector<std::string> out;
  out.reserve(samples.size());
  for (const SelfTestSample& s : samples) out.push_back(SelfTestReport(s.Sentence, s.DeviceType, state));
  return out;
}

void SentenceSelfTest() {
  for (const std::string& report : SelfTestReports()) prompt::Info(report);
}
