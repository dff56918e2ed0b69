/*
 * Checks the decoding of AIS sentences, from the payload characters up to the fields of a report,
 * the joining of sentences in several parts and the merging of two reports of one vessel. Expected
 * values come either from reference files, read with a small JSON reader, or from payloads that
 * the tests build bit by bit. For the latter, fields are written as texts of zeros and ones,
 * strung together and packed six bits to a character before they go through the same decoder. The
 * assembler tests move a fake clock to let half-received messages grow old.
 */
#include "link/AisInterpreter.h"

#include <gtest/gtest.h>

#include <cmath>

#include "Fakes.h"
#include "core/Bitlib.h"
#include "core/NumText.h"
#include "core/TextFile.h"
#include "core/Unitlib.h"

namespace {

// Flat values of one JSON object line: a number, a string, true/false/null.
bool JsonValue(const std::string& line, const std::string& key, std::string& value) {
  // The key is looked for with its quotes, a colon and one blank, so it matches only files written
  // in that style. The first match in the line counts.
  const std::string k = "\"" + key + "\": ";
  size_t p = line.find(k);
  if (p == std::string::npos) return false;
  p += k.size();
  if (line[p] == '"') {
    value.clear();
    for (++p; p < line.size() && line[p] != '"'; ++p) {
      // A backslash is dropped and the character after it is taken as it is. This keeps an escaped
      // quote from ending the text, but other escapes are not translated.
      if (line[p] == '\\' && p + 1 < line.size()) ++p;
      value += line[p];
    }
    return true;
  }
  // A value without quotes runs up to the next comma or closing brace, so true, false and null
  // come back as those words.
  size_t e = line.find_first_of(",}", p);
  value = line.substr(p, e - p);
  return true;
}

double JsonNumber(const std::string& line, const std::string& key) {
  std::string v;
  // Stays the result when the key is missing. It lies far outside the range of latitudes and
  // longitudes, so a line without a position is treated below as one that is not available.
  double d = -99999;
  if (JsonValue(line, key, v)) num::ParseDouble(v, d);
  return d;
}

// A missing key and an empty text both give an empty string, so a field absent from the reference
// has to be empty in the decoded record too.
std::string JsonText(const std::string& line, const std::string& key) {
  std::string v;
  JsonValue(line, key, v);
  return v;
}

std::vector<std::string> DataLines(const std::string& name) {
  std::string text;
  EXPECT_TRUE(tf::ReadWholeFile(TestData(name), text)) << name;
  std::vector<std::string> out;
  for (std::string& l : tf::SplitLines(text))
    if (!l.empty() && l[0] == '!') out.push_back(l);
  return out;
}

// Clears the record first, so that a field the decoder doesn't set has a known value and not
// something left over.
AISRec Decode(const std::string& payload, int32_t& result) {
  AISRec r;
  ClearAisRec(r);
  result = DecodeAisPayload(payload, r);
  return r;
}

std::string Bits(uint64_t v, int n) { return IntToBinText(v, n); }

// Payload text of a bit text (padded to whole characters).
std::string Armour(std::string bits) {
  while (bits.size() % 6) bits += '0';
  std::string out;
  for (size_t i = 0; i < bits.size(); i += 6) {
    int v = BitsToInt(bits.substr(i, 6));
    // The six-bit values 0 to 39 become the characters "0" to "W", and 40 to 63 become "`" to "w".
    // The jump of eight skips the characters in between: 39 + 48 is 87, "W", and 40 + 56 is 96,
    // "`".
    out += static_cast<char>(v < 40 ? v + 48 : v + 56);
  }
  return out;
}

// A type 1 report with the given rate-of-turn bits, of n bits in all.
std::string Type1(const std::string& rot, size_t n = 168) {
  // These fields take 6 + 2 + 30 + 4 = 42 bits, so the rate of turn starts at bit 42. The total n
  // must not be less than what is built here, or the count of zeros in the next step would wrap
  // around to a huge number.
  std::string b = Bits(1, 6) + Bits(0, 2) + Bits(244000001, 30) + Bits(0, 4) + rot;
  b += std::string(n - b.size(), '0');
  return b;
}

}  // namespace

