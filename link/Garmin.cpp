/*
 * Builds, sends and decodes Garmin serial packets, held as hex text of id, size and data. For an
 * upload the waypoint builders lay out the data, GarminPacket adds id and size, and
 * GarminSendPacket, which alone writes to the port, takes the port's guard, frames, writes and
 * waits. A send that fails with why untouched was refused before the port was tried. The decoders
 * go the other way: PacketData cuts out the data bytes, and small readers pick the fields from
 * them. Nothing is kept between calls, but CurrentWaypoints, MaxRoutePoints and TestMode are read
 * from the program.
 */
#include "link/Garmin.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "core/Bitlib.h"
#include "core/Datalib.h"
#include "core/Dynrec.h"
#include "core/EventWait.h"
#include "core/NumText.h"
#include "core/RecordRules.h"
#include "core/Unitlib.h"
#include "core/UserPrompt.h"
#include "core/dd_route.h"
#include "core/dd_waypoint.h"

namespace {

// Code is the number used inside the program, Id the packet id on the wire. Id must be in
// capitals, since GarminPacketCode raises its argument before comparing.
struct GarminPacketRec {
  int32_t Code;
  const char* Id;
  const char* Text;
};

const GarminPacketRec kPackets[] = {
    {1, "0A", "prepare to send"},
    {2, "0C", "package end"},
    {3, "1B", "send nr of messages"},
    {4, "06", "message received"},
    {5, "15", "please repeat sentence"},
    {6, "1F", "almanac data"},
    {7, "13", "proximity point data"},
    {8, "1E", "route data"},
    {9, "22", "track data"},
    {10, "23", "waypoint data"},
    {11, "3D", "configuration data"},
    {12, "FF", "identification"},
    {13, "FD", "capabilities"},
    {14, "FE", "probe"},
    {15, "1D", "route name"},
    {16, "62", "route link"},
};

struct CommandRec {
  int32_t Number;
  const char* Text;
};

const CommandRec kCommands[] = {
    {0, "abort current transfer"},
    {1, "transfer almanac"},
    {2, "transfer positions"},
    {3, "transfer proximity waypoints"},
    {4, "transfer routes"},
    {5, "transfer time"},
    {6, "transfer track log"},
    {7, "transfer waypoints"},
    {8, "turn off power"},
    {49, "start transmitting PVT data"},
    {50, "stop transmitting PVT data"},
    {92, "transfer flight records"},
    {117, "transfer fitness laps"},
    {121, "tramsfer waypoint categories"},
    {450, "transfer fitness runs"},
    {451, "transfer workouts"},
    {452, "transfer workout occurences"},
    {453, "transfer fitness user profile"},
    {454, "transfer workout limits"},
    {561, "transfer fitness courses"},
    {562, "transfer fitness course laps"},
    {563, "transfer fitness course points"},
    {564, "transfer fitness course tracks"},
    {565, "transfer fitness course limits"},
};

// Already a whole packet, so it is sent without GarminPacket: id 62, size 15 hex, then 21 data
// bytes. A change in the length of the data needs a new size byte.
const char kRouteLink[] = "62150300000000000000FFFFFFFFFFFFFFFFFFFFFFFF00";
// Eighteen bytes used both to write and to recognise a D108 waypoint: GarminWaypointD108 puts them
// at data byte 6, and GarminDecodeWaypoint looks for them there.
const char kD108Subclass[] = "000000000000FFFFFFFFFFFFFFFFFFFFFFFF";

std::string Upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'f') c = static_cast<char>(c - 32);
  return s;
}

// The data bytes of a packet: at most its size byte says, at most it holds.
std::string PacketData(const std::string& packetHex) {
  const std::string bytes = HexToBytes(packetHex);
  // Without both an id and a size byte there are no data to cut out.
  if (bytes.size() < 2) return std::string();
  const size_t size = static_cast<unsigned char>(bytes[1]);
  // The smaller of the two lengths counts: bytes after the announced data are dropped, and a size
  // byte that promises too much yields what is there.
  return bytes.substr(2, std::min(size, bytes.size() - 2));
}

