/*
 * Checks how outgoing lines are built and written for different device types, and how received
 * sentences are turned back into text. Records made by the small builders below go into the
 * sentence functions, whose result is compared as text or caught by a port that stores what is
 * written to it. Two things are replaced: the pauses between writes, which a fake wait records,
 * and the message boxes, which a script answers. Several tests also set globals such as TestMode
 * or CurrentWaypoints and put them back before they end, because later tests run in the same
 * process.
 */
#include "link/DeviceLink.h"

#include <gtest/gtest.h>

#include "Fakes.h"
#include "ScriptedPrompt.h"
#include "core/Datalib.h"
#include "core/Dynrec.h"
#include "core/Paths.h"
#include "core/Unitlib.h"
#include "core/dd_route.h"
#include "core/dd_waypoint.h"
#include "link/Interpreter.h"

namespace {

class RecordingPort final : public LinePort {
 public:
  bool active = true;
  std::vector<std::string> writes;
  bool Active() const override { return active; }
  // Stores the bytes even when active is false, so a test with a closed port proves that the
  // sending code asked Active() first.
  bool SendString(const std::string& bytes) override {
    writes.push_back(bytes);
    return true;
  }
  // The sentence lines written (without their LF and CR LF).
  std::vector<std::string> Lines() const {
    std::vector<std::string> out;
    // The size test drops the lone "\n" that a paced send writes first. A plain send puts its
    // leading CR LF in the same write as the text, so "\r\nX\r\n" comes out as "\r\nX".
    for (const std::string& w : writes)
      if (w.size() > 2 && w.substr(w.size() - 2) == "\r\n") out.push_back(w.substr(0, w.size() - 2));
    return out;
  }
};

ConnectRec Device(int32_t type) {
  ConnectRec c;
  c.Com.DeviceType = type;
  return c;
}

TWayPointRec Point(int32_t number, const std::string& name, const std::string& comment = "", char icon = '4') {
  TWayPointRec p;
  p.Number = number;
  p.Data.Pos = {"5303.420", 'N', "00521.610", 'E'};
  p.Data.Name = name;
  p.Data.Icon = icon;
  p.Data.Comment = comment;
  return p;
}

// A store of waypoints numbered 1..n named "WP<n>".
std::unique_ptr<TWayPointClass> Store(int n) {
  auto s = std::make_unique<TWayPointClass>(false, "", 0);
  for (int i = 1; i <= n; ++i) s->Add(Point(i, "WP" + std::to_string(i)));
  return s;
}

// Point i of the route refers to waypoint i, so the store used with it needs at least that many
// waypoints. In Add the first number is the place in the route and the second the waypoint number.
TRouteRec Route(int points, int32_t uploadIndex) {
  TRouteRec r;
  r.UploadIndex = uploadIndex;
  if (!r.Points) r.Points = std::make_unique<TIntList>();
  for (int i = 1; i <= points; ++i) r.Points->Add(i, i);
  return r;
}

// Cuts out what stands between "$" and "*". The start is 1, so the length is the place of "*" less
// 1: in "$A*41" it stands at 2, which leaves one character, "A".
std::string Body(const std::string& sentence) { return sentence.substr(1, sentence.find('*') - 1); }

}  // namespace

TEST(DeviceLink, PacedAndPlainWrites) {
  FakeEventWait wait;
  RecordingPort port;
  EXPECT_TRUE(SendLinePaced(port, "$CCGPQ,GGA*2B"));
  EXPECT_EQ(port.writes, (std::vector<std::string>{"\n", "$CCGPQ,GGA*2B\r\n"}));
  EXPECT_EQ(wait.delays, (std::vector<int32_t>{100, 1000}));
  port.writes.clear();
  SendLine(port, "X");
  EXPECT_EQ(port.writes, (std::vector<std::string>{"\r\nX\r\n"}));
  // The list of delays was not cleared, so 2 is still the pair from the paced send: SendLine adds
  // no pause.
  EXPECT_EQ(wait.delays.size(), 2u);
}

