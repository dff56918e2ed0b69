/*
 * Turns the text of a live GPS link into navigation state, track points, AIS targets and display
 * texts. Receive collects clusters in Buffer, Tick calls RunSentences to take the complete lines
 * out, and HandleLine classifies a line, checks its checksum and calls the handler for its kind.
 * Most handlers first update the shared CurrentMap.NavState and then write to Display, which the
 * window reads. Handlers that know the time or date store it before offering a fix, because the
 * track point is dated from UtcTime and GpsDate. PortOpened must be called when the port opens, so
 * that halves of two different sentences are never joined.
 */
#include "PositionLoop.h"

#include <algorithm>

#include "core/Clock.h"
#include "core/ConnectRec.h"
#include "core/Datalib.h"
#include "core/MainMessages.h"
#include "core/MapRec.h"
#include "core/NumText.h"
#include "core/TextFile.h"
#include "core/dd_ais.h"
#include "core/dd_track.h"
#include "core/dd_waypoint.h"
#include "link/Interpreter.h"
#include "link/NmeaParsers.h"

// A namespace-scope const has internal linkage by default; the extern declaration in the included
// header is what lets other files link to this one. It is a single byte, not UTF-8, like the other
// display texts.
const char* const kDegree = "\xB0";

namespace {

// An empty text is refused first because all_of is true for an empty range. The plain comparison
// also copes with negative char values, which isdigit does not accept.
bool IsDigits(const std::string& text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// "hh:mm:ss" of a six-digit time; "" otherwise.
std::string ClockText(const std::string& hhmmss) {
  if (hhmmss.size() != 6 || !IsDigits(hhmmss)) return {};
  return ColonTime(hhmmss);
}

// "5.3" with 2 decimals becomes "5.30". The handlers that use it test the text with
// IsValidValueText first and leave the old display alone when that fails.
std::string Fixed(const std::string& text, int decimals) { return num::FormatFixed(TextToFloat(text), decimals); }

}  // namespace

// Searched from the top by HandleLine, so a kind needs one row and a second row for it would never
// be reached. A kind without a row is logged and counted as parsed but has no other effect.
const PositionLoop::HandlerRec PositionLoop::kHandlers[] = {
    {skVTG, &PositionLoop::OnVTG}, {skGGA, &PositionLoop::OnGGA},     {skRMC, &PositionLoop::OnRMC},
    {skGLL, &PositionLoop::OnGLL}, {skRMB, &PositionLoop::OnRMB},     {skBWC, &PositionLoop::OnBWC},
    {skZTG, &PositionLoop::OnZTG}, {skZDA, &PositionLoop::OnZDA},     {skXTE, &PositionLoop::OnXTE},
    {skVDM, &PositionLoop::OnVDM}, {skPNMLS, &PositionLoop::OnPNMLS}, {skGSA, &PositionLoop::OnGSA},
    {skGSV, &PositionLoop::OnGSV}, {skHDM, &PositionLoop::OnHDM},     {skHDT, &PositionLoop::OnHDT},
    {skDPT, &PositionLoop::OnDPT}, {skDBT, &PositionLoop::OnDBT},     {skMWD, &PositionLoop::OnMWD},
    {skMTW, &PositionLoop::OnMTW}, {skMWV, &PositionLoop::OnMWV},     {skVHW, &PositionLoop::OnVHW},
    {skVWR, &PositionLoop::OnVWR},
};

PositionLoop::PositionLoop() { Reset(); }

// Leaves the hooks, NavPanelVisible, ShowProgress and running_ as they are, and does not touch the
// global connection or navigation state. UtcDate starts from the computer's clock while GpsDate
// starts empty, so fixes are marked computer-dated until a sentence brings a date.
void PositionLoop::Reset() {
  Buffer.Clear();
  LastParsedLine = 1;
  Simulating = false;
  const TDateTime now = clk::NowUtc();
  UtcTime = TimeToHhmmss(now);
  UtcDate = DateToDdmmyyyy(now);
  GpsDate = GpsDateRec{};
  ClearSatTable(SatTable);
  ClearSatTable(GsaTable);
  Vdm.Clear();
  Timer1Counter = 0;
  skipLeading_ = false;
  cutLine_ = -1;
  Display = PositionDisplay{};
}

// After PortOpened the first text may be the tail of a sentence. With "07*5A\r\n$GPGGA" the line
// end is found at index 5, so "\r\n$GPGGA" is kept and the five characters before it are dropped.
void PositionLoop::Receive(const std::string& cluster) {
  if (!skipLeading_) {
    Buffer.Append(cluster);
    return;
  }
  // An empty cluster decides nothing: it must return before cluster[0] is read and before the flag
  // is cleared, so the skip still applies to the next text.
  if (cluster.empty()) return;
  skipLeading_ = false;
  if (cluster[0] == '$' || cluster[0] == '!') {
    Buffer.Append(cluster);
    return;
  }
  const size_t end = cluster.find_first_of("\r\n");
  if (end == std::string::npos) {
    // No line end in this cluster, so all of it belongs to the cut sentence; the flag is set again
    // to go on skipping in the next one.
    skipLeading_ = true;
    return;
  }
  Buffer.Append(cluster.substr(end));
}

void PositionLoop::PortOpened() {
  // The unfinished line is the last one counted, hence LineCount() - 1. The added line end makes
  // it complete, so new text starts a fresh line, and RunSentences passes over the remembered
  // index.
  if (!Buffer.Pending().empty()) {
    cutLine_ = Buffer.LineCount() - 1;
    Buffer.Append("\n");
  }
  skipLeading_ = true;
}

// Line indexes start again after the clear, so a remembered cutLine_ would make RunSentences skip
// an unrelated new line. skipLeading_ is kept: a skip begun by PortOpened is still under way.
void PositionLoop::ResetBuffer(const std::string& note) {
  Buffer.Clear();
  cutLine_ = -1;
  LastParsedLine = 1;
  if (!note.empty()) Buffer.AddNote(note);
}

bool PositionLoop::Tick() {
  // The hooks called below are the window's code and may lead to another tick before this one
  // ends. A nested run would interleave with the lines being handled, so it is turned away.
  if (running_) return false;
  running_ = true;
  // The destructor clears running_ on each way out, an exception from a hook included; otherwise
  // later ticks would all be refused.
  struct Done {
    bool& flag;
    ~Done() { flag = false; }
  } done{running_};
  if (!Simulating) {
    RunSentences();
    return true;
  }
  // Counts 1..30: the first tick steps, then every 30th.
  if (++Timer1Counter >= 31) Timer1Counter = 1;
  // Starting from 0, the counter is 1 on ticks 1, 31 and 61, and those ticks take a step.
  // Sentences are not handled while simulating; received text waits in Buffer.
  if (Timer1Counter == 1 && OnSimulationStep) OnSimulationStep();
  return true;
}

int32_t PositionLoop::RunSentences() {
  // Checked before any line is taken, so text received while the cable is not confirmed stays in
  // the buffer for a later tick.
  if (Simulating || GpsConnection.CableOk != 1) return 0;
  // Runs before the test for new lines, so unfinished multi-part messages can expire on a quiet
  // link too.
  Vdm.DropStale();
  const std::vector<LineBuffer::Line> lines = Buffer.TakeCompleteLines();
  if (lines.empty()) return 0;
  const int32_t first = lines.front().index;
  if (ShowProgress && OnTickStart) OnTickStart(static_cast<int32_t>(lines.size()));
  for (const LineBuffer::Line& line : lines) {
    if (line.index == cutLine_) continue;
    HandleLine(line.index, Buffer.LineCount(), line.text);
    if (ShowProgress && OnLineShown) {
      // HandleLine keeps its checksum result to itself, so the line is classified again here for
      // the progress text.
      int32_t cs = 0;
      ClassifySentence(line.text, GpsConnection.Com.DeviceType, cs);
      // The position counts from the first line of this tick: with first at 40, the line with
      // index 42 is reported as 2.
      OnLineShown(line.index - first, line.text + "   " + ChecksumStateText(cs));
    }
  }
  // Every complete line is handled before the reset, so none is lost by it;
  // the unfinished line stays and the port stays open.
  if (Buffer.LineCount() > kMaxLines) {
    Buffer.TrimHandled();
    cutLine_ = -1;  // handled (skipped) with the others
    LastParsedLine = 1;
    if (OnBufferTrimmed) OnBufferTrimmed();
  }
  return static_cast<int32_t>(lines.size());
}

void PositionLoop::HandleLine(int32_t index, int32_t lineCount, const std::string& line) {
  int32_t cs = 0;
  const int32_t deviceType = GpsConnection.Com.DeviceType;
  const SentenceKind kind = ClassifySentence(line, deviceType, cs);
  // Logging comes before the checksum test, so refused sentences appear in the log with their
  // checksum state.
  if (TestMode != 0 &&
      !WriteReceiveLog(ReceiveLogLine(index, lineCount, SentenceIdText(kind), line, ChecksumStateText(cs)))) {
    // A write error stops the log; its message is shown once.
    const std::string error = TakeLogError();
    if (!error.empty()) Display.StatusText = error;
  }
  // Set before the checksum test as well: a refused line counts as parsed.
  LastParsedLine = index;
  if (!ReceiverAcceptsChecksum(SentenceReceiver::LiveGps, kind, cs, line)) {
    // A part lost to its checksum ends every message in assembly: the parts
    // around it never join into one.
    if (kind == skVDM) Vdm.Clear();
    return;
  }
  for (const HandlerRec& h : kHandlers)
    if (h.Kind == kind) {
      (this->*h.Handle)(line);
      return;
    }
}

// ---------------------------------------------------------------------------
// Display helpers.

void PositionLoop::TakeTime(const std::string& time) {
  // A sentence with a blank time field must not wipe the last known time, which later fixes and
  // labels still use.
  if (!time.empty()) UtcTime = time;
}

void PositionLoop::ShowUtc() {
  if (!NavPanelVisible) return;
  // ClockText gives a text just for six plain digits: "123519" shows as "12:35:19", while a time
  // of another length leaves the label as it was.
  const std::string text = ClockText(UtcTime);
  if (!text.empty()) Display.UtcLabel = text;
}

void PositionLoop::ShowDate() {
  if (!NavPanelVisible) return;
  // Six digits are ddmmyy and eight are ddmmyyyy; with any other text the label keeps its previous
  // date.
  if ((UtcDate.size() == 6 || UtcDate.size() == 8) && IsDigits(UtcDate)) Display.DateLabel = DashDate(UtcDate);
}

// The position fields are filled whether or not the navigation panel is visible; ShowUtc makes
// that test for its own label.
void PositionLoop::ShowPosition(const std::string& lat, char ns, const std::string& lon, char ew) {
  Display.Lat = LatDisplayText(lat);
  Display.NS = std::string(1, ns);
  Display.Lon = LonDisplayText(lon);
  Display.EW = std::string(1, ew);
  ShowUtc();
}

void PositionLoop::OfferTrackPoint(const std::string& lat, char ns, const std::string& lon, char ew) {
  const std::string date = OfferLiveTrackPoint(UtcTime, GpsDate, lat, ns, lon, ew);
  // An unknown date text becomes the one the fix took.
  if (!date.empty() && (UtcDate.empty() || UtcDate == "999999")) UtcDate = date;
  // Sent even when no track is being recorded, since the main window follows the position
  // independently of the track.
  SendMainMessage(MsgOwnPositionUpdated);
}

void PositionLoop::ShowWaypoint(const std::string& lat, const std::string& lon, const std::string& id) {
  // The name in the user's own waypoint store is preferred, matched by position rather than by id.
  // Without a match the id from the sentence is shown and ArrivalLabel is left alone.
  const TWayPointRec* wp = CurrentWaypoints ? CurrentWaypoints->FindByRoundedPosition(lat, lon) : nullptr;
  if (wp) {
    Display.ToWpLabel = wp->Data.Name + " (database)";
    Display.ArrivalLabel = wp->Data.Name;
  } else {
    Display.ToWpLabel = id;
  }
}

// ---------------------------------------------------------------------------
// Handlers.

void PositionLoop::OnGGA(const std::string& line) {
  const int32_t deviceType = GpsConnection.Com.DeviceType;
  // Must come before NavPositionCurrent below, which judges the state this call has just updated.
  // Its result separates a usable position from a real fix, and the two are treated differently.
  const NavUpdateResult r = UpdateNavState(CurrentMap.NavState, skGGA, line, deviceType, NavUpdater::GpsWindow);
  GgaFields f;
  ParseGGA(line, deviceType, f);
  // Taken even when the position is refused, because the time is useful to the other sentences.
  TakeTime(f.Time);
  if (!r.position) return;
  // Without a fix the last position is shown only while it is still current.
  if (NavPositionCurrent(CurrentMap.NavState)) ShowPosition(f.Lat, f.NS, f.Lon, f.EW);
  if (NavPanelVisible) {
    static const char* const kFix[] = {"FIX  : hor. DOP = ", "GPS  : hor. DOP = ", "DGPS : hor. DOP = "};
    // The range test guards the index into kFix: quality 1 gives the "GPS" text, and a value
    // outside 0..2 gives "(?)".
    const char* fix = f.Quality >= 0 && f.Quality <= 2 ? kFix[f.Quality] : "(?)  : hor. DOP = ";
    Display.FixLabel =
        std::string(fix) + num::FormatGeneral(f.Hdop) + "    nr of Satelites = " + num::FormatInt(f.Satellites);
  }
  // The last position repeated without a fix is no new point of the voyage.
  if (r.fix) OfferTrackPoint(f.Lat, f.NS, f.Lon, f.EW);
}

void PositionLoop::OnGLL(const std::string& line) {
  const int32_t deviceType = GpsConnection.Com.DeviceType;
  const NavUpdateResult r = UpdateNavState(CurrentMap.NavState, skGLL, line, deviceType, NavUpdater::GpsWindow);
  GllFields f;
  ParseGLL(line, deviceType, f);
  TakeTime(f.Time);
  if (!r.position) return;
  if (NavPositionCurrent(CurrentMap.NavState)) ShowPosition(f.Lat, f.NS, f.Lon, f.EW);
  if (r.fix) OfferTrackPoint(f.Lat, f.NS, f.Lon, f.EW);
}

void PositionLoop::OnRMC(const std::string& line) {
  const int32_t deviceType = GpsConnection.Com.DeviceType;
  const NavUpdateResult r = UpdateNavState(CurrentMap.NavState, skRMC, line, deviceType, NavUpdater::GpsWindow);
  RmcFields f;
  ParseRMC(line, deviceType, f);
  TakeTime(f.Time);
  if (!f.Date.empty()) {
    // The date is taken before the position is judged, so a sentence without a fix can still date
    // the track. TakeTime has to run first, since Given ties the date to UtcTime.
    UtcDate = f.Date;
    GpsDate.Given(f.Date, UtcTime);
  }
  if (!r.position) return;
  ShowPosition(f.Lat, f.NS, f.Lon, f.EW);
  ShowCourse(f.Course, kDegree, nvCourseGround);
  ShowValue(Display.Speed, f.Speed);
  ShowDate();
  OfferTrackPoint(f.Lat, f.NS, f.Lon, f.EW);
}

void PositionLoop::OnVTG(const std::string& line) {
  const int32_t deviceType = GpsConnection.Com.DeviceType;
  UpdateNavState(CurrentMap.NavState, skVTG, line, deviceType, NavUpdater::GpsWindow);
  VtgFields f;
  ParseVTG(line, deviceType, f);
  ShowCourse(f.Course, kDegree, nvCourseGround);
  ShowValue(Display.Speed, f.Speed);
}

void PositionLoop::ShowCourse(const std::string& value, const std::string& suffix, NavValue from) {
  // An invalid value keeps both the old text and its source. The two change together, because the
  // text ages with the value named in CourseFrom.
  if (!IsValidValueText(value)) return;
  Display.Course = value + suffix;
  Display.CourseFrom = from;
}

void PositionLoop::OnHDM(const std::string& line) {
  UpdateNavState(CurrentMap.NavState, skHDM, line, GpsConnection.Com.DeviceType, NavUpdater::GpsWindow);
  ShowCourse(ParseHDM(line), std::string(kDegree) + " M", nvHeadingMag);
}

void PositionLoop::OnHDT(const std::string& line) {
  UpdateNavState(CurrentMap.NavState, skHDT, line, GpsConnection.Com.DeviceType, NavUpdater::GpsWindow);
  ShowCourse(ParseHDT(line), std::string(kDegree) + "T", nvHeadingTrue);
}

void PositionLoop::OnDPT(const std::string& line) {
  // Read before UpdateNavState can change the stored reference, then handed to ParseDPT as its
  // starting value. The sign picks the suffix: a depth of "5.3" with reference 0 shows as "5.30
  // BT".
  int32_t reference = CurrentMap.NavState.DepthRef;
  UpdateNavState(CurrentMap.NavState, skDPT, line, GpsConnection.Com.DeviceType, NavUpdater::GpsWindow);
  std::string depth;
  ParseDPT(line, depth, reference);
  if (!IsValidValueText(depth)) return;
  const char* suffix = reference < 0 ? " BK" : reference > 0 ? " WL" : " BT";
  Display.Depth = Fixed(depth, 2) + suffix;
}

void PositionLoop::OnDBT(const std::string& line) {
  UpdateNavState(CurrentMap.NavState, skDBT, line, GpsConnection.Com.DeviceType, NavUpdater::GpsWindow);
  const std::string depth = ParseDBT(line);
  if (IsValidValueText(depth)) Display.Depth = Fixed(depth, 2) + " BT";
}

void PositionLoop::OnMTW(const std::string& line) {
  // Nothing in Display belongs to this sentence; its value goes to the navigation state alone, as
  // with OnMWD and OnVHW.
  UpdateNavState(CurrentMap.NavState, skMTW, line, GpsConnection.Com.DeviceType, NavUpdater::GpsWindow);
}

void PositionLoop::OnMWD(const std::string& line) {
  UpdateNavState(CurrentMap.NavState, skMWD, line, GpsConnection.Com.DeviceType, NavUpdater::GpsWindow);
}

void PositionLoop::OnVHW(const std::string& line) {
  UpdateNavState(CurrentMap.NavState, skVHW, line, GpsConnection.Com.DeviceType, NavUpdater::GpsWindow);
}

void PositionLoop::OnMWV(const std::string& line) {
  UpdateNavState(CurrentMap.NavState, skMWV, line, GpsConnection.Com.DeviceType, NavUpdater::GpsWindow);
  MwvFields f;
  ParseMWV(line, f);
  if (!IsValidValueText(f.Angle) || !IsValidValueText(f.Speed)) return;
  static const char* const kUnit[] = {" m/s ", " kts ", " km/h "};
  // Unit is an index into kUnit and is range-checked, with knots as the fallback. Speed "12.34",
  // unit 1, angle "45" and reference 1 give "12.3 kts 45.0", the degree sign and "T".
  const char* unit = f.Unit >= 0 && f.Unit <= 2 ? kUnit[f.Unit] : " kts ";
  Display.Wind = Fixed(f.Speed, 1) + unit + Fixed(f.Angle, 1) + kDegree + (f.Reference == 1 ? "T" : "R");
}

void PositionLoop::OnVWR(const std::string& line) {
  UpdateNavState(CurrentMap.NavState, skVWR, line, GpsConnection.Com.DeviceType, NavUpdater::GpsWindow);
  VwrFields f;
  ParseVWR(line, f);
  if (!IsValidValueText(f.Angle) || !IsValidValueText(f.Speed)) return;
  Display.Wind = f.Speed + " kts " + f.Angle + kDegree + (f.Side < 0 ? " L" : " R");
}

void PositionLoop::OnRMB(const std::string& line) {
  // This sentence feeds labels of the panel alone, so with the panel hidden it is not even parsed.
  if (!NavPanelVisible) return;
  RmbFields f;
  ParseRMB(line, GpsConnection.Com.DeviceType, f);
  Display.FromWpLabel = f.Origin;
  ShowWaypoint(f.Lat, f.Lon, f.Destination);
  Display.XteLabel = f.Xte + " nm";
  Display.SideLabel = f.Steer == 'L' ? "LEFT" : "RIGHT";
  Display.BearingLabel = f.Bearing + " " + kDegree;
  Display.RangeLabel = f.Range + " nm";
}

void PositionLoop::OnBWC(const std::string& line) {
  BwcFields f;
  ParseBWC(line, GpsConnection.Com.DeviceType, f);
  // Before the panel test, because UtcTime also dates track points and must advance while the
  // panel is hidden.
  TakeTime(f.Time);
  if (!NavPanelVisible) return;
  ShowUtc();
  ShowWaypoint(f.Lat, f.Lon, f.Id);
  Display.BearingLabel = f.Bearing + " " + kDegree;
  Display.RangeLabel = f.Distance + " nm";
}

void PositionLoop::OnZTG(const std::string& line) {
  ZtgFields f;
  ParseZTG(line, GpsConnection.Com.DeviceType, f);
  TakeTime(f.Time);
  if (!NavPanelVisible) return;
  ShowUtc();
  Display.ArrivalLabel = f.Id;
  Display.TimeToGoLabel = ClockText(f.TimeToGo);
}

void PositionLoop::OnZDA(const std::string& line) {
  ZdaFields f;
  ParseZDA(line, GpsConnection.Com.DeviceType, f);
  TakeTime(f.Time);
  // "999999" marks the date as unknown, and OfferTrackPoint replaces it with the date a fix took.
  // GpsDate keeps its last valid date in that case.
  UtcDate = f.Date.empty() ? "999999" : f.Date;
  GpsDate.Given(f.Date, UtcTime);
  ShowUtc();
  ShowDate();
}

void PositionLoop::OnXTE(const std::string& line) {
  if (!NavPanelVisible) return;
  XteFields f;
  ParseXTE(line, GpsConnection.Com.DeviceType, f);
  std::string xte = f.Xte;
  // NormalizeDecimal may rewrite the text in place, which is why it works on a copy. An unusable
  // number leaves the old distance on display.
  if (!xte.empty() && NormalizeDecimal(xte)) Display.XteLabel = xte + " nm";
  Display.SideLabel = f.Direction == 'L' ? "LEFT" : "RIGHT";
}

void PositionLoop::OnGSA(const std::string& line) {
  GsaFields f;
  ParseGSA(line, f);
  GsaTable = f.Sats;
  if (f.Dop != 0 && NavPanelVisible) {
    Display.DopLabel = num::FormatFixed(f.Dop, 2);
    Display.DopHint = "active sattelites=" + SatIdsText(GsaTable, 1);
  }
}

void PositionLoop::OnGSV(const std::string& line) {
  // The table is passed in and kept between calls because a GSV report spreads its satellites over
  // several sentences. It is updated with the panel hidden too.
  ParseGSV(line, SatTable);
  if (!NavPanelVisible) return;
  for (size_t k = 0; k < Display.Bars.size(); ++k) {
    const SatelliteRec& s = SatTable[k];
    SatBarText& bar = Display.Bars[k];
    // The bar is limited to 0..100 but the hint keeps the raw number: an SNR of 130 draws 100 and
    // reads 130. An empty slot has PRN 0, so slot index 2 is labelled "sat 3".
    bar.Position = std::clamp(s.SNR, 0, 100);
    bar.Label = s.PRN == 0 ? "sat " + num::FormatInt(static_cast<int64_t>(k + 1)) : "id " + num::FormatInt(s.PRN);
    bar.Hint = "elevation=" + num::FormatInt(s.Elevation) + " azimuth=" + num::FormatInt(s.Azimuth) +
               " SNR=" + num::FormatInt(s.SNR);
  }
}

void PositionLoop::OnPNMLS(const std::string& line) {
  StatusRec& status = GpsConnection.Status;
  ParsePNMLS(line, GpsConnection.Com.DeviceType, status);
  // -1 stands for a value not known yet; the hint changes once all three are there.
  if (status.SignalLevel != -1 && status.Threshold != -1 && status.Interval != -1)
    Display.LampHint = "AIS signallevel=" + num::FormatInt(status.SignalLevel) +
                       " threshold=" + num::FormatInt(status.Threshold) +
                       " interval=" + num::FormatInt(status.Interval);
}

// ---------------------------------------------------------------------------
// VDM assembly.

void PositionLoop::OnVDM(const std::string& line) {
  std::string payload;
  char channel = '?';
  // Any outcome but Complete ends here; the parts gathered so far stay in Vdm for later lines.
  if (Vdm.Add(line, payload, channel) != VdmAssembler::Outcome::Complete) return;
  if (NmeaField(2, line) == "1") GpsConnection.Status.Channel = channel;
  HandleAisPayload(payload);
}

bool PositionLoop::HandleAisPayload(const std::string& payload) {
  AISRec report;
  bool corrupt = false;
  if (StoreAisPayload(payload, "", report, corrupt)) return true;
  // Reported in the status, not by a box per sentence.
  if (corrupt) Display.StatusText = "AIS data corrupt !";
  return false;
}

void GpsDateRec::Given(const std::string& date, const std::string& time) {
  // Passing the same time twice means no midnight lies between, so RolledDate just checks and
  // expands the date. An empty result keeps the old date.
  const std::string expanded = RolledDate(date, time, time);
  if (expanded.empty()) return;
  Date = expanded;
  Time = time.substr(0, 6);
}

std::string GpsDateRec::DateOf(const std::string& time, bool& computerDated) {
  computerDated = Date.empty();
  if (computerDated) return DateToDdmmyyyy(clk::NowUtc());
  // Past midnight before the new day's date came: the next day.
  Date = RolledDate(Date, Time, time);
  // Moving Time forward stops a second roll: after a fix at 235959, one at 000001 advances the
  // date and becomes the new reference, so 000002 stays on that day. An unknown time leaves the
  // reference alone.
  if (IsValidTimeText(time) && time != "999999") Time = time;
  return Date;
}

std::string OfferLiveTrackPoint(const std::string& time, GpsDateRec& gps, const std::string& lat, char ns,
                                const std::string& lon, char ew) {
  // Leaves before DateOf, so the date reference does not move while no track is recorded.
  if (GpsConnection.Com.AutoUpdate == 0) return {};
  LiveFix fix{time, "", lat, lon, ns, ew, GpsConnection.Com.TrackDist, false};
  // Just the first six characters, hhmmss, take part in dating; the fix itself keeps the full time
  // text.
  fix.DateText = gps.DateOf(time.substr(0, 6), fix.ComputerDated);
  AddLiveTrackPoint(fix);
  return fix.DateText;
}

bool StoreAisPayload(const std::string& payload, const std::string& logFile, AISRec& report, bool& corrupt) {
  ClearAisRec(report);
  corrupt = false;
  // Decoding comes before the store is created, so a bad payload never leaves an empty store
  // behind. The report was cleared above, so nothing from an earlier call remains in it.
  if (DecodeAisPayload(payload, report, corrupt) != 1) return false;
  if (!AisTargets) {
    tf::NoteFileRead(logFile);  // the log of an earlier run is this program's own: the new one replaces it
    AisTargets = std::make_unique<TAISClass>(false, logFile);
  }
  if (TAISRec* node = AisTargets->FindByMmsi(report.MMSI)) {
    MergeAisReport(node->Report, report);
    AisTargets->Touch(*node);
    // The report is changed inside the existing record, so the store is marked as modified by hand
    // here.
    AisTargets->Modified = true;
  } else {
    TAISRec rec;
    ClearTAisRec(rec);
    // One above the highest number in use: with 7 as the highest, the new target gets 8.
    rec.Number = AisTargets->MaxNumber() + 1;
    rec.Report = report;
    rec.Value = 0;
    rec.Flag = false;
    AisTargets->Add(rec);
  }
  return true;
}
