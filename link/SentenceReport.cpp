/*
 * Builds the report texts for the self-test and for the sentence tool. SentenceBlock looks the
 * sentence kind up in kBlocks and calls the builder found there, which parses the sentence and
 * formats its fields. SentenceToolReport first tries a line as a Garmin frame in hex and otherwise
 * classifies it and uses SentenceBlock. Route text, satellite tables, AIS record and receiver
 * status live in the caller's SelfTestState, while Garmin frames work on the record in
 * GpsConnection, so the order in which lines are reported can change the result.
 */
#include "link/SentenceReport.h"

#include <iterator>

#include "core/Bitlib.h"
#include "core/NumText.h"
#include "core/UserPrompt.h"
#include "core/dd_waypoint.h"
#include "link/AisInterpreter.h"
#include "link/DeviceLink.h"
#include "link/Garmin.h"
#include "link/Interpreter.h"
#include "link/NmeaParsers.h"

namespace {

constexpr const char* CR = "\r";

// Lives for one Build call only, since it refers to the caller's sentence and state. dt is the
// type SentenceBlock has settled on; tool selects the tool's labels, times with colons and the
// waypoint lookup.
struct BlockArgs {
  const std::string& s;
  int32_t dt;
  bool tool;
  SelfTestState& st;
};

// In this and the next two functions an unexpected code gives an empty text, so the report shows
// the bare value instead of a wrong word.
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

std::string Time(const BlockArgs& a, const std::string& time) { return a.tool ? ColonTime(time) : time; }

// " found as: " and the name of the project's waypoint at a destination.
std::string FoundAs(const BlockArgs& a, const std::string& lat, const std::string& lon) {
  // Self-test reports leave here at once, so they do not depend on the waypoints of the open
  // project. The tool also gets an empty text when no waypoint list exists or no point matches.
  if (!a.tool || !CurrentWaypoints) return {};
  const TWayPointRec* w = CurrentWaypoints->FindByRoundedPosition(lat, lon);
  return w ? " found as: " + w->Data.Name : std::string();
}

std::string Wpl(const BlockArgs& a) {
  // ParseWPL replaces the sentence by its result in the same string, so it works on a copy.
  std::string text = a.s;
  ParseWPL(text, a.dt);
  return std::string("WPL") + CR + text;
}

std::string Rte(const BlockArgs& a) {
  // RouteText is kept in the state and handed in again with the next RTE sentence; the report
  // shows the whole text as it stands after this one.
  CollectRTE(a.st.RouteText, a.s, a.dt);
  return std::string("RTE") + CR + a.st.RouteText;
}

std::string Vtg(const BlockArgs& a) {
  VtgFields f;
  ParseVTG(a.s, a.dt, f);
  return std::string("VTG") + CR + "vmg=" + f.Speed + CR + "course=" + f.Course;
}

std::string Gga(const BlockArgs& a) {
  GgaFields f;
  ParseGGA(a.s, a.dt, f);
  return std::string("GGA") + CR + Pos(f.Lat, f.NS, f.Lon, f.EW) + CR + "time=" + Time(a, f.Time) + CR +
         "FIX(0) GPS(1) DGPS(2)=" + std::to_string(f.Quality) + CR + "nr of Satelites=" + std::to_string(f.Satellites) +
         CR + "hor. DOP=" + num::FormatGeneral(f.Hdop);
}

std::string Rmc(const BlockArgs& a) {
  RmcFields f;
  ParseRMC(a.s, a.dt, f);
  return std::string("RMC") + CR + Pos(f.Lat, f.NS, f.Lon, f.EW) + CR + "time=" + Time(a, f.Time) + CR +
         "date=" + f.Date + CR + "vmg=" + f.Speed + CR + "course=" + f.Course;
}

std::string Gll(const BlockArgs& a) {
  GllFields f;
  ParseGLL(a.s, a.dt, f);
  return std::string("GLL") + CR + Pos(f.Lat, f.NS, f.Lon, f.EW) + CR + "time=" + Time(a, f.Time);
}

std::string Rmb(const BlockArgs& a) {
  RmbFields f;
  ParseRMB(a.s, a.dt, f);
  return std::string("RMB") + CR + "crt_err=" + f.Xte + CR + "LR=" + f.Steer + CR + "FromWP=" + f.Origin + CR +
         "ToWP=" + f.Destination + FoundAs(a, f.Lat, f.Lon) + " LAT " + f.Lat + f.NS + " LON " + f.Lon + f.EW + CR +
         "range=" + f.Range + CR + "bearing=" + f.Bearing + CR + "vmg=" + f.Closing;
}

std::string Bwc(const BlockArgs& a) {
  BwcFields f;
  ParseBWC(a.s, a.dt, f);
  return std::string("BWC") + CR + "bearing=" + f.Bearing + CR + "range=" + f.Distance + CR +
         "rawtime=" + Time(a, f.Time) + CR + "ToWP=" + f.Id + FoundAs(a, f.Lat, f.Lon) + " LAT " + f.Lat + f.NS +
         " LON " + f.Lon + f.EW;
}

// Both times are shown as parsed, also in the tool; they do not go through Time as those of GGA,
// RMC, GLL and BWC do.
std::string Ztg(const BlockArgs& a) {
  ZtgFields f;
  ParseZTG(a.s, a.dt, f);
  return std::string("ZTG") + CR + "time=" + f.Time + CR + "TimeToGo=" + f.TimeToGo + CR + "ToWP=" + f.Id;
}

std::string Zda(const BlockArgs& a) {
  ZdaFields f;
  ParseZDA(a.s, a.dt, f);
  const std::string head = std::string("ZDA") + CR + "time=" + f.Time + CR;
  if (a.tool)
    return head + "Day=" + f.Day + CR + "Month=" + f.Month + CR + "Year=" + f.Year + CR + "LocalZone=" + f.ZoneHours;
  return head + " " + f.Day + ":" + f.Month + ":" + f.Year + " LZ=" + f.ZoneHours;
}

std::string Xte(const BlockArgs& a) {
  XteFields f;
  ParseXTE(a.s, a.dt, f);
  return std::string("XTE") + CR + "crt_err=" + f.Xte + CR + "LR=" + f.Direction;
}

std::string Vdm(const BlockArgs& a) {
  // Cleared first, so that fields set by an earlier message cannot show up in the report of this
  // one.
  ClearAisRec(a.st.Ais);
  DecodeVdm(a.s, a.st.Ais);
  return std::string("VDM") + " AIS channel=" + VdmChannel(a.s) + CR + AisTargetText(a.st.Ais);
}

std::string Pnmls(const BlockArgs& a) {
  ParsePNMLS(a.s, a.dt, a.st.Status);
  return std::string("PNMLS") + CR + "signal level=" + std::to_string(a.st.Status.SignalLevel) + CR +
         "threshold=" + std::to_string(a.st.Status.Threshold) + CR +
         "interval=" + std::to_string(a.st.Status.Interval) + " sec";
}

std::string Gsa(const BlockArgs& a) {
  GsaFields f;
  ParseGSA(a.s, f);
  // The table is replaced by each GSA sentence, whereas Gsv hands its table to the parser again.
  a.st.GsaTable = f.Sats;
  return std::string("GSA") + CR + "DOP=" + num::FormatFixed(f.Dop, 3) + CR +
         (a.tool ? "active satellites=" : "active satellites") + SatIdsText(a.st.GsaTable, 0);
}

std::string Gsv(const BlockArgs& a) {
  // A satellite list is spread over several GSV sentences, so the table stays in the state between
  // calls. A sentence starting "2,1,08" is the first of two and carries four of the eight
  // satellites in view.
  ParseGSV(a.s, a.st.GsvTable);
  return std::string("GSV") + CR + (a.tool ? "viewed satellites=" : "viewed satellites") + SatTableText(a.st.GsvTable);
}

std::string Hdm(const BlockArgs& a) { return std::string("HDM") + CR + "heading magnetic=" + ParseHDM(a.s); }
std::string Hdt(const BlockArgs& a) { return std::string("HDT") + CR + "heading true=" + ParseHDT(a.s); }

std::string Dpt(const BlockArgs& a) {
  std::string depth;
  int32_t ref = 0;
  ParseDPT(a.s, depth, ref);
  return std::string("DPT") + CR + "depth=" + depth + " ref=" + std::to_string(ref);
}

std::string Dbt(const BlockArgs& a) { return std::string("DBT") + CR + "depth=" + ParseDBT(a.s); }

std::string Mwd(const BlockArgs& a) {
  MwdFields f;
  ParseMWD(a.s, f);
  if (a.tool)
    return std::string("MWD") + CR + "true wind=" + f.DirTrue + " T " + f.DirMag + " M " + CR + "windspeed=" + f.Speed +
           " knots";
  return std::string("MWD") + CR + f.DirTrue + " T " + f.DirMag + " M " + f.Speed + " knots";
}

std::string Mtw(const BlockArgs& a) { return std::string("MTW") + CR + "water temperature=" + ParseMTW(a.s); }

std::string Mwv(const BlockArgs& a) {
  MwvFields f;
  ParseMWV(a.s, f);
  return std::string("MWV") + CR + "angle=" + f.Angle + ReferenceWord(f.Reference) + " wind=" + f.Speed +
         UnitWord(f.Unit);
}

std::string Vhw(const BlockArgs& a) {
  VhwFields f;
  ParseVHW(a.s, f);
  return std::string("VHW") + CR + "course through water=" + f.HeadingTrue + " T " + f.HeadingMag + " M " +
         " speed=" + f.Speed + " knots";
}

// The relative and true wind parsers read the speed in knots.
std::string Vwr(const BlockArgs& a) {
  VwrFields f;
  ParseVWR(a.s, f);
  return std::string("VWR") + CR + (a.tool ? "relative wind angle=" : "relative wind=") + f.Angle + SideWord(f.Side) +
         " wind=" + f.Speed + UnitWord(1);
}

std::string Vwt(const BlockArgs& a) {
  VwrFields f;
  // VWT shares the VWR field record, as both give an angle, a side and a speed.
  ParseVWT(a.s, f);
  return std::string("VWT") + CR + (a.tool ? "true wind angle=" : "true wind=") + f.Angle + SideWord(f.Side) +
         " wind=" + f.Speed + UnitWord(1);
}

// One sentence kind with its builder. LinkType matters in the tool only; the self-test parses with
// the type of the sample.
struct BlockRow {
  int32_t Kind;
  bool LinkType;  // the tool parses it with the GPS link's device type
  std::string (*Build)(const BlockArgs&);
};

// Rows are found by Kind, so their order is free, but a kind without a row gets an empty block.
// With type 1 chosen in the tool and a link of type 5, WPL is parsed as type 1 and XTE as type 5.
constexpr BlockRow kBlocks[] = {
    {skWPL, false, Wpl}, {skRTE, false, Rte}, {skVTG, false, Vtg},    {skGGA, false, Gga}, {skRMC, false, Rmc},
    {skGLL, false, Gll}, {skRMB, false, Rmb}, {skBWC, false, Bwc},    {skZTG, false, Ztg}, {skZDA, false, Zda},
    {skXTE, true, Xte},  {skVDM, false, Vdm}, {skPNMLS, true, Pnmls}, {skGSA, true, Gsa},  {skGSV, true, Gsv},
    {skHDM, true, Hdm},  {skHDT, true, Hdt},  {skDPT, true, Dpt},     {skDBT, true, Dbt},  {skMWD, true, Mwd},
    {skMTW, true, Mtw},  {skMWV, true, Mwv},  {skVHW, true, Vhw},     {skVWR, true, Vwr},  {skVWT, true, Vwt},
};

const BlockRow* FindBlock(int32_t kind) {
  for (const BlockRow& r : kBlocks)
    if (r.Kind == kind) return &r;
  return nullptr;
}

// ---------------------------------------------------------------------------
// Garmin frames in hex.

bool IsHexText(const std::string& s) {
  // An empty text passes, so the caller has to check the length itself.
  for (char c : s)
    if (HexDigitValue(c) < 0) return false;
  return true;
}

// The packet of a frame that holds a whole packet: even length, hex digits
// only, id, size and checksum, and data for its size. A wrong checksum is
// told and the packet kept.
bool CheckedPacket(const std::string& frame, std::string& packet) {
  if (frame.size() % 2 != 0 || !IsHexText(frame)) return false;
  const bool checksumOk = UnframeGarminHex(frame, packet);
  // Four hex digits are the id and size bytes. This check must come before the size is read, and
  // it also keeps the subtraction below from wrapping around.
  if (packet.size() < 4) return false;
  // The size counts data bytes, two digits each: with "02" here the packet needs at least 4 + 4 =
  // 8 digits. Longer packets are accepted too.
  const size_t size = static_cast<size_t>(HexDigitValue(packet[2]) * 16 + HexDigitValue(packet[3]));
  if (size > (packet.size() - 4) / 2) return false;
  if (!checksumOk) prompt::Info("GARMIN protocol : wrong checksum ignored");
  return true;
}

// The names of a collected route text ("00@1@A@B@...@2@F"), numbered.
std::string RouteList(const std::string& collected) {
  std::string out;
  const int32_t n = ItemCount(collected, '@');
  int32_t number = 0;
  for (int32_t i = 2; i <= n; ++i) {
    // Items count from 1: item 1 is the route id, and items 2, 8, 14 and so on are group numbers.
    // In "00@1@A@B@C@D@E@2@F" the names A to E get 1 to 5, item 8 is skipped and F gets 6.
    if ((i - 2) % 6 == 0) continue;  // group number
    out += CR + num::FormatInt(++number) + "=" + ItemAt(i, collected, '@');
  }
  return out;
}

// Class of a route link (D210), as the link protocol names it.
std::string LinkClassText(const std::string& packet) {
  // Skips the id and size bytes, four hex digits, to reach the data.
  const std::string data = HexToBytes(packet.substr(4));
  if (data.size() < 2) return {};
  // The low byte comes first: the bytes 03 00 give 3, "direct". Without the casts a byte of FF
  // could turn negative where char is signed, and "snap" would not be recognised.
  const int32_t cls = static_cast<unsigned char>(data[0]) | (static_cast<unsigned char>(data[1]) << 8);
  switch (cls) {
    case 0: return "line";
    case 1: return "link";
    case 2: return "net";
    case 3: return "direct";
    case 0xFF: return "snap";
    default: return num::FormatInt(cls);
  }
}

std::string GarminReport(int32_t code, const std::string& packet) {
  // This is the record of the GPS link, not a copy: reporting a route, product or protocol frame
  // changes what it holds.
  GarminRec& g = GpsConnection.Com.Garmin;
  const std::string text = GarminPacketText(code);
  switch (code) {
    case 2: return text + " identifier = " + GarminCommandText(packet);
    case 4: return text + " previous command = " + GarminPacketText(GarminAckedPacket(packet));
    case 8: {
      // RouteText grows from one frame to the next and RouteEnd tells the collector where the
      // route ends. The route header, case 15, therefore has to be reported before the frames of
      // its points.
      const bool complete = GarminCollectRoute(packet, g.RouteText, g.RouteEnd);
      std::string out = text + CR + g.RouteText;
      if (!complete) return out + " = incomplete";
      g.RouteComplete = 1;
      return out + CR + "complete" + CR + "ROUTE" + RouteList(g.RouteText);
    }
    case 10: return text + CR + GarminDecodeWaypoint(packet);
    case 12:
      GarminDecodeProduct(packet, g);
      return text + CR + "productID=" + num::FormatInt(g.ProductId) + CR + "software version=" + g.SoftwareVersion +
             CR + "description:" + g.Description;
    case 13: GarminDecodeProtocols(packet, g); return text + CR + g.Description + g.Protocols;
    case 15: {
      const std::string name = GarminPacketString(packet);
      // Splits at the first " - ": in "HOME - ISLE" dash is 4, the start is "HOME" and the end
      // begins at 7 with "ISLE". A name without this separator is only shown and leaves the
      // collected route as it was.
      const size_t dash = name.find(" - ");
      if (dash == std::string::npos) return text + " = " + name;
      // A new header drops the points collected so far, otherwise the next route would be added to
      // the old one.
      g.RouteText.clear();
      g.RouteComplete = 0;
      g.RouteStart = name.substr(0, dash);
      g.RouteEnd = name.substr(dash + 3);
      return text + CR + "route start  = " + g.RouteStart + CR + "route end    = " + g.RouteEnd;
    }
    case 16: return text + " class = " + LinkClassText(packet);
    default: return text;
  }
}

}  // namespace

