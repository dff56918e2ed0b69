/*
 * Checks that SendMainMessage hands a code and its parameter to the current receiver before it
 * returns, and then runs one event pass. The recording receiver notes the number of passes at each
 * delivery, which shows the order of the two. Scope objects install receivers and may be nested;
 * the end of a scope brings the previous receiver back.
 */
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "Fakes.h"
#include "core/MainMessages.h"

namespace {
struct Recorder final : MainMessageReceiver {
  std::vector<std::pair<int32_t, int32_t>> got;
  // May stay null; a delivery then records -1 instead of a pass count.
  FakeEventWait* wait = nullptr;
  std::vector<int> processedAtDelivery;
  void WMUser(int32_t code, int32_t lParam) override {
    got.emplace_back(code, lParam);
    processedAtDelivery.push_back(wait ? wait->processed : -1);
  }
};
}  // namespace

TEST(MainMessages, DeliveredSynchronouslyThenOneEventPass) {
  FakeEventWait wait;
  Recorder r;
  r.wait = &wait;
  ScopedMainMessageReceiver scope(&r);
  SendMainMessage(MsgShowLoadPanel, 3);
  ASSERT_EQ(r.got.size(), 1u);
  EXPECT_EQ(r.got[0], std::make_pair(int32_t{1025}, int32_t{3}));
  EXPECT_EQ(r.processedAtDelivery[0], 0);  // handled before the event pass
  EXPECT_EQ(wait.processed, 1);
  // A parameter left out arrives as 0.
  SendMainMessage(MsgOwnPositionUpdated);
  SendMainMessage(1030, 9);  // unknown codes reach the receiver, which ignores them
  EXPECT_EQ(r.got.back(), std::make_pair(int32_t{1030}, int32_t{9}));
  EXPECT_EQ(r.got[1], std::make_pair(int32_t{1029}, int32_t{0}));
  EXPECT_EQ(wait.processed, 3);
}

TEST(MainMessages, CodesHaveTheirNumbers) {
  EXPECT_EQ(MsgShowLoadPanel, 1025);
  EXPECT_EQ(MsgHideLoadPanel, 1026);
  EXPECT_EQ(MsgGribLabelOn, 1027);
  EXPECT_EQ(MsgGribLabelOff, 1028);
  EXPECT_EQ(MsgOwnPositionUpdated, 1029);
}

// Without a receiver the event pass is left out too.
TEST(MainMessages, WithoutReceiverNothingHappens) {
  FakeEventWait wait;
  ASSERT_EQ(CurrentMainMessageReceiver(), nullptr);
  SendMainMessage(MsgShowLoadPanel, 0);
  EXPECT_EQ(wait.processed, 0);
}

TEST(MainMessages, ScopeRestoresThePreviousReceiver) {
  Recorder outer, inner;
  ScopedMainMessageReceiver a(&outer);
  {
    ScopedMainMessageReceiver b(&inner);
    SendMainMessage(MsgHideLoadPanel);
  }
  // b ended with its block, so this message reaches outer alone.
  SendMainMessage(MsgGribLabelOn);
  EXPECT_EQ(inner.got.size(), 1u);
  ASSERT_EQ(outer.got.size(), 1u);
  EXPECT_EQ(outer.got[0].first, MsgGribLabelOn);
}