// Every type 1-5, 18 and 24 sentence of the reference file against the
// values of an independent decoder: positions to 1e-5 degree, speeds and
// courses to 0.05.
TEST(AisDecoder, TypeExamplesMatchIndependentDecoder) {
  std::vector<std::string> sentences = DataLines("ais/typeexamples.nmea");
  std::string json;
  ASSERT_TRUE(tf::ReadWholeFile(TestData("ais/typeexamples.json"), json));
  std::vector<std::string> expected = tf::SplitLines(json);
  // Sentence i is compared with JSON line i, so the two files must keep the same order. This check
  // keeps the index inside the list of expected lines.
  ASSERT_GE(expected.size(), sentences.size());
  int checked = 0;
  for (size_t i = 0; i < sentences.size(); ++i) {
    const std::string& e = expected[i];
    const int type = static_cast<int>(JsonNumber(e, "type"));
    AISRec r;
    ClearAisRec(r);
    const int32_t result = DecodeVdm(sentences[i], r);
    SCOPED_TRACE(sentences[i]);
    EXPECT_EQ(r.MessageId, type);
    const bool known = type <= 5 || type == 18 || type == 24;
    // Other types give 0, yet their message number is still filled in, which the check before this
    // one relies on.
    EXPECT_EQ(result, known ? 1 : 0);
    if (!known) continue;
    ++checked;
    EXPECT_EQ(r.MMSI, static_cast<int32_t>(JsonNumber(e, "mmsi")));
    if (type <= 4 || type == 18) {
      const double lat = JsonNumber(e, "lat"), lon = JsonNumber(e, "lon");
      if (std::fabs(lat) > 90 || std::fabs(lon) > 180) {
        // A position outside the globe is how "not available" is sent, and the decoder then leaves
        // the text empty instead of passing on the number.
        EXPECT_EQ(r.Pos.Lat, "");  // not available or off the globe
      } else {
        EXPECT_NEAR(PosTextToDegrees(r.Pos.Lat, r.Pos.NS), lat, 2e-5);
        EXPECT_NEAR(PosTextToDegrees(r.Pos.Lon, r.Pos.EW), lon, 2e-5);
      }
    }
    if (type <= 3 || type == 18) {
      EXPECT_NEAR(r.SOG, JsonNumber(e, "speed"), 0.05);
      EXPECT_NEAR(r.COG, JsonNumber(e, "course"), 0.05);
      EXPECT_EQ(r.Heading, JsonNumber(e, "heading"));
    }
    if (type <= 3) {
      EXPECT_EQ(r.NavStatus, JsonNumber(e, "status"));
      const std::string turn = JsonText(e, "turn");
      // The reference says null where no turn rate is available, while the record has no such
      // state and holds 0.
      EXPECT_NEAR(r.RateOfTurn, turn == "null" ? 0 : JsonNumber(e, "turn"), 0.001);
      EXPECT_EQ(r.PosAccuracy, JsonText(e, "accuracy") == "true" ? 1 : 0);
    }
    if (type == 4) {
      EXPECT_EQ(r.PosDevice, JsonNumber(e, "epfd"));
    }
    if (type == 5) {
      EXPECT_EQ(r.StaticKind, 0);
      EXPECT_EQ(r.ShipName, JsonText(e, "shipname"));
      EXPECT_EQ(r.CallSign, JsonText(e, "callsign"));
      EXPECT_EQ(r.Destination, JsonText(e, "destination"));
      EXPECT_EQ(num::FormatInt(r.IMO), JsonText(e, "imo"));
      EXPECT_EQ(r.ShipType, JsonNumber(e, "shiptype"));
      // The sentence carries distances from the antenna to bow, stern and both sides. Only the
      // sums are kept in the record: length from the first two, beam from the others.
      EXPECT_EQ(r.Length, JsonNumber(e, "to_bow") + JsonNumber(e, "to_stern"));
      EXPECT_EQ(r.Beam, JsonNumber(e, "to_port") + JsonNumber(e, "to_starboard"));
      EXPECT_NEAR(r.Draught, JsonNumber(e, "draught"), 0.05);
      EXPECT_EQ(r.PosDevice, JsonNumber(e, "epfd"));
    }
    if (type == 24) {
      EXPECT_EQ(r.ShipName, JsonText(e, "shipname"));
    }
  }
  // Guards against passing with little or nothing compared, for example when the data file can't
  // be read.
  EXPECT_EQ(checked, 7);
}

