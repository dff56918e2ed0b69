/*
 * Tests the store of AIS targets, from a received report to the log file. A report is merged into
 * a target's record by MergeAisReport, which goes by the message id; Touch then marks the target
 * as heard, and ExpireOld drops targets, or just their positions, after 16 minutes without news.
 * The store links its nodes from Newest to Oldest, and searches start at the newest. Most store
 * tests create a FakeClock before the store, because adding, touching and expiring read the time.
 * The rest checks the texts shown for coded fields and the log against a reference.
 */
#include "core/dd_ais.h"

#include <gtest/gtest.h>

#include "Fakes.h"
#include "Reference.h"
#include "ScriptedPrompt.h"
#include "core/Datalib.h"

namespace {

// An otherwise empty report. Clearing has to come first, since ClearAisRec also resets the MMSI.
AISRec Report(int32_t mmsi, uint8_t id) {
  AISRec r;
  ClearAisRec(r);
  r.MMSI = mmsi;
  r.MessageId = id;
  return r;
}

// A target that has not been stored yet, with an empty position. The time of the last update is
// left to Add, which sets it from the clock.
TAISRec Node(int32_t number, int32_t mmsi) {
  TAISRec n;
  ClearTAisRec(n);
  n.Number = number;
  n.Report.MMSI = mmsi;
  return n;
}

}  // namespace

TEST(AisStore, ResetState) {
  AISRec r;
  // Values unlike the defaults go in first, so that the checks below show the clearing at work.
  r.MMSI = 5;
  r.Pos = {"5200.000", 'S', "00400.000", 'W'};
  ClearAisRec(r);
  EXPECT_EQ(r.MMSI, 0);
  EXPECT_EQ(r.Pos.Lat, "");
  EXPECT_EQ(r.Pos.NS, 'N');
  EXPECT_EQ(r.Pos.EW, 'E');
  EXPECT_EQ(r.LightStatus, 1);
  EXPECT_EQ(r.RaconStatus, 1);
  // -1 marks an IMO number that is not known; the light and racon states start at 1 and not at 0.
  EXPECT_EQ(r.IMO, -1);
  EXPECT_EQ(r.Timestamp, "0");
}

TEST(AisStore, AddFindDelete) {
  FakeClock clock;
  TAISClass store(false, "");
  // Set to false by hand so that the check further down shows that Add turns it on.
  store.Modified = false;
  store.Add(Node(1, 111));
  store.Add(Node(2, 222));
  // The store accepts a second target with the same MMSI. Add returns the stored node itself, as
  // the pointer comparison below proves, so it can still be filled in afterwards.
  TAISRec* third = store.Add(Node(3, 111));
  EXPECT_EQ(store.Count, 3);
  EXPECT_EQ(store.MaxNumber(), 3);
  EXPECT_TRUE(store.Modified);
  EXPECT_EQ(store.FindByMmsi(111), third);  // newest first
  EXPECT_EQ(store.FindByNumber(2)->Report.MMSI, 222);
  EXPECT_EQ(store.FindByMmsi(999), nullptr);
  EXPECT_EQ(third->LastUpdate, clock.local);

  // Returns the next older neighbour, so a loop that walks from newest to oldest can go on from
  // there after a removal.
  TAISRec* older = store.Delete(3);
  EXPECT_EQ(older->Number, 2);
  EXPECT_EQ(store.MaxNumber(), 2);
  EXPECT_EQ(store.FindByMmsi(111)->Number, 1);
  EXPECT_EQ(store.Delete(42), nullptr);
  // This null looks the same as the one for an unknown number, yet here the node was removed: the
  // next line finds a single target left. Callers cannot use the result to tell whether something
  // was deleted.
  EXPECT_EQ(store.Delete(1), nullptr);  // the oldest has no older neighbour
  EXPECT_EQ(store.Oldest, store.Newest);
  store.Clear();
  EXPECT_EQ(store.Count, 0);
  EXPECT_EQ(store.MaxNumber(), 0);
  EXPECT_EQ(store.Newest, nullptr);
}

