#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/Datalib.h"

namespace {

std::vector<std::string> freed;
std::unique_ptr<int> first, second, third;

void FreeFirst() {
  freed.push_back("first");
  first.reset();
}
void FreeSecond() {
  freed.push_back("second");
  second.reset();
}
void FreeThird() {
  freed.push_back("third");
  third.reset();
}

// Registered out of their release order, as units may be linked in any order.
const bool registered = RegisterFreeStep(FreeChartPoints, FreeThird) &&
                        RegisterFreeStep(FreeCurrentWaypoints, FreeFirst) &&
                        RegisterFreeStep(FreeCurrentRoutes, FreeSecond);

}  // namespace

TEST(Datalib, LoadValues) {
  EXPECT_EQ(DefaultRouteSpeed, 5.0);
  EXPECT_EQ(TestMode, 0);
  EXPECT_EQ(ProgramTitle, "GPS Norvik QL880 interface");
  EXPECT_EQ(SqlDatabaseName, "shipslog");
}

TEST(Datalib, FreeGlobalStoresRunsInOrderAndResetsToNull) {
  ASSERT_TRUE(registered);
  first = std::make_unique<int>(1);
  third = std::make_unique<int>(3);  // second was never created
  freed.clear();
  FreeGlobalStores();
  EXPECT_EQ(freed, (std::vector<std::string>{"first", "second", "third"}));
  EXPECT_EQ(first, nullptr);
  EXPECT_EQ(second, nullptr);
  EXPECT_EQ(third, nullptr);
  // A second release finds nothing to free and does not fail.
  FreeGlobalStores();
  EXPECT_EQ(first, nullptr);
}
