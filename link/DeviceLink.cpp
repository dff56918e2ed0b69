/*
 * Builds the NMEA sentences that carry waypoints and routes to a GPS device, writes them to a
 * LinePort at a pace the waits set, and turns received WPL and RTE sentences into "@"-separated
 * transfer text. A paced upload enters a PortSendGuard, takes its point names from a GpsNames
 * table, builds a sentence and passes it to PacedWrite. The guard's set of busy devices is the
 * state shared between sends: a second paced send to the same device is refused, not queued. The
 * device type decides the field layout in both directions. CollectRTE must get the sentences of a
 * route in order, since it keeps its progress inside the collected text.
 */
#include "DeviceLink.h"

#include <algorithm>
#include <optional>
#include <set>

#include "core/Datalib.h"
#include "core/Dynrec.h"
#include "core/EventWait.h"
#include "core/NumText.h"
#include "core/RecordRules.h"
#include "core/Unitlib.h"
#include "core/UserPrompt.h"
#include "core/dd_route.h"
#include "core/dd_waypoint.h"
#include "link/Interpreter.h"

// ---------------------------------------------------------------------------
// NMEA output and the reading of waypoint and route sentences.

namespace {

// Keyed by the value of Device(), so two LinePort objects that give the same device share one
// entry. The set is created on first use and lives until the program ends.
std::set<const void*>& BusyDevices() {
  static std::set<const void*> busy;
  return busy;
}

void LogSend(bool sent, const std::string& line) {
  if (TestMode) WriteSendLog((sent ? "send : " : "send simulate : ") + line);
}

// The result is false in every case, so a caller can report the cause and return in one statement.
bool WriteFailed(const LinePort& port, std::string* why) {
  if (why) *why = WriteFailureCause(port);
  return false;
}

// The paced write without the busy check (callers hold the guard). A port
// that went during the line's wait counts as a failed write: whether the
// device took the line is not known.
bool PacedWrite(LinePort& port, const std::string& line, std::string* why = nullptr) {
  if (!port.Active()) {
    LogSend(false, line);
    return WriteFailed(port, why);
  }
  if (!port.SendString("\n")) return WriteFailed(port, why);
  ewait::DelayMs(100);
  // The port is tested again because it may have closed during the wait. Nothing of the line has
  // gone out at this point, so the cause stays without the LineMayHaveArrived tail.
  if (!port.Active() || !port.SendString(line + "\r\n")) return WriteFailed(port, why);
  ewait::DelayMs(1000);
  if (!port.Active()) {
    WriteFailed(port, why);
    // The tail must stay at the very end of the cause, as MayHaveArrived looks for it there. It
    // tells a caller that sending the line again could give the device a duplicate.
    if (why) *why += LineMayHaveArrived;
    return false;
  }
  LogSend(true, line);
  return true;
}

// Types 1 and 3 take at least two digits: 7 becomes "07" and 12 stays "12". For the other types 7
// stays "7".
std::string RouteNumberText(int32_t deviceType, int32_t index) {
  std::string s = num::FormatInt(index);
  if ((deviceType == 1 || deviceType == 3) && index >= 0 && index <= 9) s = "0" + s;
  return s;
}

}  // namespace

const char* const LineMayHaveArrived = " after the line was sent: it may have arrived";

bool MayHaveArrived(const std::string& why) {
  const std::string tail = LineMayHaveArrived;
  return why.size() >= tail.size() && why.compare(why.size() - tail.size(), tail.size(), tail) == 0;
}

// The port's own error text wins. Only when that is empty is the cause drawn from the port's
// state, as it is at the time of this call and not at the time of the write.
std::string WriteFailureCause(const LinePort& port) {
  std::string why = port.LastError();
  if (why.empty()) why = port.Active() ? "the write failed" : "the port is closed";
  return why;
}