std::string SentenceBlock(int32_t kind, const std::string& sentence, int32_t deviceType, ReportLabels labels,
                          SelfTestState& state) {
  const BlockRow* row = FindBlock(kind);
  if (!row) return {};
  const bool tool = labels == ReportLabels::SentenceTool;
  // The link's type replaces the given one only when both the tool asks and the row says so.
  const int32_t dt = tool && row->LinkType ? GpsConnection.Com.DeviceType : deviceType;
  return row->Build(BlockArgs{sentence, dt, tool, state});
}

std::string SentenceToolReport(const std::string& line, int32_t chosenType, SelfTestState& state) {
  // A line that looks like a frame but has an unknown packet code or fails CheckedPacket is not
  // rejected; it goes on below as an ordinary sentence.
  if (IsGarminFrameHex(line)) {
    // Digits 0 and 1 are the byte that opens the frame, digits 2 and 3 the packet id.
    const int32_t code = GarminPacketCode(line.substr(2, 2));
    std::string packet;
    if (code != 0 && CheckedPacket(line, packet)) return GarminReport(code, packet);
  }
  const std::string heading = "sentence : " + line + "<CR><LF>" + CR + DeviceTypeText(chosenType) + CR + "command : ";
  int32_t checksum = csNoMarker;
  const SentenceKind kind = ClassifySentence(line, chosenType, checksum);
  std::string part;
  if (kind == skNoSentence) part = "invalid command";
  else if (kind == skUnknown) part = "unknown command";
  else part = SentenceBlock(kind, line, chosenType, ReportLabels::SentenceTool, state);
  // The checksum line is added here for invalid and unknown commands as well, unlike in
  // SelfTestReport.
  return heading + part + CR + ChecksumStateText(checksum);
}
