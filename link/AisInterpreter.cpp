#include "link/AisInterpreter.h"

#include <algorithm>

#include "core/Bitlib.h"
#include "core/Clock.h"
#include "core/NumText.h"
#include "core/Unitlib.h"

namespace {

constexpr int64_t kSlotLifeMs = 10000;
constexpr size_t kMaxPayload = 1024;  // far above the longest AIS message

// Bounds-checked reads of a bit text; bits from..to include both ends.
class Bits {
 public:
  explicit Bits(std::string_view b) : b_(b) {}
  size_t size() const { return b_.size(); }
  bool Has(size_t to) const { return to < b_.size(); }
  uint32_t U(size_t from, size_t to) const {
    if (!Has(to) || to < from) return 0;
    return static_cast<uint32_t>(BitsToInt(b_.substr(from, to - from + 1)));
  }
  int32_t S(size_t from, size_t to) const {
    if (!Has(to) || to < from) return 0;
    return TwosComplementToInt(b_.substr(from, to - from + 1));
  }
  // Six-bit text of the whole characters available; "@" become blanks,
  // trailing blanks are dropped.
  std::string Text(size_t from, size_t to) const {
    if (from >= b_.size() || to < from) return std::string();
    size_t last = std::min(to, b_.size() - 1);
    size_t chars = (last - from + 1) / 6;
    std::string out;
    out.reserve(chars);
    for (size_t i = 0; i < chars; ++i) {
      char c = SixBitValueToChar(static_cast<uint32_t>(BitsToInt(b_.substr(from + 6 * i, 6))));
      out += c == '@' ? ' ' : c;
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
  }

 private:
  std::string_view b_;
};

// Longitude and latitude in 1/10000 minute; "not available" (181, 91) or a
// value off the globe leaves the position texts empty.
void TakePosition(const Bits& b, size_t lonFrom, size_t lonTo, size_t latFrom, size_t latTo, AISRec& rec) {
  double lon = b.S(lonFrom, lonTo) / 600000.0;
  double lat = b.S(latFrom, latTo) / 600000.0;
  if (lon >= 181 || lon < -180 || lat >= 91 || lat < -90) return;
  char ns = 'N', ew = 'E';
  rec.Pos.Lat = DegreesToPosText(ns, lat);
  rec.Pos.NS = ns;
  rec.Pos.Lon = DegreesToPosText(ew, lon);
  rec.Pos.EW = ew;
}

// Rate of turn: 8-bit two's complement; -128 not available (0), +-127 at
// least 720 degrees per minute, else (r / 4.733)^2 with the sign of r.
double RateOfTurn(int32_t r) {
  if (r == -128) return 0;
  if (r == 127) return 720;
  if (r == -127) return -720;
  double v = static_cast<double>(r) * r / 22.401289;
  return r < 0 ? -v : v;
}

bool LengthIn(const Bits& b, size_t lo, size_t hi) { return b.size() >= lo && b.size() <= hi; }

bool IsDigits(const std::string& s) {
  if (s.empty() || s.size() > 3) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

}  // namespace

std::string TwoDigits(int32_t value) {
  std::string s = num::FormatInt(value);
  return (value >= 0 && value <= 9) ? "0" + s : s;
}

std::string AisEtaText(std::string_view bits) {
  Bits b(bits);
  if (b.U(151, 153) != 1 || !b.Has(165)) return std::string();
  return TwoDigits(static_cast<int32_t>(b.U(154, 158))) + ":" + TwoDigits(static_cast<int32_t>(b.U(159, 165))) + ":00";
}

// Each decoder opens with a sample sentence and its bit map (bit 0 first;
// bits 0-5 are the message type, 6-7 the repeat indicator and 8-37 the MMSI
// in every type).
//
// Types 1-3, class A position: !AIVDM,1,1,,A,15N1u<PP1FJuvSRHOE6QIwwh0HQ6,0*30
//   38-41 navigation status  42-49 rate of turn  50-59 SOG 1/10 kn  60 accuracy
//   61-88 lon  89-115 lat (1/10000 min)  116-127 COG 1/10 deg  128-136 true heading
//   137-142 time stamp (s)  149-167 radio state; with 151-153 = 1 it holds the UTC hour
//   (154-158) and minute (159-165), taken for types 1 and 2 (and 4)
int32_t DecodePositionReport(std::string_view bits, AISRec& rec) {
  Bits b(bits);
  // The standard 168 bits, and up to 8 fill bits more.
  if (!LengthIn(b, 168, 176)) return 0;
  rec.NavStatus = static_cast<uint8_t>(b.U(38, 41));
  rec.RateOfTurn = RateOfTurn(b.S(42, 49));
  rec.SOG = b.U(50, 59) / 10.0;
  rec.PosAccuracy = static_cast<uint8_t>(b.U(60, 60));
  TakePosition(b, 61, 88, 89, 115, rec);
  rec.COG = b.U(116, 127) / 10.0;
  rec.Heading = b.U(128, 136);
  rec.Timestamp = num::FormatInt(b.U(137, 142));
  if (rec.MessageId == 1 || rec.MessageId == 2) rec.DmaUtc = AisEtaText(bits);
  return 1;
}

// Type 4, base station: !AIVDM,1,1,,A,403Ovl@000Htt<tSF0l4Q@100`Pq,0*28
//   38-51 year  52-55 month  56-60 day  61-65 hour  66-71 minute  72-77 second
//   78 accuracy  79-106 lon  107-133 lat  134-137 position device  149-167 radio state
int32_t DecodeBaseStation(std::string_view bits, AISRec& rec) {
  Bits b(bits);
  if (!LengthIn(b, 168, 176)) return 0;
  std::string year = num::FormatInt(b.U(38, 51));
  rec.Date = TwoDigits(static_cast<int32_t>(b.U(56, 60))) + TwoDigits(static_cast<int32_t>(b.U(52, 55))) +
             (year.size() > 2 ? year.substr(2, 2) : "");
  rec.Time = TwoDigits(static_cast<int32_t>(b.U(61, 65))) + TwoDigits(static_cast<int32_t>(b.U(66, 71))) +
             TwoDigits(static_cast<int32_t>(b.U(72, 77)));
  rec.PosAccuracy = static_cast<uint8_t>(b.U(78, 78));
  TakePosition(b, 79, 106, 107, 133, rec);
  rec.PosDevice = static_cast<uint8_t>(b.U(134, 137));
  rec.DmaUtc = AisEtaText(bits);
  return 1;
}

// Type 5, static and voyage data (424 bits):
// !AIVDM,1,1,1,B,53eaFL02?;fwTPm7V219E@R1@PE8E<622222221@9hG1A7?@NCPSlm3kc5DhH8888888880,2*7F
//   38-39 AIS version  40-69 IMO  70-111 call sign  112-231 name  232-239 ship type
//   240-248 + 249-257 length (bow + stern)  258-263 + 264-269 beam  270-273 device
//   274-277 ETA month  278-282 day  283-287 hour  288-293 minute  294-301 draught 1/10 m
//   302-421 destination (6-bit text)
int32_t DecodeStaticVoyage(std::string_view bits, AISRec& rec) {
  Bits b(bits);
  // Bits 38-39 are the station's AIS version: every version uses the
  // standard layout. A message too short for it is marked as not decoded.
  if (b.size() < 420) {
    rec.StaticKind = 1;
    return 1;
  }
  rec.StaticKind = 0;
  rec.IMO = static_cast<int32_t>(b.U(40, 69));
  rec.CallSign = b.Text(70, 111);
  rec.ShipName = b.Text(112, 231);
  rec.ShipType = static_cast<uint8_t>(b.U(232, 239));
  rec.Length = static_cast<int32_t>(b.U(240, 248) + b.U(249, 257));
  rec.Beam = b.U(258, 263) + b.U(264, 269);
  rec.PosDevice = static_cast<uint8_t>(b.U(270, 273));
  rec.ETA = TwoDigits(static_cast<int32_t>(b.U(278, 282))) + TwoDigits(static_cast<int32_t>(b.U(274, 277))) + ":" +
            TwoDigits(static_cast<int32_t>(b.U(283, 287))) + TwoDigits(static_cast<int32_t>(b.U(288, 293)));
  rec.Draught = b.U(294, 301) / 10.0;
  rec.Destination = b.Text(302, 421);
  return 1;
}

// Type 18, class B position: !AIVDM,1,1,,A,B3KLehP0B@LTN6`Vl;rrBE063P06,0*5A
//   46-55 SOG 1/10 kn  56 accuracy  57-84 lon  85-111 lat  112-123 COG 1/10 deg
//   124-132 true heading
int32_t DecodeClassBPosition(std::string_view bits, AISRec& rec) {
  Bits b(bits);
  if (b.size() < 133) return 0;
  rec.SOG = b.U(46, 55) / 10.0;
  TakePosition(b, 57, 84, 85, 111, rec);
  rec.COG = b.U(112, 123) / 10.0;
  rec.Heading = b.U(124, 132);
  return 1;
}

// Type 24, class B static, part A or B by bits 38-39:
// !AIVDM,1,1,,B,H5MiOp1:uJ0MDhJ0<P4hhDpLE80,2*33
//   part A (0): 40-159 name
//   part B (1): 40-47 ship type  90-131 call sign  132-140 + 141-149 length
//   150-155 + 156-161 beam
int32_t DecodeClassBStatic(std::string_view bits, AISRec& rec) {
  Bits b(bits);
  if (b.size() < 40) return 0;
  switch (b.U(38, 39)) {
    case 0:
      if (b.size() < 160) return 0;
      rec.ShipName = b.Text(40, 159);
      break;
    case 1:
      if (b.size() < 162) return 0;
      rec.ShipType = static_cast<uint8_t>(b.U(40, 47));
      rec.CallSign = b.Text(90, 131);
      rec.Length = static_cast<int32_t>(b.U(132, 140) + b.U(141, 149));
      rec.Beam = b.U(150, 155) + b.U(156, 161);
      break;
    default: break;
  }
  return 1;
}

namespace {

using TypeDecoder = int32_t (*)(std::string_view, AISRec&);

struct AisTypeRec {
  uint8_t Type;
  TypeDecoder Decode;
};

const AisTypeRec kAisTypes[] = {
    {1, DecodePositionReport}, {2, DecodePositionReport},  {3, DecodePositionReport}, {4, DecodeBaseStation},
    {5, DecodeStaticVoyage},   {18, DecodeClassBPosition}, {24, DecodeClassBStatic},
};

}  // namespace

int32_t DecodeAisPayload(const std::string& payload, AISRec& rec, bool& corrupt) {
  const std::string bits = PayloadToBits(payload, corrupt);
  if (corrupt || bits.size() < 38) return 0;
  Bits b(bits);
  rec.MessageId = static_cast<uint8_t>(b.U(0, 5));
  for (const AisTypeRec& t : kAisTypes) {
    if (t.Type != rec.MessageId) continue;
    rec.MMSI = static_cast<int32_t>(b.U(8, 37));
    return t.Decode(bits, rec);
  }
  return 0;
}

int32_t DecodeAisPayload(const std::string& payload, AISRec& rec) {
  bool corrupt = false;
  return DecodeAisPayload(payload, rec, corrupt);
}

int32_t DecodeVdm(const std::string& sentence, AISRec& rec) { return DecodeAisPayload(NmeaField(6, sentence), rec); }

char VdmChannel(const std::string& sentence) {
  std::string f = NmeaField(5, sentence);
  if (!f.empty() && (f[0] == 'A' || f[0] == 'B')) return f[0];
  return '?';
}

VdmAssembler::Outcome VdmAssembler::Add(const std::string& sentence, std::string& payload, char& channel) {
  payload.clear();
  channel = '?';
  if (NmeaFieldCount(sentence) < 7) return Outcome::Rejected;
  const std::string totalText = NmeaField(2, sentence);
  if (!IsDigits(totalText)) return Outcome::Rejected;
  const int32_t total = TextToInt(totalText);
  if (total < 1 || total > 9) return Outcome::Rejected;
  std::string part = NmeaField(6, sentence);
  if (part.size() > kMaxPayload) return Outcome::Rejected;
  if (total == 1) {
    channel = VdmChannel(sentence);
    payload = std::move(part);
    return Outcome::Complete;
  }
  const std::string partText = NmeaField(3, sentence), idText = NmeaField(4, sentence);
  if (!IsDigits(partText) || !IsDigits(idText)) return Outcome::Rejected;
  const int32_t number = TextToInt(partText), id = TextToInt(idText);
  if (id < 0 || id > 9 || number < 1 || number > total) return Outcome::Rejected;
  SlotRec& slot = slots_[static_cast<size_t>(id)];
  const int64_t now = clk::MonotonicMs();
  if (slot.Received > 0 && now - slot.StartedMs > kSlotLifeMs) slot = SlotRec();
  if (number == 1) {
    // A first part always starts the slot afresh.
    slot = SlotRec();
    slot.Total = total;
    slot.StartedMs = now;
  } else if (number != slot.Received + 1 || total != slot.Total) {
    if (total != slot.Total) slot = SlotRec();
    return Outcome::Rejected;
  }
  if (slot.Payload.size() + part.size() > kMaxPayload) {
    slot = SlotRec();
    return Outcome::Rejected;
  }
  ++slot.Received;
  slot.Payload += part;
  if (slot.Received < slot.Total) return Outcome::Incomplete;
  payload = std::move(slot.Payload);
  slot = SlotRec();
  return Outcome::Complete;
}

void VdmAssembler::DropStale() {
  const int64_t now = clk::MonotonicMs();
  for (SlotRec& s : slots_)
    if (s.Received > 0 && now - s.StartedMs > kSlotLifeMs) s = SlotRec();
}

void VdmAssembler::Clear() { slots_.fill(SlotRec()); }