TEST(AisStore, FindNearSkipsTargetsWithoutPosition) {
  FakeClock clock;
  TAISClass store(false, "");
  store.Add(Node(1, 111))->Report.Pos = {"5303.089", 'N', "00521.708", 'E'};
  store.Add(Node(2, 222));  // no position: would be 0/0 otherwise
  // About 0.011 minutes of latitude from target 1, some 20 metres. The 5310.000 asked for below is
  // almost 7 miles off and finds nothing.
  PositionRec near{"5303.100", 'N', "00521.700", 'E'};
  ASSERT_NE(store.FindNear(near), nullptr);
  EXPECT_EQ(store.FindNear(near)->Number, 1);
  EXPECT_EQ(store.FindNear({"5310.000", 'N', "00521.708", 'E'}), nullptr);
  EXPECT_EQ(store.FindNear({"0000.000", 'N', "00000.000", 'E'}), nullptr);
}

// The box before the distance keeps the result: near across the date line
// and the equator, never on the other side of the earth.
TEST(AisStore, FindNearAcrossTheDateLineAndTheEquator) {
  FakeClock clock;
  TAISClass store(false, "");
  // The two targets lie 0.02 minutes apart, on either side of both lines, while their longitudes
  // as numbers differ by almost 360 degrees. The point asked for, 180 E on the equator, is near
  // both.
  store.Add(Node(1, 111))->Report.Pos = {"0000.010", 'S', "17959.990", 'E'};
  store.Add(Node(2, 222))->Report.Pos = {"0000.010", 'N', "17959.990", 'W'};
  const TAISRec* hit = store.FindNear({"0000.000", 'N', "18000.000", 'E'});
  ASSERT_NE(hit, nullptr);
  EXPECT_EQ(hit->Number, 2);  // the newest near one
  // Same latitude as target 1 but half a turn away, so a longitude difference folded the wrong way
  // would show up as a hit.
  EXPECT_EQ(store.FindNear({"0000.010", 'S', "00000.010", 'E'}), nullptr);
}

TEST(AisStore, ExpireOldUsesMonotonicClock) {
  FakeClock clock;
  TAISClass store(false, "");
  store.Add(Node(1, 111));
  clock.AdvanceMs(1000);
  store.Add(Node(2, 222));
  clock.local -= 10;                           // the wall clock jumping back does not matter
  // With the second before it this makes 959000 ms for target 1, one second short of the limit,
  // and 958000 ms for target 2. The next step brings target 1 to exactly 960000 ms, which already
  // counts as expired.
  clock.AdvanceMs(15 * 60000 + 59000 - 1000);  // target 1: 15:59
  EXPECT_FALSE(store.ExpireOld());
  EXPECT_EQ(store.Count, 2);
  clock.AdvanceMs(1000);  // target 1: 16:00, target 2: 15:59
  EXPECT_TRUE(store.ExpireOld());
  EXPECT_EQ(store.Count, 1);
  EXPECT_EQ(store.Newest->Number, 2);
  // Restarts the 16 minutes. Without it target 2 would be 16:59 old after the next step and would
  // be dropped.
  store.Touch(*store.Newest);
  clock.AdvanceMs(60000);
  EXPECT_FALSE(store.ExpireOld());
}