// Reads 0 past the end, so Word and Long need no length check of their own.
uint32_t Byte(const std::string& data, size_t i) { return i < data.size() ? static_cast<unsigned char>(data[i]) : 0u; }

// Low byte first: 6C 00 gives 108.
uint32_t Word(const std::string& data, size_t i) { return Byte(data, i) | (Byte(data, i + 1) << 8); }

// Put together unsigned, then made signed, so southern and western positions come out negative: 00
// 00 00 C0 gives -1073741824, which is -90 degrees.
int32_t Long(const std::string& data, size_t i) {
  uint32_t v = Word(data, i) | (Word(data, i + 2) << 16);
  return static_cast<int32_t>(v);
}

std::string Printable(const std::string& bytes) {
  std::string out;
  for (char c : bytes)
    if (static_cast<unsigned char>(c) >= 32 && static_cast<unsigned char>(c) <= 126) out += c;
  return out;
}

std::string Slice(const std::string& data, size_t from, size_t count) {
  if (from >= data.size()) return std::string();
  return data.substr(from, count);
}

// 2^31 semicircles make 180 degrees. The factor 180.0 comes first so that the product is a double
// and cannot overflow 32 bits.
double SemicirclesToDegrees(int32_t v) { return v * 180.0 / 2147483648.0; }

// Pads but does not cut: a text longer than width passes whole, so a caller with a fixed field
// must shorten it first.
std::string PaddedBytesHex(const std::string& text, size_t width, char fill) {
  std::string s = text;
  if (s.size() < width) s.append(width - s.size(), fill);
  return BytesToHex(s);
}

std::string WaypointData(const GarminRec& settings, const TWayPointRec& w, const GpsNames* names) {
  if (settings.WaypointFormat == 1) return GarminWaypointD100(w, names);
  if (settings.WaypointFormat == 2) return GarminWaypointD108(w, names);
  return std::string();
}

}  // namespace

int32_t GarminPacketCode(const std::string& idHex) {
  const std::string id = Upper(idHex);
  for (const GarminPacketRec& p : kPackets)
    if (id == p.Id) return p.Code;
  return 0;
}

std::string GarminPacketHex(int32_t code) {
  for (const GarminPacketRec& p : kPackets)
    if (code == p.Code) return p.Id;
  return std::string();
}

std::string GarminPacketText(int32_t code) {
  for (const GarminPacketRec& p : kPackets)
    if (code == p.Code) return p.Text;
  return "unknown";
}

// 90 degrees gives 1073741824. 180 degrees gives 2^31, one more than an int32_t holds, and the
// unsigned casts wrap it to -2147483648, the same meridian. Infinity and NaN give 0, as llround
// has no usable result for them.
int32_t DegreesToSemicircles(double degrees) {
  if (!std::isfinite(degrees)) return 0;
  const int64_t v = std::llround(degrees * 2147483648.0 / 180.0);
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v)));
}

// 90 degrees is 40000000 hex and comes out as "00000040".
std::string SemicircleHex(double degrees) {
  const uint32_t v = static_cast<uint32_t>(DegreesToSemicircles(degrees));
  std::string bytes;
  for (int i = 0; i < 4; ++i) bytes += static_cast<char>((v >> (8 * i)) & 0xFF);
  return BytesToHex(bytes);
}