// The insertion is test and entry in one step: it yields false when the device is already in the
// set. The device is kept in the guard so that the destructor removes the same key that was
// entered.
PortSendGuard::PortSendGuard(const LinePort& port) : device_(port.Device()) {
  entered_ = BusyDevices().insert(device_).second;
}

// A guard that was refused must not erase the entry, which belongs to the send still running.
PortSendGuard::~PortSendGuard() {
  if (entered_) BusyDevices().erase(device_);
}

bool PortBusy(const LinePort& port) { return BusyDevices().count(port.Device()) > 0; }

// The checksum is taken over the body alone, without the "$" and the "*" around it.
std::string NmeaSentence(const std::string& body) { return "$" + body + "*" + NmeaChecksum(body); }

// Works byte by byte and keeps the length, so fixed-width fields stay in step: "A,B" becomes "A B"
// with padWithBlanks and "A-B" without. A character stored in several bytes above 126 gives one
// substitute for each byte.
std::string SentenceSafeText(const std::string& text, bool padWithBlanks) {
  std::string out = text;
  for (char& c : out) {
    unsigned char u = static_cast<unsigned char>(c);
    bool bad = u < 32 || u > 126 || c == ',' || c == '*' || c == '$' || c == '!' || c == '\\' || c == '^' || c == '~';
    if (bad) c = padWithBlanks ? ' ' : '-';
  }
  return out;
}

// Substitution comes before trimming, so a bad character at either end vanishes as well: ",AB*"
// turns into " AB " and then "AB". A name of nothing but such characters ends up empty.
std::string PaddedSentName(const std::string& name) {
  std::string s = SentenceSafeText(name, true);
  while (!s.empty() && s.back() == ' ') s.pop_back();
  // A receiver reads the field without its leading blanks too.
  s.erase(0, s.find_first_not_of(' ') == std::string::npos ? s.size() : s.find_first_not_of(' '));
  return s;
}

std::string SentWholeName(const std::string& name) { return SentenceSafeText(name, false); }

// Width 0 stands for whole names. Without a store the table stays empty and Of works from the
// point's own name alone.
GpsNames::GpsNames(const TWayPointClass* store, size_t width, std::string (*key)(const std::string&))
    : width_(width) {
  if (!store) return;
  names_ = CutNamesOf(*store, width == 0 ? kWholeNameWidth : width, true, key);
  // Whole names: only the repeated ones are held; every other point goes
  // under its name as it is.
  if (width == 0)
    for (auto it = names_.begin(); it != names_.end();)
      it = it->second == rules::StoredName(it->first->Data.Name) ? names_.erase(it) : std::next(it);
}

GpsNames GpsNames::ForSentences(const TWayPointClass* store, int32_t deviceType) {
  return deviceType == 1 ? GpsNames(store, kWidth, PaddedSentName) : GpsNames(store, 0, SentWholeName);
}

GpsNames GpsNames::ForGarmin(const TWayPointClass* store, int32_t waypointFormat) {
  // A D108 waypoint carries its name's bytes as they are.
  return waypointFormat == 1 ? GpsNames(store, kWidth, PaddedSentName) : GpsNames(store, 0, nullptr);
}

// The lookup goes by the address of the record, so the point must be the store's own record and
// not a copy. A point without an entry, or with an empty one, falls back to its stored name, cut
// when a width is set.
std::string GpsNames::Of(const TWayPointRec& point) const {
  const auto it = names_.find(&point);
  if (it != names_.end() && !it->second.empty()) return it->second;
  return width_ == 0 ? point.Data.Name : rules::FirstCutName(point.Data.Name, width_);
}

void SendLine(LinePort& port, const std::string& line) {
  if (port.Active()) {
    port.SendString("\r\n" + line + "\r\n");
    LogSend(true, line);
  } else {
    LogSend(false, line);
  }
}