TEST(AisDecoder, LengthRules) {
  int32_t result = 0;
  const std::string ok = Armour(Type1(Bits(0, 8)));
  // 168 bits at six to a character make 28 characters. One character less leaves 162 bits, which
  // is too short for a type 1 report.
  ASSERT_EQ(ok.size(), 28u);
  Decode(ok, result);
  EXPECT_EQ(result, 1);
  Decode(ok.substr(0, 27), result);
  EXPECT_EQ(result, 0);
  // Up to 8 fill bits more are taken, more are not.
  Decode(Armour(Type1(Bits(0, 8), 174)), result);
  EXPECT_EQ(result, 1);
  Decode(Armour(Type1(Bits(0, 8), 180)), result);
  EXPECT_EQ(result, 0);
  // Class B position and static parts check their length.
  std::string b18 = Bits(18, 6) + Bits(0, 2) + Bits(211000000, 30);
  // The 133 bits are filled up to 138, or 23 characters, which is enough for type 18; 120 bits, or
  // 20 characters, are not.
  Decode(Armour(b18 + std::string(133 - b18.size(), '0')), result);
  EXPECT_EQ(result, 1);
  Decode(Armour(b18 + std::string(120 - b18.size(), '0')), result);
  EXPECT_EQ(result, 0);
  std::string b24 = Bits(24, 6) + Bits(0, 2) + Bits(211000000, 30) + Bits(1, 2);
  Decode(Armour(b24 + std::string(110, '0')), result);  // 152 bits: part B needs 162
  EXPECT_EQ(result, 0);
  // A short type 5 gives 1 but marks its layout as not decoded.
  std::string b5 = Bits(5, 6) + Bits(0, 2) + Bits(211000000, 30) + Bits(1, 2);
  // The 240 bits are far from a full type 5 message, but enough for the number of the ship. A
  // caller must therefore look at StaticKind before using the static fields, as the result alone
  // doesn't tell.
  AISRec r = Decode(Armour(b5 + std::string(200, '0')), result);
  EXPECT_EQ(result, 1);
  EXPECT_EQ(r.StaticKind, 1);
  EXPECT_EQ(r.MMSI, 211000000);
  // A corrupt character or an unknown type gives 0.
  bool corrupt = false;
  AISRec c;
  // "X" is the first character of the gap between "W" and "`" and so stands for no six-bit value.
  // The extra argument tells this case apart from the other reasons for a 0.
  EXPECT_EQ(DecodeAisPayload(ok.substr(0, 27) + "X", c, corrupt), 0);
  EXPECT_TRUE(corrupt);
  Decode("", result);
  EXPECT_EQ(result, 0);
}

TEST(AisDecoder, RateOfTurnIsTwosComplement) {
  struct Case {
    int32_t raw;
    double rot;
  };
  // The turn rate is the square of the sent value divided by 4.733, with the sign kept: 10 gives
  // 100 / 22.401289, about 4.46 degrees a minute. The values 127 and -127 are the ends of the
  // scale at 720, and -128 means not available and becomes 0.
  const Case cases[] = {{127, 720}, {-127, -720}, {-128, 0}, {10, 100 / 22.401289}, {-10, -100 / 22.401289}, {0, 0}};
  for (const Case& c : cases) {
    int32_t result = 0;
    // The mask keeps the lowest eight bits, which is the two's complement form that is sent: -10
    // becomes 246. Without it the sign bits of the wider number would be passed on to Bits.
    AISRec r = Decode(Armour(Type1(Bits(static_cast<uint64_t>(c.raw) & 0xFF, 8))), result);
    ASSERT_EQ(result, 1);
    EXPECT_NEAR(r.RateOfTurn, c.rot, 1e-9) << c.raw;
  }
}