bool GarminSendPacket(LinePort& port, const std::string& packetHex, std::string* why) {
  const std::string packet = Upper(packetHex);
  // The shortest packet is an id and a size byte, four digits; an odd count would leave half a
  // byte.
  if (packet.size() < 4 || packet.size() % 2 != 0) return false;
  if (packet.size() > 4 + 2 * 255) {
    prompt::Error("Fatal error in GRM sentence, too many databytes");
    return false;
  }
  // Held until the function returns, so also through the pause: a second send on the same device
  // meanwhile is turned away instead of mixing its bytes with this one.
  PortSendGuard guard(port);
  if (!guard.entered()) {
    if (why) *why = "another send is using the port";
    return false;
  }
  const std::string frame = FrameGarminHex(packet);
  // Test mode still logs the frame that would have gone out, but the result is false, so callers
  // that simulate must carry on after a failure themselves.
  if (!port.Active()) {
    if (TestMode) WriteSendLog("send simulate : " + frame);
    if (why) *why = WriteFailureCause(port);
    return false;
  }
  // A port that went during the pause: whether the device took the packet
  // is not known.
  bool sent = port.SendString(HexToBytes(frame));
  // The pause follows a successful write; a failed one is reported at once.
  if (sent) ewait::DelayMs(400);
  sent = sent && port.Active();
  if (!sent) {
    if (why) *why = WriteFailureCause(port);
    return false;
  }
  if (TestMode) WriteSendLog("send : " + frame);
  return true;
}

bool GarminProductRequest(LinePort& port, std::string* why) { return GarminSendPacket(port, "FE00", why); }

// The data are the acknowledged id and a zero byte: code 12 sends 0602FF00. An unknown code sends
// nothing and leaves why alone.
bool GarminAck(LinePort& port, int32_t code, std::string* why) {
  const std::string id = GarminPacketHex(code);
  if (id.empty()) return false;
  return GarminSendPacket(port, "0602" + id + "00", why);
}

// The first data byte is the number of the finished command as kCommands lists it, 7 for waypoints
// and 4 for routes.
bool GarminTransferComplete(LinePort& port, int32_t kind, std::string* why) {
  if (kind == 1) return GarminSendPacket(port, "0C020700", why);
  if (kind == 2) return GarminSendPacket(port, "0C020400", why);
  return false;
}

std::string GarminWaypointD100(const TWayPointRec& w, const GpsNames* names) {
  const PositionRec& p = w.Data.Pos;
  // The name field holds 6 bytes: a longer name would shift every field.
  const std::string name = names ? names->Of(w) : GpsNames::ForGarmin(CurrentWaypoints.get(), 1).Of(w);
  // Fixed layout of 58 bytes: name 6, latitude 4, longitude 4, four zero bytes, comment 40. The
  // decoder finds the fields by these offsets.
  return PaddedBytesHex(name, 6, '\0') + SemicircleHex(PosTextToDegrees(p.Lat, p.NS)) +
         SemicircleHex(PosTextToDegrees(p.Lon, p.EW)) + "00000000" +
         PaddedBytesHex(w.Data.Comment.substr(0, 40), 40, ' ');
}

std::string GarminWaypointD108(const TWayPointRec& w, const GpsNames* names) {
  const PositionRec& p = w.Data.Pos;
  const std::string name = names ? names->Of(w) : GpsNames::ForGarmin(CurrentWaypoints.get(), 2).Of(w);
  // The fixed part up to the name takes 48 bytes, with latitude at 24 and longitude at 28. Name
  // and comment are padded to 6 and 20 bytes, keep their full length when longer, and end with a
  // zero byte. Together they may take 201 bytes before GarminPacket refuses the data.
  return std::string("00FF0060") + "1200" + kD108Subclass + SemicircleHex(PosTextToDegrees(p.Lat, p.NS)) +
         SemicircleHex(PosTextToDegrees(p.Lon, p.EW)) + "00000000" + "51590469" + "00000000" + "20202020" +
         PaddedBytesHex(name, 6, '\0') + "00" + PaddedBytesHex(w.Data.Comment, 20, '\0') + "00" + "00000000";
}

std::string GarminPacket(const std::string& idHex, const std::string& dataHex) {
  // Two hex digits make one byte, and the size field is a single byte, hence the limit of 255.
  const size_t size = dataHex.size() / 2;
  if (size > 255) {
    prompt::Error("Fatal error in GRM sentence, too many databytes");
    return std::string();
  }
  return idHex + BytesToHex(std::string(1, static_cast<char>(size))) + dataHex;
}