// The guard is held through both waits of PacedWrite, so a successful send occupies the device for
// about 1.1 seconds.
bool SendLinePaced(LinePort& port, const std::string& line, std::string* why) {
  PortSendGuard guard(port);
  if (!guard.entered()) {
    if (why) *why = "another send is using the port";
    return false;
  }
  return PacedWrite(port, line, why);
}

bool SendQuery(LinePort& port, int32_t deviceType, int32_t kind) {
  std::string body;
  if (deviceType == 1 || deviceType == 2 || deviceType == 3 || deviceType == 5) {
    body = "CCGPQ," + SentenceIdText(kind);
  } else if (deviceType == 4) {
    // For type 4, kinds 1 and 2 become PMGNCMD commands; its other kinds use the same CCGPQ query
    // as the other types.
    if (kind == 1) body = "PMGNCMD,WAYPOINT,";
    else if (kind == 2) body = "PMGNCMD,ROUTE,";
    else body = "CCGPQ," + SentenceIdText(kind);
  }
  return SendLinePaced(port, NmeaSentence(body));
}

// Mode 0 puts the point's name in the last field, mode 1 a chart point command. Without names,
// mode 0 builds a table over all current waypoints for this one sentence, so a caller with many
// points does better to pass one in.
std::string WaypointSentence(const ConnectRec& connection, const TWayPointRec& point, int32_t mode,
                             bool continuesLine, const GpsNames* names) {
  const WayPointRec& w = point.Data;
  std::string body =
      "CCWPL," + w.Pos.Lat + "," + std::string(1, w.Pos.NS) + "," + w.Pos.Lon + "," + std::string(1, w.Pos.EW) + ",";
  const int32_t type = connection.Com.DeviceType;
  if (mode == 0 && type >= 1 && type <= 5) {
    std::optional<GpsNames> own;
    if (!names) names = &own.emplace(GpsNames::ForSentences(CurrentWaypoints.get(), type));
    // Name 6, icon 1 and comment 22 make the 29 characters by which ParseWPL recognises this
    // layout. Each part is cleaned before it is padded or cut.
    if (type == 1) {
      body += PadOrCut(SentenceSafeText(names->Of(point), true), 6, ' ');
      body += SentenceSafeText(std::string(1, w.Icon), false);
      body += PadOrCut(SentenceSafeText(w.Comment, false), 22, '-');
    } else {
      body += SentenceSafeText(names->Of(point), false);
    }
  } else if (mode == 1) {
    // The number is written with three digits, 7 as "PDC007"; one outside 0 to 999 is left out and
    // the field starts with "e".
    if (point.Number >= 0 && point.Number < 1000) body += "PDC" + ZeroPad(num::FormatInt(point.Number), 3);
    body += "e";
    body += PadOrCut(continuesLine ? "a" : "c", 22, '-');
  }
  return NmeaSentence(body);
}

bool UploadWaypoint(LinePort& port, const ConnectRec& connection, const TWayPointRec* point, int32_t mode,
                    bool continuesLine, std::string* why, const GpsNames* names) {
  if (!point) {
    if (why) *why = "no point";
    prompt::Info(mode == 1 ? "can not send an empty GPS Chartpoint command"
                           : "can not send an empty GPS Waypoint command");
    return false;
  }
  return SendLinePaced(port, WaypointSentence(connection, *point, mode, continuesLine, names), why);
}

// Type 1 has a fixed count whatever the route holds. For the others 7 points give 2 sentences, and
// an empty or absent list still gives 1.
int32_t RouteSentenceCount(int32_t deviceType, const TRouteRec& route) {
  if (deviceType == 1) return 4;
  return (route.Points ? route.Points->Count : 0) / 5 + 1;
}

// For type 1 the limit is 4 * 5 = 20 points: 27 become 20, while 12 stay 12. The empty route is
// enough here because the count for type 1 does not look at it.
int32_t RoutePointsSent(int32_t deviceType, int32_t pointCount) {
  if (deviceType != 1) return pointCount;
  return std::min(pointCount, RouteSentenceCount(deviceType, TRouteRec{}) * 5);
}