TEST(DeviceLink, ClosedPortWritesNothingAndLogsSimulation) {
  TempDir dir;
  // The send log goes to the program directory, so pointing that at the temporary one lets the
  // test read the log back by its name.
  paths::SetProgramDir(dir.path());
  FakeEventWait wait;
  RecordingPort port;
  port.active = false;
  TestMode = 1;
  OpenSendLog();
  SendLinePaced(port, "$A*41");
  SendLine(port, "$B*42");
  port.active = true;
  SendLine(port, "$C*43");
  CloseSendLog();
  TestMode = 0;
  // The globals are restored before the checks, and the log is closed before it is read.
  paths::SetProgramDir("");
  EXPECT_EQ(port.writes.size(), 1u);
  EXPECT_TRUE(wait.delays.empty());
  std::string log = ReadFile(dir.file(SendLogName));
  EXPECT_NE(log.find("send simulate : $A*41"), std::string::npos);
  EXPECT_NE(log.find("send simulate : $B*42"), std::string::npos);
  // The text "send : " does not occur in a "send simulate : " line, so this finds only a line
  // logged for the open port.
  EXPECT_NE(log.find("send : $C*43"), std::string::npos);
}

TEST(DeviceLink, OneSendAtATimePerPort) {
  RecordingPort port, other;
  FakeEventWait wait;
  // The start values are the opposite of what is expected below, so the test also fails if the
  // hook does not get to its two sends.
  bool innerSame = true, innerOther = false, done = false;
  wait.onStep = [&] {
    // The hook runs inside the wait of the outer send. The send to the other port waits too and
    // calls the hook again; done, set before both inner sends, ends that second call at once.
    if (done || !PortBusy(port)) return;
    done = true;
    innerSame = SendLinePaced(port, "$X*58");
    innerOther = SendLinePaced(other, "$Y*59");
  };
  EXPECT_TRUE(SendLinePaced(port, "$A*41"));
  EXPECT_FALSE(innerSame);
  EXPECT_TRUE(innerOther);
  EXPECT_EQ(port.Lines(), (std::vector<std::string>{"$A*41"}));
  EXPECT_FALSE(PortBusy(port));
}

TEST(DeviceLink, Queries) {
  FakeEventWait wait;
  struct Case {
    int32_t type, kind;
    std::string body;
  };
  // The same kind can give different text by device: kind 1 is a WPL query for type 5 and a
  // PMGNCMD command for type 4. Type 9 has no query text, yet one sentence with an empty body
  // still goes out.
  const Case cases[] = {{1, 4, "CCGPQ,GGA"},      {5, 1, "CCGPQ,WPL"}, {4, 1, "PMGNCMD,WAYPOINT,"},
                        {4, 2, "PMGNCMD,ROUTE,"}, {4, 4, "CCGPQ,GGA"}, {9, 4, ""}};
  for (const Case& c : cases) {
    RecordingPort port;
    SendQuery(port, c.type, c.kind);
    ASSERT_EQ(port.Lines().size(), 1u);
    EXPECT_EQ(port.Lines()[0], "$" + c.body + "*" + NmeaChecksum(c.body)) << c.type << " " << c.kind;
  }
}