TEST(AisDecoder, TextsAndSmallRoutines) {
  EXPECT_EQ(TwoDigits(7), "07");
  EXPECT_EQ(TwoDigits(12), "12");
  // Two characters wide already, so no zero is put in front of the minus sign.
  EXPECT_EQ(TwoDigits(-1), "-1");
  EXPECT_EQ(VdmChannel("!AIVDM,1,1,,B,H5N,0*7F"), 'B');
  EXPECT_EQ(VdmChannel("!AIVDM,1,1,,2,H5N,0*7F"), '?');
  // At signs at the end of a name go, one inside becomes a blank.
  std::string name = Bits(1, 6) + Bits(0, 6) + Bits(2, 6) + std::string(17 * 6, '0');  // "A@B@@..."
  std::string b24 = Bits(24, 6) + Bits(0, 2) + Bits(211000000, 30) + Bits(0, 2) + name;
  int32_t result = 0;
  AISRec r = Decode(Armour(b24), result);
  EXPECT_EQ(result, 1);
  EXPECT_EQ(r.ShipName, "A B");
}

TEST(AisDecoder, MultiPartStaticAndClassBParts) {
  std::vector<std::string> lines = DataLines("ais/test.aivdm");
  FakeClock clock;
  VdmAssembler asm_;
  int complete = 0;
  for (const std::string& line : lines) {
    std::string payload;
    char channel = '?';
    // Add gives Complete when the last part is in, and only then is the payload worth decoding.
    // The first part of a pair just waits in its slot.
    if (asm_.Add(line, payload, channel) != VdmAssembler::Outcome::Complete) continue;
    AISRec r;
    ClearAisRec(r);
    if (DecodeAisPayload(payload, r) != 1) continue;
    if (r.MessageId == 5) {
      ++complete;
      EXPECT_GE(PayloadToBits(payload).size(), 420u);
      EXPECT_EQ(r.StaticKind, 0);
      EXPECT_FALSE(r.ShipName.empty());
      // Six-bit text can only yield the characters from the blank up to the underscore, 32 to 95.
      // Anything outside that range would mean the conversion is wrong.
      for (char c : r.ShipName + r.CallSign + r.Destination) EXPECT_TRUE(c >= 32 && c < 96) << c;
    }
  }
  EXPECT_EQ(complete, 2);

  // A class B part A and part B of one vessel merge into one target.
  AISRec a, b;
  ClearAisRec(a);
  ClearAisRec(b);
  ASSERT_EQ(DecodeVdm("!AIVDM,1,1,,B,H5NCRS0L4DhHu8<D00000000000,2*7F", a), 1);
  ASSERT_EQ(DecodeVdm("!AIVDM,1,1,,B,H5NCRS4UG5CD=1BG45jioo1P6330,0*2C", b), 1);
  EXPECT_EQ(a.MMSI, b.MMSI);
  EXPECT_FALSE(a.ShipName.empty());
  EXPECT_EQ(a.ShipType, 0);
  EXPECT_TRUE(b.ShipName.empty());
  EXPECT_NE(b.ShipType, 0);
  AISRec stored = a;
  // Each part carries only some of the fields. The name is empty in part B and must not wipe out
  // the stored one, while the ship type and call sign of part B are taken over.
  MergeAisReport(stored, b);
  EXPECT_EQ(stored.ShipName, a.ShipName);
  EXPECT_EQ(stored.ShipType, b.ShipType);
  EXPECT_EQ(stored.CallSign, b.CallSign);
}

// Part number 3 is no valid class B static part: it decodes without data
// and merging it changes nothing but the message number.
TEST(AisDecoder, InvalidClassBPartNumber) {
  int invalid = 0, partA = 0;
  for (const std::string& line : DataLines("ais/ais-18-27.log")) {
    AISRec r;
    ClearAisRec(r);
    int32_t result = DecodeVdm(line, r);
    if (r.MessageId != 24) continue;
    // The part number is in bits 38 and 39, after the type (6), the repeat field (2) and the MMSI
    // (30). It is read here from the raw bits, independently of the decoder under test.
    const uint32_t part = static_cast<uint32_t>(BitsToInt(PayloadToBits(NmeaField(6, line)).substr(38, 2)));
    EXPECT_EQ(result, 1);
    if (part == 3) {
      ++invalid;
      AISRec stored;
      ClearAisRec(stored);
      stored.MMSI = r.MMSI;
      // Values a wrong merge would overwrite: the invalid part has no name, and its ship type must
      // not be taken over either.
      stored.ShipName = "KEEP";
      stored.ShipType = 37;
      MergeAisReport(stored, r);
      EXPECT_EQ(stored.ShipName, "KEEP");
      EXPECT_EQ(stored.ShipType, 37);
      EXPECT_TRUE(r.ShipName.empty());
    } else if (part == 0) {
      ++partA;
      for (char c : r.ShipName) EXPECT_TRUE(c >= 32 && c < 96) << c;
    }
  }
  EXPECT_EQ(invalid, 69);
  EXPECT_EQ(partA, 69);
}

