// A room's label: the name, else the title, else "Conversation", a blank text counting as absent.
#include "ent_client/room_label.hpp"

#include <gtest/gtest.h>

#include "room_label_cases.hpp"

namespace korvane::ent_client {
namespace {

TEST(RoomLabel, TheTableOfCases) {
  const auto cases = testing::room_label_cases();
  ASSERT_FALSE(cases.empty());
  for (const auto& c : cases) EXPECT_EQ(room_label(c.name, c.title), c.label) << c.what;
}

TEST(RoomLabel, TextThatIsNotUtf8IsNoWhiteSpace) {
  EXPECT_TRUE(is_blank(""));
  EXPECT_FALSE(is_blank(" \xA0 "));
  EXPECT_FALSE(is_blank(std::string(" \0 ", 3)));
  EXPECT_EQ(room_label(std::string("\xC2"), "Titre"), "\xC2");
}

}  // namespace
}  // namespace korvane::ent_client