std::string RouteSentence(int32_t deviceType, int32_t total, int32_t index, const TRouteRec& route,
                          const TWayPointClass* points, const GpsNames* names) {
  std::string body;
  std::optional<GpsNames> own;
  if (!names) names = &own.emplace(GpsNames::ForSentences(points, deviceType));
  const std::string head = "CCRTE," + num::FormatInt(total) + "," + num::FormatInt(index);
  if (deviceType == 1 || deviceType == 3) body = head + ",C," + RouteNumberText(deviceType, route.UploadIndex);
  else if (deviceType == 2 || deviceType == 4 || deviceType == 5)
    body = head + ",c," + RouteNumberText(deviceType, route.UploadIndex);
  if (!body.empty()) {
    for (int32_t i = 0; i < 5; ++i) {
      // Both index and the route positions start at 1: sentence 2 covers positions 6 to 10. The
      // list entry at a position holds a waypoint number, which is then looked up in points.
      const int32_t p = (index - 1) * 5 + 1 + i;
      const IntListNode* entry = route.Points ? route.Points->FindKey(p) : nullptr;
      const TWayPointRec* w =
          entry && points ? const_cast<TWayPointClass*>(points)->FindByNumber(entry->Value) : nullptr;
      if (w) {
        body += "," + (deviceType == 1 ? PadOrCut(SentenceSafeText(names->Of(*w), true), 6, ' ')
                                       : SentenceSafeText(names->Of(*w), false));
      } else if (deviceType == 1) {
        // An empty slot keeps the sentence at its fixed length.
        body += ",------";
      }
    }
  }
  return NmeaSentence(body);
}

// Holds the guard for this one sentence only and builds its name table anew on each call;
// UploadRoute does both once for the whole route.
bool UploadRouteSentence(LinePort& port, int32_t deviceType, int32_t total, int32_t index, const TRouteRec& route,
                         const TWayPointClass* points) {
  return SendLinePaced(port, RouteSentence(deviceType, total, index, route, points));
}

bool UploadRoute(LinePort& port, int32_t deviceType, const TRouteRec* route, const TWayPointClass* points,
                 std::string* why, const GpsNames* names) {
  if (!route || !route->Points) {
    prompt::Info("can not send an empty GPS Route command");
    return false;
  }
  if (!points) points = CurrentWaypoints.get();
  // Held across all sentences so that no other paced send gets between them. The loop therefore
  // calls PacedWrite directly: SendLinePaced would find the device busy and refuse.
  PortSendGuard guard(port);
  if (!guard.entered()) {
    if (why) *why = "another send is using the port";
    return false;
  }
  // A port closed from the start logs every sentence as simulated.
  const bool simulated = !port.Active();
  bool sent = true;
  const int32_t total = RouteSentenceCount(deviceType, *route);
  std::optional<GpsNames> own;
  if (!names) names = &own.emplace(GpsNames::ForSentences(points, deviceType));
  // On an open port the first failure ends the upload. A simulated run goes on to log every
  // sentence, but only the first one fills why, and the result is false.
  for (int32_t index = 1; index <= total && (sent || simulated); ++index)
    if (!PacedWrite(port, RouteSentence(deviceType, total, index, *route, points, names), sent ? why : nullptr))
      sent = false;
  return sent;
}

namespace {
// WPL field 6 as the QL880 layout fills it.
constexpr size_t kWplLayoutWidth = 29;
}  // namespace