TEST(VdmAssembly, PartTables) {
  // The assembler is not given this clock, yet AdvanceMs below is what makes its slots grow old.
  // The clock has to exist before the first assembler and is shared by the blocks, each of which
  // starts with an empty assembler of its own.
  FakeClock clock;
  const std::string p1 = "!AIVDM,2,1,3,B,55NBjP01mtGIL@CW;SM<D60P5Ld000000000000P0`<3557l0<50@kk@,0*66";
  const std::string p2 = "!AIVDM,2,2,3,B,K5h@00000000000,2*72";
  const std::string joined = NmeaField(6, p1) + NmeaField(6, p2);
  using O = VdmAssembler::Outcome;
  std::string payload;
  char channel = 'x';

  {  // in order
    VdmAssembler a;
    EXPECT_EQ(a.Add(p1, payload, channel), O::Incomplete);
    EXPECT_EQ(a.Add(p2, payload, channel), O::Complete);
    EXPECT_EQ(payload, joined);
    // A message joined from parts reports no channel, even though both sentences say B. A single
    // sentence further down keeps its letter.
    EXPECT_EQ(channel, '?');
    // The sequence number of the sentence, 3, is the index of the slot. Completion empties it, so
    // the number can be used again.
    EXPECT_EQ(a.Slots()[3].Received, 0);
  }
  {  // reversed: the second part is dropped, the first then starts the slot
    VdmAssembler a;
    EXPECT_EQ(a.Add(p2, payload, channel), O::Rejected);
    EXPECT_EQ(a.Add(p1, payload, channel), O::Incomplete);
    EXPECT_EQ(a.Slots()[3].Received, 1);
  }
  {  // duplicated part 1 restarts; duplicated part 2 after completion is refused
    VdmAssembler a;
    a.Add(p1, payload, channel);
    EXPECT_EQ(a.Add(p1, payload, channel), O::Incomplete);
    EXPECT_EQ(a.Add(p2, payload, channel), O::Complete);
    EXPECT_EQ(payload, joined);
    // The slot was emptied on completion, so this part finds no first part to follow.
    EXPECT_EQ(a.Add(p2, payload, channel), O::Rejected);
  }
  {  // mismatched total drops the slot
    VdmAssembler a;
    a.Add(p1, payload, channel);
    EXPECT_EQ(a.Add("!AIVDM,3,2,3,B,K5h@00000000000,2*72", payload, channel), O::Rejected);
    // The part would have fitted the first sentence, so its refusal shows that the mismatch
    // emptied the slot and didn't just skip one sentence.
    EXPECT_EQ(a.Add(p2, payload, channel), O::Rejected);
  }
  {  // sequence ids outside 0-9 and non-integer fields never reach a slot
    VdmAssembler a;
    for (const char* s : {"!AIVDM,2,1,10,B,55NB,0*66", "!AIVDM,2,1,-1,B,55NB,0*66", "!AIVDM,2,1,,B,55NB,0*66",
                          "!AIVDM,2,x,3,B,55NB,0*66", "!AIVDM,0,1,3,B,55NB,0*66", "!AIVDM,2,3,3,B,55NB,0*66",
                          "!AIVDM,2,1,3", "!AIVDM,x,1,,B,55NB,0*66"})
      EXPECT_EQ(a.Add(s, payload, channel), O::Rejected) << s;
    for (const SlotRec& s : a.Slots()) EXPECT_EQ(s.Received, 0);
  }
  {  // a lone first part stays until it is 10 s old
    VdmAssembler a;
    a.Add(p1, payload, channel);
    clock.AdvanceMs(10000);
    a.DropStale();
    // Exactly 10000 ms is still young enough; one millisecond more is too old.
    EXPECT_EQ(a.Slots()[3].Received, 1);
    clock.AdvanceMs(1);
    a.DropStale();
    EXPECT_EQ(a.Slots()[3].Received, 0);
  }
  {  // parts in different ticks are joined; too late a second part is refused
    VdmAssembler a;
    a.Add(p1, payload, channel);
    clock.AdvanceMs(1000);
    a.DropStale();
    EXPECT_EQ(a.Add(p2, payload, channel), O::Complete);
    a.Add(p1, payload, channel);
    clock.AdvanceMs(10001);
    // DropStale is not called here, so Add must check the age of the slot itself. Otherwise a late
    // second part could be joined to a first part of another message with the same number.
    EXPECT_EQ(a.Add(p2, payload, channel), O::Rejected);
  }
  {  // single part: channel of the sentence
    VdmAssembler a;
    EXPECT_EQ(a.Add("!AIVDM,1,1,,A,15N1u<PP1FJuvSRHOE6QIwwh0HQ6,0*30", payload, channel), O::Complete);
    EXPECT_EQ(channel, 'A');
    EXPECT_EQ(payload, "15N1u<PP1FJuvSRHOE6QIwwh0HQ6");
  }
}

