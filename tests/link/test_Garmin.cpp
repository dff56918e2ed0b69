/*
 * Checks the Garmin side of the link: packets are written as hex text, framed, sent through a port
 * and decoded again. An upload turns a waypoint or route into packet data, puts the id and size in
 * front, adds checksum and frame, and sends it after a pause. The tests catch the frames in a
 * recording port and either compare them whole or unframe them to look at the data. The decoding
 * tests mostly feed the layouts built here straight back, so both directions have to agree on the
 * byte positions.
 */
#include "link/Garmin.h"

#include <gtest/gtest.h>

#include "Fakes.h"
#include "ScriptedPrompt.h"
#include "core/Bitlib.h"
#include "core/Dynrec.h"
#include "core/dd_route.h"
#include "core/dd_waypoint.h"

namespace {

class RecordingPort final : public LinePort {
 public:
  bool active = true;
  bool fail = false;
  std::vector<std::string> writes;  // as hex
  bool Active() const override { return active; }
  bool SendString(const std::string& bytes) override {
    // A failing write is not recorded, so writes holds just the packets that went out.
    if (fail) return false;
    writes.push_back(BytesToHex(bytes));
    return true;
  }
};

TWayPointRec Point(int32_t number, const std::string& name, const std::string& lat, char ns, const std::string& lon,
                   char ew, const std::string& comment = "") {
  TWayPointRec p;
  p.Number = number;
  p.Data.Pos = {lat, ns, lon, ew};
  p.Data.Name = name;
  p.Data.Comment = comment;
  return p;
}

GarminRec Format(int32_t f) {
  GarminRec g;
  g.WaypointFormat = f;
  return g;
}

}  // namespace

TEST(Garmin, PacketTable) {
  EXPECT_EQ(GarminPacketCode("FE"), 14);
  EXPECT_EQ(GarminPacketCode("fe"), 14);
  EXPECT_EQ(GarminPacketCode("99"), 0);
  EXPECT_EQ(GarminPacketHex(16), "62");
  EXPECT_EQ(GarminPacketHex(17), "");
  EXPECT_EQ(GarminPacketText(5), "please repeat sentence");
  EXPECT_EQ(GarminPacketText(0), "unknown");
  // Every code from 1 to 16 must come back from its own id, so no two of them may share one. 0
  // stands for an id that is not in the table.
  for (int code = 1; code <= 16; ++code) EXPECT_EQ(GarminPacketCode(GarminPacketHex(code)), code);
}

TEST(Garmin, FramesOnTheWire) {
  FakeEventWait wait;
  RecordingPort port;
  EXPECT_TRUE(GarminProductRequest(port));
  // The frame is 10, the id FE, the size 00, the checksum 02, then 10 03. The checksum brings the
  // sum of id, size and data to a multiple of 256: FE + 00 + 02 = 100 hex.
  EXPECT_EQ(port.writes, (std::vector<std::string>{"10FE00021003"}));
  EXPECT_EQ(wait.delays, (std::vector<int32_t>{400}));
  port.writes.clear();
  // A data byte 0x10 and a checksum 0x10 are both doubled.
  GarminSendPacket(port, "0A0110");
  GarminSendPacket(port, "F000");
  EXPECT_EQ(port.writes[0], "100A011010E51003");
  EXPECT_EQ(port.writes[1], "10F00010101003");
  port.writes.clear();
  GarminAck(port, 12);
  GarminTransferComplete(port, 1);
  GarminTransferComplete(port, 2);
  EXPECT_FALSE(GarminTransferComplete(port, 3));
  // Code 12 is looked up in the packet table and its id, FF, becomes the data of the
  // acknowledgement. Kinds 1 and 2 below differ only in the command, 07 or 04; kind 3 is refused
  // without a write.
  EXPECT_EQ(port.writes[0], FrameGarminHex("0602FF00"));
  EXPECT_EQ(port.writes[1], FrameGarminHex("0C020700"));
  EXPECT_EQ(port.writes[2], FrameGarminHex("0C020400"));
  EXPECT_EQ(port.writes.size(), 3u);
  // A closed port writes nothing, does not pause and says so.
  port.active = false;
  wait.delays.clear();
  std::string why;
  EXPECT_FALSE(GarminProductRequest(port, &why));
  EXPECT_EQ(why, "the port is closed");
  EXPECT_EQ(port.writes.size(), 3u);
  EXPECT_TRUE(wait.delays.empty());
  // A failed write, and a port gone during the pause, are not sent either.
  port.active = true;
  port.fail = true;
  EXPECT_FALSE(GarminAck(port, 12, &why));
  EXPECT_EQ(why, "the write failed");
  port.fail = false;
  // The port is open when the call starts and closes during the pause, so it has to be asked again
  // before the write.
  wait.onStep = [&] { port.active = false; };
  why.clear();
  EXPECT_FALSE(GarminTransferComplete(port, 1, &why));
  EXPECT_EQ(why, "the port is closed");
}