TEST(DeviceLink, WaypointSentences) {
  const std::string ql = WaypointSentence(Device(1), Point(1, "MA5", ""), 0, false);
  EXPECT_EQ(ql, "$CCWPL,5303.420,N,00521.610,E,MA5   4----------------------*" +
                    NmeaChecksum("CCWPL,5303.420,N,00521.610,E,MA5   4----------------------"));
  // The last field has a fixed width: 6 for the name, 1 for the icon and 22 for the comment, 29 in
  // all. With 30 characters before it and "*" plus two checksum digits after it, that makes 62.
  EXPECT_EQ(ql.size(), 62u);
  const std::string ab = WaypointSentence(Device(1), Point(1, "AB", "X"), 0, false);
  EXPECT_EQ(ab.size(), 62u);
  EXPECT_NE(ab.find(",AB    4X" + std::string(21, '-') + "*"), std::string::npos);
  int32_t state = 0;
  EXPECT_EQ(ClassifySentence(ab, 1, state), skWPL);
  EXPECT_EQ(state, csOk);
  // Hostile names and comments keep the field widths and the sentence.
  const std::string bad = WaypointSentence(Device(1), Point(1, "A,*$B\xB0X", "c,o*m\r\n!"), 0, false);
  EXPECT_EQ(bad.size(), 62u);
  EXPECT_EQ(NmeaFieldCount(bad), 6);
  EXPECT_NE(bad.find(",A   B 4c-o-m---"), std::string::npos);
  EXPECT_EQ(ClassifySentence(bad, 1, state), skWPL);
  // These types get the bare name, without padding, icon or comment. Type 7 below gets an empty
  // last field, but its comma stays.
  for (int type : {2, 3, 4, 5})
    EXPECT_EQ(Body(WaypointSentence(Device(type), Point(1, "AB", "X"), 0, false)), "CCWPL,5303.420,N,00521.610,E,AB");
  EXPECT_EQ(Body(WaypointSentence(Device(7), Point(1, "AB", "X"), 0, false)), "CCWPL,5303.420,N,00521.610,E,");
  // Chart points: "PDC" + number, symbol "e", "c" or "a" padded to 22.
  struct Case {
    int32_t number;
    bool continues;
    std::string field;
  };
  // The point's own name and comment are not used here. Number 5 is padded to "PDC005", which
  // gives 6 + 1 + 22 = 29 characters; 1000 has a fourth digit and goes without a name, which
  // leaves 23. The flag selects "a" over "c".
  const Case cases[] = {{5, false, "PDC005ec" + std::string(21, '-')},
                        {99, true, "PDC099ea" + std::string(21, '-')},
                        {250, true, "PDC250ea" + std::string(21, '-')},
                        {1000, true, "ea" + std::string(21, '-')}};
  for (const Case& c : cases)
    EXPECT_EQ(NmeaField(6, WaypointSentence(Device(1), Point(c.number, "IGN", "x"), 1, c.continues)), c.field);
}

TEST(DeviceLink, UploadWaypointAndEmptyPoint) {
  FakeEventWait wait;
  ScriptedPrompt prompts;
  prompts.Expect(prompt::Answer::Ok, "can not send an empty GPS Waypoint command");
  prompts.Expect(prompt::Answer::Ok, "can not send an empty GPS Chartpoint command");
  RecordingPort port;
  EXPECT_FALSE(UploadWaypoint(port, Device(1), nullptr, 0, false));
  EXPECT_FALSE(UploadWaypoint(port, Device(1), nullptr, 1, false));
  EXPECT_TRUE(port.writes.empty());
  TWayPointRec p = Point(3, "MA5");
  EXPECT_TRUE(UploadWaypoint(port, Device(1), &p, 0, false));
  ASSERT_EQ(port.Lines().size(), 1u);
  // One pair of delays in total: the two refused points above neither wrote nor paused.
  EXPECT_EQ(wait.delays, (std::vector<int32_t>{100, 1000}));
}