// Replaces text in place with name@lat@NS@lon@EW@icon@comment. A device type outside 1 to 6 leaves
// it as it was.
void ParseWPL(std::string& text, int32_t deviceType) {
  if (deviceType < 1 || deviceType > 6) return;
  const std::string lat = NmeaField(2, text), ns = NmeaField(3, text), lon = NmeaField(4, text),
                    ew = NmeaField(5, text), f6 = NmeaField(6, text);
  // The padded field of the program's own layout (name 6, icon digit,
  // comment 22) carries all three; any other field is a plain name, whole.
  const bool padded = f6.size() == kWplLayoutWidth && f6[6] >= '0' && f6[6] <= '9';
  std::string name = f6.empty() ? "noname" : padded ? f6.substr(0, 6) : f6;
  // The separators of the transfer text do not stand in a name.
  for (char& c : name)
    if (c == '@') c = '-';
    else if (c == '\t') c = ' ';
  const char icon = padded ? f6[6] : '0';
  const std::string comment = padded ? f6.substr(7, 22) : std::string();
  // An empty hemisphere field becomes a zero character, so its item still has one character and
  // the later items keep their places.
  text = name + "@" + FormatDecimals(lat, 3) + "@" + std::string(1, ns.empty() ? '\0' : ns[0]) + "@" +
         FormatDecimals(lon, 3) + "@" + std::string(1, ew.empty() ? '\0' : ew[0]) + "@" + std::string(1, icon) + "@" +
         comment;
}

// Until the last sentence, collected is the route text plus ",inGroup,group,number", the progress
// that the next call reads back. The route text is the route id, then "@1" and the names of group
// 1, "@2" and the next five, and so on.
void CollectRTE(std::string& collected, const std::string& sentence, int32_t deviceType, int32_t maxRoutePoints) {
  if (deviceType < 1 || deviceType > 6) return;
  const int32_t limit = maxRoutePoints < 0 ? MaxRoutePoints : maxRoutePoints;
  const int32_t total = TextToInt(NmeaField(2, sentence));
  const int32_t number = TextToInt(NmeaField(3, sentence));
  const std::string routeId = NmeaField(5, sentence);
  const int32_t w = NmeaFieldCount(sentence) - 5;

  // The transfer is worked on a copy: a sentence that is ignored leaves it.
  std::string work;
  int32_t group = 1, inGroup = 0, held = 0;
  if (number != 1) {
    // Four comma items mean a transfer still under way. A finished route has no progress items, so
    // a further sentence with a number other than 1 counts as out of order and clears the text.
    const bool inOrder =
        !collected.empty() && ItemCount(collected, ',') == 4 && number == TextToInt(ItemAt(4, collected, ',')) + 1;
    if (!inOrder) {
      prompt::Error("Error in sequence of RTE sentences");
      collected.clear();
      return;
    }
    inGroup = TextToInt(ItemAt(2, collected, ','));
    group = TextToInt(ItemAt(3, collected, ','));
    work = collected.substr(0, collected.find(','));
    // The points taken so far: group 2 with 3 names in it gives (2 - 1) * 5 + 3 = 8.
    held = (group - 1) * 5 + inGroup;
  }
  if (number > total) return;
  if (number == 1) {
    work = routeId + "@1";
  } else if (work.substr(0, work.find('@')) != routeId) {
    return;  // a sentence of another route
  }
  for (int32_t i = 1; i <= w; ++i) {
    // Points beyond the limit are dropped, but the sentence still counts, so the sequence goes on
    // to its last number.
    if (held + i > limit) continue;
    // The QL880's fields are 6 wide; other devices send names whole.
    const std::string field = NmeaField(i + 5, sentence);
    work += "@" + (deviceType == 1 ? field.substr(0, 6) : field);
    ++inGroup;
    // A new group is opened only when more names can follow, to avoid a group number with nothing
    // after it. Five names in sentence 1 of 2 end in "@2" and the progress ",0,2,1".
    if (inGroup == 5 && held + i != limit && (i < w || number < total)) {
      ++group;
      work += "@" + num::FormatInt(group);
      inGroup = 0;
    }
  }
  if (number != total)
    work += "," + num::FormatInt(inGroup) + "," + num::FormatInt(group) + "," + num::FormatInt(number);
  collected = work;
}