// A target heard on but giving no position (its GPS lost: latitude 91,
// or only static reports) is current; the position it last gave is not, and
// leaves the store after the same 16 minutes, while the target stays.
TEST(AisStore, APositionAgesByTheReportsThatGiveOne) {
  FakeClock clock;
  TAISClass store(false, "");
  AISRec placed = Report(244000001, 1);
  placed.Pos = {"5300.000", 'N', "00500.000", 'E'};
  TAISRec first = Node(1, 244000001);
  first.Report = placed;
  // The pointers stay in use through the loops below, which is possible because both targets are
  // touched in every step and so never leave the store.
  TAISRec* node = store.Add(first);
  TAISRec* other = store.Add(Node(2, 244000002));  // never gave a position
  // One row per kind of report heard during the 17 minutes; just the last kind brings a new
  // position each time.
  const struct {
    const char* name;
    uint8_t id;
    bool position;
  } reports[] = {{"position not available", 1, false}, {"static only", 5, false}, {"with position", 1, true}};
  // Milliseconds since the start of the test, kept beside the clock so that the age of the
  // position can be worked out independently of the store.
  int64_t at = 0;
  for (const auto& r : reports) {
    node->Report.Pos = placed.Pos;
    MergeAisReport(node->Report, placed);  // the position given now
    store.Touch(*node);
    const int64_t given = at;
    // A report every 30 s for 17 minutes, as the receiving loops merge them.
    for (int i = 0; i < 34; ++i) {
      clock.AdvanceMs(30000);
      at += 30000;
      // Without a position the report has an empty latitude. Merging such a report keeps the
      // stored position, so it can disappear by ageing alone.
      AISRec report = r.position ? placed : Report(244000001, r.id);
      report.MessageId = r.id;
      MergeAisReport(node->Report, report);
      store.Touch(*node);
      store.Touch(*other);
      const bool expired = store.ExpireOld();
      // An ASSERT, so the test stops here instead of reading nodes that have left the store.
      ASSERT_EQ(store.Count, 2) << r.name;
      // Whole minutes, as the limit counts them: step 31 is at 930000 ms or 15 minutes, step 32 at
      // 960000 ms or 16.
      const bool old = (at - given) / 60000 >= 16;
      EXPECT_EQ(node->Report.Pos.Lat.empty(), old && !r.position) << r.name << " after " << at - given << " ms";
      // ExpireOld also returns true when it drops a position and no target. That happens once, at
      // step 32; in steps 33 and 34 the position is already gone and there is nothing left to
      // report.
      EXPECT_EQ(expired, old && !r.position && (at - given) / 30000 == 32) << r.name;
    }
    EXPECT_EQ(node->Report.Pos.Lon.empty(), !r.position) << r.name;
    EXPECT_EQ(node->Report.MMSI, 244000001);
  }
  // A target that never had a position gives ExpireOld nothing to drop, or the results in the loop
  // would have come out true at other steps.
  EXPECT_TRUE(other->Report.Pos.Lat.empty());
}

// The message id has to stay as well: a report from another ship is refused as a whole, not field
// by field.
TEST(AisMerge, DifferentMmsiChangesNothing) {
  AISRec stored = Report(1, 1);
  AISRec report = Report(2, 18);
  report.SOG = 5;
  MergeAisReport(stored, report);
  EXPECT_EQ(stored.MessageId, 1);
  EXPECT_EQ(stored.SOG, 0);
}