namespace {
// Six-bit text of n characters, "@" filled.
std::string SixBitText(const std::string& text, size_t n) {
  std::string bits;
  for (size_t i = 0; i < n; ++i) {
    const char c = i < text.size() ? text[i] : '@';
    // For example "A", 65, becomes 1, while a blank stays 32. This holds for the characters 32 to
    // 95 only, so names in the tests are in capitals.
    const int v = c >= 64 ? c - 64 : c;  // "@".."_" 0..31, " ".."?" 32..63
    bits += Bits(static_cast<uint64_t>(v), 6);
  }
  return bits;
}
}  // namespace

// A full-length type 5 decodes its static and voyage fields whatever AIS
// version (bits 38-39) the station sends.
TEST(AisDecoder, StaticVoyageOfEveryVersion) {
  for (uint64_t version : {0u, 1u, 2u, 3u}) {
    SCOPED_TRACE(version);
    std::string b = Bits(5, 6) + Bits(0, 2) + Bits(244123456, 30) + Bits(version, 2) + Bits(9123456, 30) +
                    SixBitText("PD1234", 7) + SixBitText("ZEEHOND", 20) + Bits(36, 8) + Bits(10, 9) + Bits(4, 9) +
                    Bits(2, 6) + Bits(3, 6) + Bits(1, 4) + Bits(6, 4) + Bits(15, 5) + Bits(14, 5) + Bits(30, 6) +
                    Bits(25, 8) + SixBitText("TERSCHELLING", 20) + Bits(0, 1) + Bits(0, 1);
    // Up to the call sign there are 70 bits, the texts take 42, 120 and 120, and the numbers and
    // flags the other 72. Armour fills the 424 up to 426, which is 71 characters.
    ASSERT_EQ(b.size(), 424u);
    int32_t result = 0;
    AISRec r = Decode(Armour(b), result);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(r.StaticKind, 0);
    EXPECT_EQ(r.MMSI, 244123456);
    EXPECT_EQ(r.IMO, 9123456);
    EXPECT_EQ(r.CallSign.substr(0, 6), "PD1234");
    EXPECT_EQ(r.ShipName.substr(0, 7), "ZEEHOND");
    EXPECT_EQ(r.ShipType, 36);
    // Bow 10 and stern 4 make 14; the sides 2 and 3 make the beam of 5.
    EXPECT_EQ(r.Length, 14);
    EXPECT_EQ(r.Beam, 5);
    EXPECT_EQ(r.PosDevice, 1);
    // The message sends the month before the day, here 6 and 15, but the text puts the day first:
    // 15-06 at 14:30.
    EXPECT_EQ(r.ETA, "1506:1430");
    // Draught is sent in tenths of a meter, so 25 stands for 2.5.
    EXPECT_DOUBLE_EQ(r.Draught, 2.5);
    EXPECT_EQ(r.Destination.substr(0, 12), "TERSCHELLING");
  }
}