TEST(Garmin, Semicircles) {
  // Degrees are scaled so that 180 is 2^31: 52.5 gives 25555555 hex, written with the lowest byte
  // first. That is why -90, C0000000, reads "000000C0".
  EXPECT_EQ(SemicircleHex(52.5), "55555525");
  EXPECT_EQ(DegreesToSemicircles(-52.5), -0x25555555);
  EXPECT_EQ(SemicircleHex(-90), "000000C0");
  // 2^31 is one more than an int32_t can hold. Wrapped, it equals the value for -180, which is the
  // same meridian.
  EXPECT_EQ(DegreesToSemicircles(180), INT32_MIN);  // wraps, no overflow
  EXPECT_EQ(DegreesToSemicircles(-180), INT32_MIN);
}

TEST(Garmin, WaypointLayouts) {
  TWayPointRec w = Point(1, "WP1", "5230.000", 'N', "00430.000", 'W', "HARBOUR");
  const std::string d108 = GarminWaypointD108(w);
  // Two hex digits make a byte, so this is 80 bytes. The first 24 are the same fixed start; the
  // latitude follows at byte 24 (digit 48) and the name at byte 48 (digit 96), closed by zero
  // bytes.
  EXPECT_EQ(d108.size(), 160u);
  EXPECT_EQ(d108.substr(0, 48), "00FF00601200000000000000FFFFFFFFFFFFFFFFFFFFFFFF");
  EXPECT_EQ(d108.substr(48, 8), "55555525");
  EXPECT_EQ(d108.substr(96, 14), "57503100000000");
  const std::string d100 = GarminWaypointD100(w);
  EXPECT_EQ(d100.size(), 116u);
  // A D100 name longer than 6 is cut, so the position stays in place.
  const std::string longName = GarminWaypointD100(Point(1, "LONGNAME", "5230.000", 'N', "00430.000", 'W'));
  // The name takes 6 bytes, 12 digits, and the latitude must start right behind it whatever the
  // length of the name.
  EXPECT_EQ(longName.size(), 116u);
  EXPECT_EQ(longName.substr(0, 12), BytesToHex("LONGNA"));
  EXPECT_EQ(longName.substr(12, 8), "55555525");
  // Upload wraps the data in a waypoint packet.
  FakeEventWait wait;
  RecordingPort port;
  EXPECT_TRUE(GarminUploadWaypoint(port, Format(2), &w));
  std::string packet;
  ASSERT_TRUE(UnframeGarminHex(port.writes[0], packet));
  // The size 50 hex is the 80 bytes of the layout. Format 7 below has no layout and goes out as a
  // packet with size 00.
  EXPECT_EQ(packet, "2350" + d108);
  EXPECT_TRUE(GarminUploadWaypoint(port, Format(7), &w));
  ASSERT_TRUE(UnframeGarminHex(port.writes[1], packet));
  EXPECT_EQ(packet, "2300");
}