TEST(DeviceLink, RouteSentences) {
  auto points = Store(25);
  // QL880: always four sentences of 53 characters.
  TRouteRec three = Route(3, 2);
  EXPECT_EQ(RouteSentenceCount(1, three), 4);
  std::string s1 = RouteSentence(1, 4, 1, three, points.get());
  EXPECT_EQ(Body(s1), "CCRTE,4,1,C,02,WP1   ,WP2   ,WP3   ,------,------");
  // The fixed length comes from 15 characters up to and including "02,", five names of 6 with four
  // commas between them (34), and "$", "*" and two checksum digits: 15 + 34 + 4 = 53.
  EXPECT_EQ(s1.size(), 53u);
  EXPECT_EQ(Body(RouteSentence(1, 4, 4, three, points.get())), "CCRTE,4,4,C,02,------,------,------,------,------");
  int32_t state = 0;
  EXPECT_EQ(ClassifySentence(s1, 1, state), skRTE);
  // A point whose waypoint is missing: an empty slot for the QL880, dropped otherwise.
  TRouteRec missing = Route(2, 2);
  // The store ends at 25, so number 99 finds no waypoint.
  missing.Points->Add(3, 99);
  std::string m = RouteSentence(1, 4, 1, missing, points.get());
  EXPECT_EQ(Body(m), "CCRTE,4,1,C,02,WP1   ,WP2   ,------,------,------");
  EXPECT_EQ(m.size(), 53u);
  EXPECT_EQ(Body(RouteSentence(5, 1, 1, missing, points.get())), "CCRTE,1,1,c,2,WP1,WP2");
  // Generic device: points div 5 + 1 sentences.
  TRouteRec five = Route(5, 0);
  EXPECT_EQ(RouteSentenceCount(5, five), 2);
  EXPECT_EQ(Body(RouteSentence(5, 2, 1, five, points.get())), "CCRTE,2,1,c,0,WP1,WP2,WP3,WP4,WP5");
  // Five points give 5 div 5 + 1 = 2 sentences, and the first holds all five names, so the second
  // ends after the route number. In the same way 0 points give 1 sentence and 11 give 3.
  EXPECT_EQ(Body(RouteSentence(5, 2, 2, five, points.get())), "CCRTE,2,2,c,0");
  EXPECT_EQ(RouteSentenceCount(5, Route(0, 0)), 1);
  EXPECT_EQ(RouteSentenceCount(2, Route(11, 0)), 3);
  // Upload index 3: "03" for QL880 and Garmin, "3" for the others.
  TRouteRec r3 = Route(1, 3);
  EXPECT_EQ(NmeaField(5, RouteSentence(1, 4, 1, r3, points.get())), "03");
  EXPECT_EQ(NmeaField(5, RouteSentence(3, 1, 1, r3, points.get())), "03");
  for (int type : {2, 4, 5}) EXPECT_EQ(NmeaField(5, RouteSentence(type, 1, 1, r3, points.get())), "3");
  EXPECT_EQ(NmeaField(4, RouteSentence(3, 1, 1, r3, points.get())), "C");
  EXPECT_EQ(RouteSentence(7, 1, 1, r3, points.get()), "$*");
  // Only the first 20 points reach a QL880.
  TRouteRec long25 = Route(25, 1);
  // The tag, total, sentence number, letter and route number are fields 1 to 5, so field 10 is the
  // fifth name. In sentence 4 that is point 3 * 5 + 5 = 20; points 21 to 25 are left out.
  EXPECT_EQ(NmeaField(10, RouteSentence(1, 4, 4, long25, points.get())), "WP20  ");
}

TEST(DeviceLink, UploadRoute) {
  FakeEventWait wait;
  ScriptedPrompt prompts;
  prompts.Expect(prompt::Answer::Ok, "can not send an empty GPS Route command");
  RecordingPort port;
  EXPECT_FALSE(UploadRoute(port, 1, nullptr));
  // UploadRoute takes no store as an argument and looks the names up in this global, so it must be
  // set before the call.
  CurrentWaypoints = Store(5);
  TRouteRec three = Route(3, 2);
  EXPECT_TRUE(UploadRoute(port, 1, &three));
  EXPECT_EQ(port.Lines().size(), 4u);
  EXPECT_EQ(Body(port.Lines()[0]), "CCRTE,4,1,C,02,WP1   ,WP2   ,WP3   ,------,------");
  // Four sentences with two delays for each; the refused null route added none.
  EXPECT_EQ(wait.delays.size(), 8u);
  CurrentWaypoints.reset();
}

TEST(DeviceLink, ParseWplRoundTrip) {
  std::string t = "$GPWPL,5303.420,N,00521.610,E,MA5   4----------------------*64";
  // The text is rewritten in place as name, latitude, N or S, longitude, E or W, icon and comment,
  // with "@" between them. The 29-character field is split by position: 6, 1 and the rest.
  ParseWPL(t, 1);
  EXPECT_EQ(t, "MA5   @5303.420@N@00521.610@E@4@" + std::string(22, '-'));
  // The name fills all 6 places, so the "0" right after "HAVE02" is the icon. Four decimals in the
  // position come back as three.
  t = "$GPWPL,5253.0800,N,00521.1000,E,HAVE020----------------------*6D";
  ParseWPL(t, 5);
  EXPECT_EQ(t, "HAVE02@5253.080@N@00521.100@E@0@" + std::string(22, '-'));
  // An empty name field is replaced by "noname" with icon 0 and no comment. With type 9 below the
  // sentence stays as it was.
  t = "$GPWPL,5303.420,N,00521.610,E,*64";
  ParseWPL(t, 1);
  EXPECT_EQ(t, "noname@5303.420@N@00521.610@E@0@");
  t = "$GPWPL,5303.420,N,00521.610,E,X*64";
  ParseWPL(t, 9);
  EXPECT_EQ(t, "$GPWPL,5303.420,N,00521.610,E,X*64");

  // What UploadWaypoint sends reads back as the same waypoint.
  TWayPointRec p = Point(1, "AB", "HARBOUR", '7');
  std::string sent = WaypointSentence(Device(1), p, 0, false);
  ParseWPL(sent, 1);
  WayPointRec back;
  ASSERT_TRUE(ParseWaypointText(sent, back));
  EXPECT_EQ(back.Pos.Lat, "5303.420");
  EXPECT_EQ(back.Pos.NS, 'N');
  EXPECT_EQ(back.Pos.Lon, "00521.610");
  EXPECT_EQ(back.Icon, '7');
  // Only the start of the name and comment is compared, because the sentence padded them to 6 and
  // 22 characters.
  EXPECT_EQ(back.Name.substr(0, 2), "AB");
  EXPECT_EQ(back.Comment.substr(0, 7), "HARBOUR");
}