TEST(AisMerge, TablePerMessageId) {
  // Fields get values unlike the cleared ones, so a match in the stored record can come from the
  // merge alone.
  AISRec full = Report(7, 0);
  full.Pos = {"5200.000", 'N', "00400.000", 'E'};
  full.NavStatus = 5;
  full.RateOfTurn = 10;
  full.SOG = 6.5;
  full.COG = 90;
  full.Heading = 91;
  full.PosAccuracy = 1;
  full.PosDevice = 3;
  full.Timestamp = "12";
  full.DmaUtc = "10:20:00";
  full.Date = "150323";
  full.Time = "120000";
  full.IMO = 1234567;
  full.ShipType = 36;
  full.CallSign = "PA1";
  full.ShipName = "NAME";
  full.Length = 12;
  full.Beam = 4;
  full.Draught = 2.1;
  full.ETA = "0103:1200";
  full.Destination = "HOORN";

  struct Case {
    uint8_t id;
    // The groups of fields a message may bring: position, navigation data, date, full static data,
    // the motion part of message 18 and the short static part of message 24.
    bool pos, nav, date, statics, motion18, type24;
  };
  // Messages 1 to 3 and 18 both give speed and heading, but 18 gives no navigation status or
  // timestamp. Message 4 shares the position device with 5. Message 9 belongs to no group, so
  // nothing but its id is taken over.
  const Case cases[] = {
      {1, true, true, false, false, false, false},   {2, true, true, false, false, false, false},
      {3, true, true, false, false, false, false},   {4, true, false, true, false, false, false},
      {5, false, false, false, true, false, false},  {18, true, false, false, false, true, false},
      {24, false, false, false, false, false, true}, {9, false, false, false, false, false, false},
  };
  for (const Case& c : cases) {
    // A fresh record for each message, since a field left by the message before would pass for one
    // this message brought.
    AISRec stored = Report(7, 0);
    AISRec report = full;
    report.MessageId = c.id;
    MergeAisReport(stored, report);
    SCOPED_TRACE(c.id);
    EXPECT_EQ(stored.MessageId, c.id);
    EXPECT_EQ(!stored.Pos.Lat.empty(), c.pos);
    EXPECT_EQ(stored.NavStatus == 5, c.nav);
    EXPECT_EQ(stored.Timestamp == "12", c.nav);
    EXPECT_EQ(stored.Date == "150323", c.date);
    EXPECT_EQ(stored.PosDevice == 3, c.date || c.statics);
    EXPECT_EQ(stored.IMO == 1234567, c.statics);
    EXPECT_EQ(stored.Destination == "HOORN", c.statics);
    EXPECT_EQ(stored.ShipType == 36, c.statics || c.type24);
    EXPECT_EQ(stored.ShipName == "NAME", c.statics || c.type24);
    EXPECT_EQ(stored.Length == 12, c.statics || c.type24);
    EXPECT_EQ(stored.SOG == 6.5, c.nav || c.motion18);
    EXPECT_EQ(stored.Heading == 91, c.nav || c.motion18);
  }
}

TEST(AisMerge, StaticRules) {
  // One record runs through the whole test, so each step builds on what the steps before it have
  // stored.
  AISRec stored = Report(7, 1);
  stored.CallSign = "OLD";
  stored.Pos = {"5200.000", 'N', "00400.000", 'E'};
  AISRec report = Report(7, 5);
  report.ShipName = "NEW NAME";
  report.CallSign = "";
  report.Length = 30;
  MergeAisReport(stored, report);
  // Names, call sign and length are filled in once: the empty ship name takes "NEW NAME", but the
  // later "OTHER" and the length 40 change nothing. An empty text in a report does not erase a
  // stored one either.
  EXPECT_EQ(stored.CallSign, "OLD");
  EXPECT_EQ(stored.ShipName, "NEW NAME");
  report.CallSign = "OTHER";
  report.ShipName = "OTHER";
  report.Length = 40;
  MergeAisReport(stored, report);
  EXPECT_EQ(stored.CallSign, "OLD");
  EXPECT_EQ(stored.ShipName, "NEW NAME");
  EXPECT_EQ(stored.Length, 30);

  // A static report whose layout was not decoded takes nothing static.
  AISRec shortReport = Report(7, 5);
  // Message 5 would bring a ship type, as the table above shows. With this kind it is passed over,
  // so the 0 does not replace the 70.
  shortReport.StaticKind = 1;
  shortReport.ShipType = 0;
  stored.ShipType = 70;
  MergeAisReport(stored, shortReport);
  EXPECT_EQ(stored.ShipType, 70);
  EXPECT_EQ(stored.IMO, -1);

  // A class B static part without a ship type keeps the stored one.
  AISRec partA = Report(7, 24);
  partA.ShipName = "X";
  MergeAisReport(stored, partA);
  EXPECT_EQ(stored.ShipType, 70);
  AISRec partB = Report(7, 24);
  // Unlike name and call sign, a ship type that is given replaces the stored one, so 70 becomes
  // 37.
  partB.ShipType = 37;
  MergeAisReport(stored, partB);
  EXPECT_EQ(stored.ShipType, 37);

  // A position report without a latitude keeps the stored position.
  AISRec noPos = Report(7, 1);
  MergeAisReport(stored, noPos);
  EXPECT_EQ(stored.Pos.Lat, "5200.000");
  AISRec withPos = Report(7, 3);
  // The position goes over as a unit: the letters change together with the digits, otherwise 53 S
  // would be stored as 53 N.
  withPos.Pos = {"5300.000", 'S', "00500.000", 'W'};
  MergeAisReport(stored, withPos);
  EXPECT_EQ(stored.Pos.Lat, "5300.000");
  EXPECT_EQ(stored.Pos.EW, 'W');
}