bool GarminUploadWaypoint(LinePort& port, const GarminRec& settings, const TWayPointRec* waypoint, std::string* why,
                          const GpsNames* names) {
  if (!waypoint) return false;
  const std::string packet = GarminPacket("23", WaypointData(settings, *waypoint, names));
  // An empty packet means GarminPacket has already shown the error, so nothing is sent.
  return !packet.empty() && GarminSendPacket(port, packet, why);
}

bool GarminUploadRoute(LinePort& port, const GarminRec& settings, const TRouteRec* route, TWayPointClass* points,
                       std::string* why, const GpsNames* names) {
  if (!route || !route->Points) return false;
  if (!points) points = CurrentWaypoints.get();
  std::optional<GpsNames> own;
  // One set of names serves the whole route, so a waypoint that occurs twice in it goes out under
  // the same name. own keeps the set alive until the return.
  if (!names) names = &own.emplace(GpsNames::ForGarmin(points, settings.WaypointFormat));
  TRouteClass routeText(false, "", 0);
  // A port closed from the start logs every packet as simulated.
  const bool simulated = !port.Active();
  bool sent = true;
  // Returns whether to go on, while sent remembers whether anything failed. On a closed port the
  // run continues so that the remaining packets are logged too, and why keeps the cause of the
  // first failure. An oversized packet ends even a simulated run.
  const auto send = [&](const std::string& packet) {
    if (!packet.empty() && GarminSendPacket(port, packet, sent ? why : nullptr)) return true;
    sent = false;
    return simulated && !packet.empty();
  };
  if (!send(GarminPacket("1D", BytesToHex(routeText.FromToText(route, 3, points)) + "00"))) return false;
  std::vector<const IntListNode*> order;
  for (const IntListNode* n = route->Points->Oldest; n; n = n->Newer) order.push_back(n);
  // Points go out in the order of their keys, whatever order they were added in; equal keys keep
  // the older one first.
  std::stable_sort(order.begin(), order.end(),
                   [](const IntListNode* a, const IntListNode* b) { return a->Key < b->Key; });
  for (const IntListNode* n : order) {
    const TWayPointRec* w = points ? points->FindByNumber(n->Value) : nullptr;
    // A number with no waypoint in the store is left out together with its link packet.
    if (!w) continue;
    if (!send(GarminPacket("1E", WaypointData(settings, *w, names))) || !send(kRouteLink)) return false;
  }
  return sent;
}

// 06020A00 acknowledges id 0A and gives code 1.
int32_t GarminAckedPacket(const std::string& packetHex) {
  const std::string data = PacketData(packetHex);
  if (data.empty()) return 0;
  return GarminPacketCode(BytesToHex(data.substr(0, 1)));
}

std::string GarminCommandText(const std::string& packetHex) {
  const std::string data = PacketData(packetHex);
  if (data.size() < 2) return std::string();
  // The command is a word, low byte first: 0A020700 gives 7, "transfer waypoints".
  const int32_t number = static_cast<int32_t>(Word(data, 0));
  for (const CommandRec& c : kCommands)
    if (c.Number == number) return c.Text;
  return std::string();
}

std::string GarminPacketString(const std::string& packetHex) { return Printable(PacketData(packetHex)); }