namespace {
// One route as four sentences: 15 names and, in the last, five empty slots.
const char* kQlRoute[] = {
    "$GPRTE,4,1,C,02,OUDEHA,VF-B  ,VF-A  ,VF16  ,VF14  *2F",
    "$GPRTE,4,2,C,02,VF12  ,VF10  ,VF8   ,VF6   ,VF1   *32",
    "$GPRTE,4,3,C,02,MA5   ,HAVENH,HAVE02,KANAAL,MARINA*33",
    "$GPRTE,4,4,C,02,------,------,------,------,------*39",
};
}

TEST(DeviceLink, CollectRteGolden) {
  std::string text;
  CollectRTE(text, kQlRoute[0], 1, 20);
  // While sentences are still to come, the text ends in a working tail with commas. It is gone
  // once the fourth is in, so a text without a comma is a finished one.
  EXPECT_EQ(text, "02@1@OUDEHA@VF-B  @VF-A  @VF16  @VF14  @2,0,2,1");
  for (int i = 1; i < 4; ++i) CollectRTE(text, kQlRoute[i], 1, 20);
  EXPECT_EQ(text,
            "02@1@OUDEHA@VF-B  @VF-A  @VF16  @VF14  @2@VF12  @VF10  @VF8   @VF6   @VF1   "
            "@3@MA5   @HAVENH@HAVE02@KANAAL@MARINA@4@------@------@------@------@------");
  // With a limit of 10 the third sentence adds no names.
  std::string ten;
  for (int i = 0; i < 4; ++i) CollectRTE(ten, kQlRoute[i], 1, 10);
  // Two sentences of five names reach the limit of 10. The later ones leave out their numbers too,
  // but are still counted, as the tail is gone.
  EXPECT_EQ(ten, "02@1@OUDEHA@VF-B  @VF-A  @VF16  @VF14  @2@VF12  @VF10  @VF8   @VF6   @VF1   ");
  std::string other;
  CollectRTE(other, kQlRoute[0], 9, 20);
  EXPECT_EQ(other, "");
}

TEST(DeviceLink, CollectRteOutOfOrderAndForeignRoute) {
  ScriptedPrompt prompts;
  prompts.Expect(prompt::Answer::Ok, "Error in sequence of RTE sentences");
  std::string text;
  CollectRTE(text, kQlRoute[0], 1, 20);
  // Sentence 3 straight after 1 shows the message and empties the text, so the next first sentence
  // can start afresh.
  CollectRTE(text, kQlRoute[2], 1, 20);
  EXPECT_EQ(text, "");
  // A sentence of another route in the middle leaves the transfer as it was.
  CollectRTE(text, kQlRoute[0], 1, 20);
  const std::string before = text;
  // Its number 2 is the one due next, so only the route number, 07 instead of 02, sets it apart.
  CollectRTE(text, "$GPRTE,4,2,C,07,AAAAAA,BBBBBB,CCCCCC,DDDDDD,EEEEEE*00", 1, 20);
  EXPECT_EQ(text, before);
  for (int i = 1; i < 4; ++i) CollectRTE(text, kQlRoute[i], 1, 20);
  EXPECT_EQ(text.find(','), std::string::npos);
  // The literal has 14 characters; from the fifth on, 9 are left, "--@------", the end of the last
  // two empty slots.
  EXPECT_EQ(text.substr(text.size() - 9), std::string("@------@------").substr(5));
}