TEST(Garmin, TooManyDataBytesNotSent) {
  ScriptedPrompt prompts;
  prompts.Expect(prompt::Answer::Ok, "Fatal error in GRM sentence, too many databytes");
  prompts.Expect(prompt::Answer::Ok, "Fatal error in GRM sentence, too many databytes");
  FakeEventWait wait;
  RecordingPort port;
  TWayPointRec w = Point(1, "WP1", "5230.000", 'N', "00430.000", 'W', std::string(300, 'C'));
  EXPECT_FALSE(GarminUploadWaypoint(port, Format(2), &w));
  // The size is a single byte, so 255 data bytes are the most a packet can state. After the id and
  // the size byte, 512 digits make 256 bytes, one too many.
  EXPECT_FALSE(GarminSendPacket(port, "23" + std::string(2 + 512, '0')));
  EXPECT_TRUE(port.writes.empty());
}

TEST(Garmin, RouteUpload) {
  FakeEventWait wait;
  RecordingPort port;
  TWayPointClass points(false, "", 0);
  points.Add(Point(1, "AA", "5230.000", 'N', "00430.000", 'E'));
  points.Add(Point(2, "MID", "5231.000", 'N', "00431.000", 'E'));
  points.Add(Point(3, "BB", "5232.000", 'N', "00432.000", 'E'));
  TRouteRec route;
  if (!route.Points) route.Points = std::make_unique<TIntList>();
  route.Points->Add(1, 1);
  route.Points->Add(2, 2);
  route.Points->Add(3, 3);
  EXPECT_TRUE(GarminUploadRoute(port, Format(2), &route, &points));
  ASSERT_EQ(port.writes.size(), 7u);
  std::string packet;
  ASSERT_TRUE(UnframeGarminHex(port.writes[0], packet));
  // The route name joins the first and the last waypoint and skips "MID". Five characters and a
  // closing zero byte give the size 06.
  EXPECT_EQ(packet, "1D06" + BytesToHex("AA-BB") + "00");
  ASSERT_TRUE(UnframeGarminHex(port.writes[1], packet));
  EXPECT_EQ(packet.substr(0, 4), "1E50");
  ASSERT_TRUE(UnframeGarminHex(port.writes[2], packet));
  // The size 15 hex is 21 bytes: 8 from the 03 on, 12 of FF and a closing 00.
  EXPECT_EQ(packet, "62150300000000000000FFFFFFFFFFFFFFFFFFFFFFFF00");
  EXPECT_EQ(wait.delays.size(), 7u);
  // A point whose waypoint is missing gives no packets.
  route.Points->Add(4, 42);
  // No waypoint has number 42, so the count stays at the seven packets of the three known points.
  port.writes.clear();
  GarminUploadRoute(port, Format(2), &route, &points);
  EXPECT_EQ(port.writes.size(), 7u);
}

TEST(Garmin, Decoders) {
  EXPECT_EQ(GarminAckedPacket("0602FE00"), 14);
  EXPECT_EQ(GarminAckedPacket("0600"), 0);
  // The command is a two-byte number with the low byte first: C2 01 is 01C2 hex, 450. A command
  // without text, or one with a byte missing, gives an empty string.
  EXPECT_EQ(GarminCommandText("0A02C201"), "transfer fitness runs");
  EXPECT_EQ(GarminCommandText("0A027900"), "tramsfer waypoint categories");
  EXPECT_EQ(GarminCommandText("0A020900"), "");
  EXPECT_EQ(GarminCommandText("0A01"), "");
  // The control bytes 01 and 0A are left out of the text.
  EXPECT_EQ(GarminPacketString("FF05414201430A"), "ABC");
  GarminRec g;
  GarminDecodeProduct(
      "FF0A"
      "9F01"
      "7201" +
          BytesToHex("GPS12") + "00",
      g);
  // 9F 01 is 019F hex, 415. The version is held in hundredths: 72 01 is 0172 hex, 370, shown as
  // 3.7.
  EXPECT_EQ(g.ProductId, 415);
  EXPECT_EQ(g.SoftwareVersion, "3.7");
  EXPECT_EQ(g.Description, "GPS12");
  GarminDecodeProtocols(
      "FD0A"
      "500000"
      "4C0100"
      "410A00"
      "41",
      g);
  // Entries are a letter and a two-byte number, so 41 0A 00 is A10. The last 41 has no number
  // behind it and is dropped.
  EXPECT_EQ(g.Protocols, "\rP0\rL1\rA10");
  // Truncated packets read nothing past their end.
  GarminRec t;
  GarminDecodeProduct("FF0A9F", t);
  EXPECT_EQ(t.ProductId, -1);
  // The size claims 32 bytes but three are there, and the text ends with them.
  EXPECT_EQ(GarminPacketString("FF20414243"), "ABC");
}