TEST(AisTexts, CodedFields) {
  // 511 is the AIS code for no heading and must be caught before angles above 360 are reduced, as
  // 370 is to 10.0; it would otherwise read as 151 degrees.
  EXPECT_EQ(HeadingText(511), "not available");
  EXPECT_EQ(HeadingText(370), "10.0 degrees");
  EXPECT_EQ(HeadingText(12.34), "12.3 degrees");
  EXPECT_EQ(RateOfTurnText(0), "0.000 degrees/minute to the right");
  EXPECT_EQ(RateOfTurnText(-4.5), "-4.500 degrees/minute to the left");
  // From 720 on, either way, the text names a limit instead of a measured rate and the sign shows
  // in the side alone. Zero counts as a turn to the right.
  EXPECT_EQ(RateOfTurnText(720), "720 degrees/minute or more to the right");
  EXPECT_EQ(RateOfTurnText(-720), "720 degrees/minute or more to the left");
  EXPECT_EQ(ShipTypeText(38), "Towing");
  EXPECT_EQ(ShipTypeText(150), "regional defined type nr");
  EXPECT_EQ(ShipTypeText(43), "High Speed Craft C");
  // Within the forties 43 has a text of its own, and 47 falls back on the general name of the
  // group.
  EXPECT_EQ(ShipTypeText(47), "High Speed Craft");
  EXPECT_EQ(ShipTypeText(255), "unknown type nr");
  // Takes the status, the timestamp text and the type of aid. Type 5 gives no text whatever the
  // status, and for type 20 the timestamp decides first: "61" leaves the text empty, and one that
  // is no number gives the unknown text.
  EXPECT_EQ(PositionStatusText(1, "12", 5), "");
  EXPECT_EQ(PositionStatusText(0, "12", 20), "on position");
  EXPECT_EQ(PositionStatusText(1, "12", 20), "off position");
  EXPECT_EQ(PositionStatusText(2, "12", 20), "not set");
  EXPECT_EQ(PositionStatusText(0, "61", 20), "");
  EXPECT_EQ(PositionStatusText(0, "x", 20), "unknwon");
  EXPECT_EQ(AtoNTypeText(16), "floating aid-to-naviagation");
  EXPECT_EQ(AtoNTypeText(31), "unknown");
  EXPECT_EQ(NavStatusText(3), "restricted manoeuvrebility");
  EXPECT_EQ(NavStatusText(10), "");
  EXPECT_EQ(NavStatusText(16), "data not set");
  EXPECT_EQ(PosAccuracyText(1), "high < 10 m ");
  EXPECT_EQ(PosAccuracyText(2), "");
  EXPECT_EQ(PosDeviceText(1), "GPS ");
  EXPECT_EQ(PosDeviceText(9), "unknown");
  EXPECT_EQ(LightStatusText(3), "lights operation at reduced power");
  EXPECT_EQ(RaconStatusText(4), "unknown");
}