std::string GarminDecodeWaypoint(const std::string& packetHex) {
  // The layout tests below compare hex text with capital digits.
  const std::string hex = Upper(packetHex);
  const std::string data = PacketData(hex);
  const size_t size = data.size();
  std::string name, comment;
  double lat = 0, lon = 0;
  // Hex digit 32 is data byte 14, behind two digits each for id and size. D100 has its four zero
  // bytes there, while D108 has FF bytes from its subclass, so the two cannot be confused. The
  // size test keeps compare within the text.
  if (size >= 18 && hex.compare(32, 8, "00000000") == 0) {  // D100
    name = Printable(Slice(data, 0, 6));
    lat = SemicirclesToDegrees(Long(data, 6));
    lon = SemicirclesToDegrees(Long(data, 10));
    // At most 20 characters of the comment are taken: 30 data bytes leave 12, and a full 58 still
    // give 20.
    comment = Printable(Slice(data, 18, size <= 38 ? size - 18 : 20));
  } else if (size >= 48 && hex.find(kD108Subclass) == 16 && hex.compare(10, 2, "60") == 0) {  // D108
    lat = SemicirclesToDegrees(Long(data, 24));
    lon = SemicirclesToDegrees(Long(data, 28));
    const std::string rest = data.substr(48);
    size_t nul = rest.find('\0');
    size_t start;
    // The name field is 6 bytes and a zero. With no zero in its first seven bytes, or one right at
    // the start, the comment is taken from byte 7.
    if (nul == 0 || nul == std::string::npos || nul > 6) {
      name = Printable(rest.substr(0, nul == 0 ? 0 : 6));
      start = 7;
    } else {
      name = Printable(rest.substr(0, nul));
      start = nul + 1;
    }
    const std::string tail = Slice(rest, start, std::string::npos);
    // A name shorter than 6 leaves padding in front of the comment: after "AB" the tail starts
    // with four zeros. It is then taken whole, as Printable drops the zeros; otherwise the comment
    // ends at its first zero.
    comment = Printable(!tail.empty() && tail[0] == '\0' ? tail : tail.substr(0, tail.find('\0')));
  } else {
    prompt::Info("error in WP syntax");
    return std::string();
  }
  const PositionRec p = LatLonToPosition(lat, lon);
  return name + "@" + p.Lat + "@" + std::string(1, p.NS) + "@" + p.Lon + "@" + std::string(1, p.EW) + "@0@" + comment;
}

bool GarminCollectRoute(const std::string& packetHex, std::string& collected, const std::string& endName,
                        int32_t maxRoutePoints) {
  const std::string text = GarminDecodeWaypoint(packetHex);
  if (text.empty()) return false;
  const std::string name = text.substr(0, text.find('@'));
  const int32_t m = std::max(0, maxRoutePoints < 0 ? MaxRoutePoints : maxRoutePoints);
  // For 10 points: 1 + 2 + 10 = 13 items, with a group number before each five names.
  const int32_t limit = 1 + (m + 4) / 5 + m;  // identifier, group numbers, names
  if (collected.empty()) collected = "00@1";
  const int32_t n = ItemCount(collected, '@');
  if (n < limit) {
    // Items run 00, 1, five names, 2, five names. With 7 items 6 % 6 is 0, so group number 6 / 6 +
    // 1 = 2 goes in before the name; with 2 to 6 items the name alone is added.
    if ((n - 1) % 6 != 0) collected += "@" + name;
    else collected += "@" + num::FormatInt((n - 1) / 6 + 1) + "@" + name;
    if (name == endName) return true;
  }
  // A full route reports complete again on a further waypoint, without taking it in.
  return ItemCount(collected, '@') == limit;
}

void GarminDecodeProduct(const std::string& packetHex, GarminRec& garmin) {
  const std::string data = PacketData(packetHex);
  // A packet too short for both words leaves the earlier product data in place.
  if (data.size() < 4) return;
  garmin.ProductId = static_cast<int32_t>(Word(data, 0));
  // The version arrives in hundredths: 250 means 2.5.
  garmin.SoftwareVersion = num::FormatGeneral(Word(data, 2) / 100.0);
  // The last data byte is left out of the description.
  garmin.Description = data.size() > 5 ? Printable(data.substr(4, data.size() - 5)) : std::string();
}

void GarminDecodeProtocols(const std::string& packetHex, GarminRec& garmin) {
  const std::string data = PacketData(packetHex);
  garmin.Protocols.clear();
  // Three bytes per entry, a letter and a word: 44 6C 00 becomes D108. An incomplete entry at the
  // end is ignored.
  for (size_t i = 0; i + 3 <= data.size(); i += 3)
    garmin.Protocols += "\r" + Printable(data.substr(i, 1)) + num::FormatInt(Word(data, i + 1));
}
