#include "AisPortLoop.h"

#include <vector>

#include "core/Clock.h"
#include "core/ConnectRec.h"
#include "core/Datalib.h"
#include "core/MapRec.h"
#include "core/NumText.h"
#include "core/System.h"
#include "core/Unitlib.h"
#include "core/dd_ais.h"
#include "link/Interpreter.h"
#include "link/NmeaParsers.h"
#include "link/PositionLoop.h"

namespace {

const char* const kAisLogFile = "ZORVANT_AIS.log";

// Kinds whose id the last-sentence panel shows: all known kinds but the
// route kinds and VDM.
bool ShowsId(int32_t kind) { return (kind >= skVTG && kind <= skXTE) || (kind >= skPNMLS && kind <= skVWT); }

}  // namespace

bool AisPortLoop::Receive(const std::string& cluster) { return Buffer.AppendCluster(cluster); }

void AisPortLoop::ResetTerminal(int32_t port) {
  Buffer.Clear();
  LastParsedLine = 1;
  Buffer.AddNote(PortNameOf(port) + " set for AIS");
  if (TestMode != 0) sys::Beep();
}

bool AisPortLoop::Tick() {
  if (running_) return false;
  running_ = true;
  struct Done {
    bool& flag;
    ~Done() { flag = false; }
  } done{running_};
  // The receiver relays the GPS: while it talks without a valid position the
  // fix stops being current. With the GPS window open, that window's feed
  // decides.
  // A receiver that relayed a fix and then falls silent ages it the same way.
  if ((RunSentences() > 0 || fedNav_) && CurrentMap.NavState.GpsWindowOpen == 0)
    NavExpireFix(CurrentMap.NavState, clk::MonotonicMs());
  return true;
}

void AisPortLoop::FeedGone() {
  if (fedNav_ && CurrentMap.NavState.GpsWindowOpen == 0) NavFeedLost(CurrentMap.NavState);
  fedNav_ = false;
}

int32_t AisPortLoop::RunSentences() {
  if (AisConnection.CableOk != 1) return 0;
  Vdm.DropStale();
  const std::vector<LineBuffer::Line> lines = Buffer.TakeCompleteLines();
  for (const LineBuffer::Line& line : lines) HandleLine(line.index, line.text);
  // Every complete line is handled before the reset, so none is lost by it;
  // the unfinished line stays and the port stays open.
  if (Buffer.LineCount() > kMaxLines) {
    Buffer.TrimHandled();
    LastParsedLine = 1;
    if (OnBufferTrimmed) OnBufferTrimmed();
  }
  return static_cast<int32_t>(lines.size());
}

void AisPortLoop::HandleLine(int32_t index, const std::string& line) {
  int32_t cs = 0;
  const int32_t deviceType = AisConnection.Com.DeviceType;
  const SentenceKind kind = ClassifySentence(line, deviceType, cs);
  LastParsedLine = index;
  if (ShowsId(kind)) Panel3 = SentenceIdText(kind) + (cs == csOk ? " Cs=ok" : "");
  if (!ReceiverAcceptsChecksum(SentenceReceiver::AisPort, kind, cs, line)) {
    // A part lost to its checksum ends every message in assembly: the parts
    // around it never join into one.
    if (kind == skVDM) Vdm.Clear();
    return;
  }
  if (kind == skVDM) {
    OnVDM(line);
    return;
  }
  if (kind == skPNMLS) {
    OnNMLS(line);
    return;
  }
  const NavUpdateResult r = UpdateNavState(CurrentMap.NavState, kind, line, deviceType, NavUpdater::MainWindow);
  if (r.handled) fedNav_ = true;
  if (kind != skGLL && kind != skRMC) return;
  std::string lat, lon, time;
  char ns = 'N', ew = 'E';
  if (kind == skGLL) {
    GllFields f;
    ParseGLL(line, deviceType, f);
    lat = f.Lat, lon = f.Lon, ns = f.NS, ew = f.EW, time = f.Time;
  } else {
    RmcFields f;
    ParseRMC(line, deviceType, f);
    lat = f.Lat, lon = f.Lon, ns = f.NS, ew = f.EW, time = f.Time;
    if (!time.empty()) UtcTime = time;
    if (!f.Date.empty()) {
      UtcDate = f.Date;
      GpsDate.Given(f.Date, UtcTime);
    }
  }
  if (!time.empty()) UtcTime = time;
  if (!r.position || !r.fix) return;
  if (UtcTime.empty()) UtcTime = TimeToHhmmss(clk::NowUtc());
  const std::string date = OfferLiveTrackPoint(UtcTime, GpsDate, lat, ns, lon, ew);
  if (!date.empty() && (UtcDate.empty() || UtcDate == "999999")) UtcDate = date;
  if (OnPosition) OnPosition();
}

void AisPortLoop::OnVDM(const std::string& line) {
  std::string payload;
  char channel = '?';
  // The shared assembly skips a sentence whose counts are no integers and a
  // sequence id outside its ten slots.
  if (Vdm.Add(line, payload, channel) != VdmAssembler::Outcome::Complete) return;
  if (NmeaField(2, line) == "1") AisConnection.Status.Channel = channel;
  HandleVDM(payload);
}

bool AisPortLoop::HandleVDM(const std::string& payload) {
  AISRec report;
  bool corrupt = false;
  if (!StoreAisPayload(payload, kAisLogFile, report, corrupt)) {
    if (corrupt) Panel3 = "AIS data corrupt !";
    return false;
  }
  Panel3 = std::string("VDM ch=") + AisConnection.Status.Channel + " message type=" + num::FormatInt(report.MessageId);
  return true;
}

void AisPortLoop::OnNMLS(const std::string& line) {
  StatusRec& s = AisConnection.Status;
  ParsePNMLS(line, AisConnection.Com.DeviceType, s);
  Panel1 = std::string("ch=") + s.Channel + " " + num::FormatInt(s.SignalLevel) + " " + num::FormatInt(s.Threshold) +
           " " + num::FormatInt(s.Interval);
}

void PlayAISAlarm(const std::string& soundFile) {
  if (!soundFile.empty()) sys::PlaySound(soundFile);
  else sys::Beep();
}

int32_t CheckAISProximity(const std::string& soundFile) {
  const NavStateRec& nav = CurrentMap.NavState;
  if (!NavPositionCurrent(nav)) return 0;
  if (!AisTargets || AisTargets->Count == 0) return 0;
  const PositionRec own = LatLonToPosition(nav.LatDeg, nav.LonDeg);
  int32_t sounded = 0;
  for (const TAISRec* t = AisTargets->Newest; t; t = t->Older) {
    // A target heard only by its static report has no position to measure.
    const PositionRec& pos = t->Report.Pos;
    if (!IsValidPosition(pos.Lat, pos.Lon, pos.NS, pos.EW)) continue;
    double distance = 0, course = 0;
    DistanceAndCourse(own, pos, distance, course);
    if (AisConnection.Com.alarm == 1 && distance < AisConnection.Com.range) {
      PlayAISAlarm(soundFile);
      ++sounded;
    }
  }
  return sounded;
}