TEST(AisTexts, TargetText) {
  AISRec r = Report(244000001, 1);
  r.ShipName = "ZORVANT";
  r.Pos = {"5303.089", 'N', "00521.708", 'E'};
  r.SOG = 5.1;
  r.Heading = 511;
  std::string text = AisTargetText(r);
  // The first three lines, 15 + 13 + 10 = 38 characters with their carriage returns. An empty call
  // sign keeps its line, so the layout does not depend on what is known.
  EXPECT_EQ(text.substr(0, 38), "MMSI=244000001\rname=ZORVANT\rcallsign=\r");
  EXPECT_NE(text.find("\rLAT=53\xB0 03.089 N\rLON=005\xB0 21.708 E\r"), std::string::npos);
  EXPECT_NE(text.find("\rSOG=5.1 knots\r"), std::string::npos);
  EXPECT_NE(text.find("\rheading=not available\r"), std::string::npos);
  EXPECT_NE(text.find("\rETA= <ddmm:hhmm>\rDate= <ddmmyy>\r"), std::string::npos);
  EXPECT_EQ(text.substr(text.size() - 21), "\rpos device=Undefined");
  // The returns separate lines and none ends the text, so 23 of them make 24 lines. A line added
  // to the text changes this number.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\r'), 23);

  AISRec aid = Report(992446000, 5);
  // Selects the shorter layout for navigation aids, 11 lines instead of 24, although the message
  // id is the 5 of a ship's static data.
  aid.StaticKind = 2;
  aid.AtoNType = 20;
  // A timestamp for which the position status has a text; a value such as "61" would leave the
  // last line empty.
  aid.Timestamp = "30";
  aid.PositionStatus = 1;
  text = AisTargetText(aid);
  EXPECT_NE(text.find("\rnav-aid type=floating aid-to-naviagation\r"), std::string::npos);
  EXPECT_EQ(text.substr(text.size() - 29), "\rPosition status=off position");
  EXPECT_EQ(std::count(text.begin(), text.end(), '\r'), 10);
}

TEST(AisLog, EmptyStoreAndGolden) {
  // The log header carries the date and time, so the byte comparisons below hold only with the
  // clock fixed.
  FakeClock clock;  // 2023-03-15 12:00
  TempDir dir;
  TAISClass empty(false, dir.file("empty.log"));
  // A store without targets still writes a complete file: the header and a target count of 0.
  EXPECT_TRUE(empty.SaveToFile());
  EXPECT_EQ(ReadFile(dir.file("empty.log")),
            "[TIMESTAMP]\r\n   date=15-03-2023\r\n   time=12:00:00\r\n"
            "   comment=\"This file contains the recent received AIS data\"\r\n\r\n[AIS] 0\r\n\r\n");

  // The global store and not a local one, because AddTestTargets puts its four targets there.
  AisTargets = std::make_unique<TAISClass>(false, dir.file("ZORVANT_AIS.log"));
  AddTestTargets();
  ASSERT_EQ(AisTargets->Count, 4);
  EXPECT_EQ(AisTargets->MaxNumber(), 4);
  AisTargets->Newest->Flag = true;
  AisTargets->Newest->Value = 3;
  EXPECT_TRUE(AisTargets->SaveToFile());
  // A successful save clears the mark for unsaved changes; the failed one at the end of this test
  // leaves it set.
  EXPECT_FALSE(AisTargets->Modified);
  ExpectSameAsReference(dir.file("ZORVANT_AIS.log"), "ais/ZORVANT_AIS.log");
  // Releases the global store and resets its pointer to null, so the test leaves no targets behind
  // for the ones after it.
  FreeGlobalStores();
  EXPECT_EQ(AisTargets, nullptr);

  TAISClass noName(false, "");
  EXPECT_FALSE(noName.SaveToFile());
  // The folder does not exist and saving does not create it, so the call fails. Modified stays
  // true, which tells the caller that the data still has to be written.
  TAISClass badFolder(false, dir.file("missing/ZORVANT_AIS.log"));
  badFolder.Modified = true;
  EXPECT_FALSE(badFolder.SaveToFile());
  EXPECT_TRUE(badFolder.Modified);
}
