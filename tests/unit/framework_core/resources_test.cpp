/*
 * Checks that a resource table gives each added value its own id, hands it back only when asked
 * for its own type, and forgets the id once it is closed.
 */
#include "framework/resources.hpp"

#include <gtest/gtest.h>

#include <string>

namespace korvane::framework {
namespace {

TEST(Resources, HoldsByIdUntilClosedAndOnlyAsTheirOwnKind) {
  ResourceTable table;
  auto first = table.add(std::make_shared<std::string>("update"));
  auto second = table.add(std::make_shared<int>(7));
  EXPECT_NE(first, second);
  ASSERT_TRUE(table.get<std::string>(first));
  EXPECT_EQ(*table.get<std::string>(first), "update");
  // The id exists but holds a string, so a lookup as int still yields null.
  EXPECT_EQ(table.get<int>(first), nullptr) << "a resource is never read as another kind";
  EXPECT_EQ(table.get<std::string>(999), nullptr);
  EXPECT_TRUE(table.close(first));
  EXPECT_FALSE(table.close(first));
  EXPECT_EQ(table.get<std::string>(first), nullptr);
  EXPECT_EQ(*table.get<int>(second), 7);
}

}  // namespace
}  // namespace korvane::framework
