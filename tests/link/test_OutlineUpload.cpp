#include "link/OutlineUpload.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "Fakes.h"
#include "ScriptedPrompt.h"
#include "core/Dynrec.h"
#include "core/dd_route.h"
#include "core/dd_waypoint.h"
#include "link/DeviceLink.h"

namespace {

class RecordingPort final : public LinePort {
 public:
  std::vector<std::string> writes;
  std::function<void()> onWrite;
  size_t failAt = SIZE_MAX;  // the write (0-based) that fails, and every later one
  bool active = true;
  bool Active() const override { return active; }
  bool SendString(const std::string& bytes) override {
    if (writes.size() >= failAt) return false;
    writes.push_back(bytes);
    if (onWrite) onWrite();
    return true;
  }
  std::string LastError() const override { return active ? "no room" : ""; }
  // The sentences written.
  std::vector<std::string> Sentences() const {
    std::vector<std::string> out;
    for (const std::string& w : writes)
      if (!w.empty() && w[0] == '$') out.push_back(w);
    return out;
  }
};

ConnectRec Ql880() {
  ConnectRec c;
  c.Com.DeviceType = 1;
  return c;
}

// count lines of perLine points, each line starting at the previous end.
void SharedJunctionLines(TWayPointClass& points, TRouteClass& lines, int32_t count, int32_t perLine) {
  int32_t number = 0;
  for (int32_t l = 1; l <= count; ++l) {
    TRouteRec r;
    ClearRoute(r);
    r.Number = l;
    r.Name = RouteNumberName(l);
    r.Points = std::make_unique<TIntList>();
    for (int32_t k = 0; k < perLine; ++k) {
      if (!(l > 1 && k == 0)) {
        TWayPointRec w;
        ClearWaypoint(w);
        w.Number = ++number;
        w.Data.Name = DefaultPointName(number);
        w.Data.Pos = {"5300.000", 'N', "00500.000", 'E'};
        points.Add(w);
      }
      r.Points->Add(k + 1, number);
    }
    lines.Add(r);
  }
}

// The line mark of a chart point sentence: its last field is "PDC" + the
// number in three digits, "e" and the mark.
char Mark(const std::string& sentence) {
  const size_t comma = sentence.rfind(',');
  return sentence.compare(comma + 1, 3, "PDC") == 0 ? sentence[comma + 8] : '?';
}

TEST(OutlineUpload, SendsEveryLineUnderTheCap) {
  FakeClock clock;
  FakeEventWait wait(&clock);
  ScriptedPrompt prompt;
  TWayPointClass points(false, "", 1);
  TRouteClass lines(false, "", 1);
  SharedJunctionLines(points, lines, 10, 25);  // 250 points in lines, 241 stored
  ASSERT_EQ(OutlinePointCount(points, lines), 250);
  RecordingPort port;
  std::vector<std::string> progress;
  std::vector<int32_t> percents;
  const OutlineUploadResult r = UploadOutline(port, Ql880(), points, lines, [&](const std::string& t, int32_t p) {
    progress.push_back(t);
    percents.push_back(p);
  });
  EXPECT_EQ(r.Sent, 250);
  EXPECT_EQ(r.LeftOut, 0);
  EXPECT_FALSE(r.Failed);
  const std::vector<std::string> sent = port.Sentences();
  ASSERT_EQ(sent.size(), 250u);
  for (size_t k = 0; k < sent.size(); ++k) EXPECT_EQ(Mark(sent[k]), k % 25 == 0 ? 'c' : 'a') << k;
  EXPECT_EQ(progress.front(), "line: 01 point: 1 = A00001");
  EXPECT_EQ(progress[25], "line: 02 point: 1 = A00025");  // the junction again
  EXPECT_EQ(progress[26], "line: 02 point: 2 = A00026");
  EXPECT_EQ(percents.front(), 10);
  EXPECT_EQ(percents.back(), 100);
}

TEST(OutlineUpload, StopsAtTheCapAndCountsTheRest) {
  FakeClock clock;
  FakeEventWait wait(&clock);
  ScriptedPrompt prompt;
  TWayPointClass points(false, "", 1);
  TRouteClass lines(false, "", 1);
  SharedJunctionLines(points, lines, 15, 20);  // 300 points
  RecordingPort port;
  const OutlineUploadResult r = UploadOutline(port, Ql880(), points, lines, nullptr);
  EXPECT_EQ(r.Sent, 250);
  EXPECT_EQ(r.LeftOut, 50);
  EXPECT_EQ(port.Sentences().size(), 250u);
  EXPECT_EQ(UploadLimitText(r.LeftOut), "Upload limit reached: 50 points not sent");
  // Each sentence: LF, 100 ms, the line, 1000 ms.
  EXPECT_EQ(clock.monotonic - 1000000, 250 * 1100);
  // No cap for other device types.
  EXPECT_EQ(OutlineLimitOf(1), 250);
  EXPECT_EQ(OutlineLimitOf(5), 250);
  EXPECT_EQ(OutlineLimitOf(2), -1);
  RecordingPort all;
  EXPECT_EQ(UploadOutline(all, Ql880(), points, lines, nullptr, -1).Sent, 300);
}

// A write that fails, or a port that goes while a line waits, stops the
// upload at that point with the cause; nothing after it is tried. A line
// written before the port went may have reached the plotter: the text says
// so.
TEST(OutlineUpload, AFailedWriteStopsItWithThePointAndTheCause) {
  struct Case {
    const char* name;
    size_t failAt;      // writes: two per point (LF, line)
    size_t closeAfter;  // the port goes after this many writes
    int32_t sent;
    std::string cause;
    std::string sentText;
  } cases[] = {
      {"the LF of point 17", 32, SIZE_MAX, 16, "no room", "16 points were sent."},
      {"the line of point 17", 33, SIZE_MAX, 16, "no room", "16 points were sent."},
      {"gone while point 17 waits", SIZE_MAX, 34, 16,
       "the port is closed after the line was sent: it may have arrived",
       "16 points were sent, and point 17 may have arrived too."},
      {"gone between the LF and the line of 17", SIZE_MAX, 33, 16, "the port is closed", "16 points were sent."},
  };
  for (const Case& c : cases) {
    FakeClock clock;
    FakeEventWait wait(&clock);
    ScriptedPrompt prompt;
    TWayPointClass points(false, "", 1);
    TRouteClass lines(false, "", 1);
    SharedJunctionLines(points, lines, 10, 20);  // 200 points
    RecordingPort port;
    port.failAt = c.failAt;
    port.onWrite = [&] {
      if (port.writes.size() >= c.closeAfter) port.active = false;
    };
    const OutlineUploadResult r = UploadOutline(port, Ql880(), points, lines, nullptr);
    EXPECT_TRUE(r.Failed) << c.name;
    EXPECT_EQ(r.Sent, c.sent) << c.name;
    EXPECT_EQ(r.Total, 200) << c.name;
    EXPECT_EQ(r.Point, "line: 01 point: 17 = A00017") << c.name;
    EXPECT_EQ(r.Cause, c.cause) << c.name;
    EXPECT_LE(port.Sentences().size(), 17u) << c.name;
    EXPECT_LE(clock.monotonic - 1000000, 17 * 1100) << c.name;
    EXPECT_EQ(UploadFailureText(r),
              "Check the connection with the GPS device\rThe upload stopped at point 17 of 200 "
              "(line: 01 point: 17 = A00017): " +
                  c.cause + "\r" + c.sentText)
        << c.name;
  }
}

TEST(OutlineUpload, LinkWait) {
  FakeClock clock;
  FakeEventWait wait(&clock);
  RecordingPort port;
  std::vector<std::string> status;
  bool seen = false;
  // Nothing arrives: 3 s of waiting with the remaining time shown.
  EXPECT_FALSE(WaitForLink(
      port, [&] { return seen; }, [&](const std::string& s) { status.push_back(s); }));
  ASSERT_EQ(port.writes.size(), 1u);
  EXPECT_EQ(port.writes[0], "\r");
  ASSERT_FALSE(status.empty());
  EXPECT_EQ(status.size(), 30u);  // every 100 ms after the first 50
  EXPECT_EQ(status[1], "wait .. 2.9 s");
  EXPECT_GE(clock.monotonic - 1000000, 3000);
  EXPECT_LT(clock.monotonic - 1000000, 3200);
  // An answer after the carriage return ends the wait at once.
  RecordingPort answering;
  answering.onWrite = [&] { seen = true; };
  status.clear();
  EXPECT_TRUE(WaitForLink(
      answering, [&] { return seen; }, [&](const std::string& s) { status.push_back(s); }));
  EXPECT_TRUE(status.empty());
}

}  // namespace