TEST(Garmin, WaypointRoundTrip) {
  TWayPointRec w = Point(1, "WP1", "5230.000", 'N', "00430.000", 'W', "HARBOUR");
  EXPECT_EQ(GarminDecodeWaypoint(GarminPacket("23", GarminWaypointD108(w))), "WP1@5230.000@N@00430.000@W@0@HARBOUR");
  // D100 comments are blank-padded; 20 of their bytes come back.
  EXPECT_EQ(GarminDecodeWaypoint(GarminPacket("23", GarminWaypointD100(w))),
            "WP1@5230.000@N@00430.000@W@0@HARBOUR" + std::string(13, ' '));
  // South and east, the reverse of the first point, so both signs are tried on each axis.
  TWayPointRec p = Point(1, "WP", "3330.000", 'S', "01500.000", 'E', "X");
  EXPECT_EQ(GarminDecodeWaypoint(GarminPacket("23", GarminWaypointD108(p))), "WP@3330.000@S@01500.000@E@0@X");
  // A full six-character name and an empty one.
  EXPECT_EQ(GarminDecodeWaypoint(
                GarminPacket("23", GarminWaypointD108(Point(1, "ABCDEP", "5230.000", 'N', "00430.000", 'E', "C"))))
                .substr(0, 7),
            "ABCDEP@");
  EXPECT_EQ(
      GarminDecodeWaypoint(GarminPacket("23", GarminWaypointD108(Point(1, "", "5230.000", 'N', "00430.000", 'E', "C"))))
          .substr(0, 1),
      "@");
  ScriptedPrompt prompts;
  prompts.Expect(prompt::Answer::Ok, "error in WP syntax");
  prompts.Expect(prompt::Answer::Ok, "error in WP syntax");
  EXPECT_EQ(GarminDecodeWaypoint("2305010203"), "");
  // Of the 60 digits 4 are id and size, which leaves 28 bytes: the data stops right after the
  // latitude.
  EXPECT_EQ(GarminDecodeWaypoint(GarminPacket("23", GarminWaypointD108(w)).substr(0, 60)), "");
}

TEST(Garmin, CollectRouteCompletion) {
  for (int32_t m : {20, 21, 22}) {
    std::string collected;
    int names = 0;
    bool complete = false;
    // The bound of 40 ends the loop if the route does not complete. No waypoint is called "none",
    // so only the limit m can complete it.
    while (!complete && names < 40) {
      TWayPointRec w = Point(1, "N" + std::to_string(names), "5230.000", 'N', "00430.000", 'E');
      complete = GarminCollectRoute(GarminPacket("1E", GarminWaypointD108(w)), collected, "none", m);
      ++names;
    }
    EXPECT_TRUE(complete) << m;
    EXPECT_EQ(names, m) << m;
    // The items are the route number, a sentence number for every five names begun, and the names:
    // for 21 that is 1 + 5 + 21 = 27. It is the same layout that CollectRTE builds.
    EXPECT_EQ(ItemCount(collected, '@'), 1 + (m + 4) / 5 + m);
    EXPECT_EQ(collected.substr(0, 8), "00@1@N0@");
  }
  // The end name completes at once.
  std::string c;
  TWayPointRec end = Point(1, "END", "5230.000", 'N', "00430.000", 'E');
  EXPECT_TRUE(GarminCollectRoute(GarminPacket("1E", GarminWaypointD108(end)), c, "END", 20));
  EXPECT_EQ(c, "00@1@END");
}
