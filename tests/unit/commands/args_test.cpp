/*
 * Checks how Args reads one command's JSON arguments: required text, booleans, integers and
 * optional values with defaults. It also checks the error text Args builds when a key is missing
 * or holds the wrong kind of value. Every failure message opens with "invalid args `key` for
 * command `name`: " followed by the reader's own wording, so these tests pin both halves of the
 * text.
 */
#include "commands/args.hpp"

#include <gtest/gtest.h>

namespace korvane::commands {
namespace {

using nlohmann::json;

TEST(Args, MissingRequiredKeyNamesCommandAndKey) {
  Args args("login", json{{"serverUrl", "https://x"}, {"email", "a"}});
  ASSERT_TRUE(args.text("serverUrl"));
  auto password = args.text("password");
  ASSERT_FALSE(password);
  // A missing key is named twice: once in the shared prefix and again in the reader's "missing
  // required key" wording, together with the command.
  EXPECT_EQ(password.error(),
            "invalid args `password` for command `login`: command login missing required key password");
}

TEST(Args, IntegerRules) {
  struct Case {
    json value;
    bool u32_ok;
    bool i64_ok;
  };
  // 4294967295 is the largest u32, so it passes both readers, and one more fails only u32.
  // Negatives fail only u32. The uint64 maximum does not fit i64. Floats, numeric strings and
  // booleans fail both, so no conversion is attempted.
  const Case cases[] = {
      {json(0), true, true},
      {json(4294967295u), true, true},
      {json(4294967296u), false, true},
      {json(-1), false, true},
      {json(1.5), false, false},
      {json("5"), false, false},
      {json(true), false, false},
      {json(std::numeric_limits<std::int64_t>::min()), false, true},
      {json(std::numeric_limits<std::uint64_t>::max()), false, false},
  };
  for (const auto& c : cases) {
    Args args("chat_messages", json{{"n", c.value}});
    EXPECT_EQ(static_cast<bool>(args.u32("n")), c.u32_ok) << c.value.dump();
    EXPECT_EQ(static_cast<bool>(args.i64("n")), c.i64_ok) << c.value.dump();
    if (!c.u32_ok) {
      EXPECT_TRUE(args.u32("n").error().starts_with("invalid args `n` for command `chat_messages`: "));
    }
  }
}

TEST(Args, OptionalArgumentsTakeTheirDefaultWhenAbsentOrNull) {
  Args absent("start_call", json::object());
  EXPECT_EQ(absent.boolean_or("voiceOnly", false).value(), false);
  EXPECT_EQ(absent.text_or("label", "Conversation").value(), "Conversation");
  // An explicit null counts as absent and yields the default 50. A present but out-of-range value
  // such as -3 is an error and never falls back to the default.
  Args nulls("chat_messages", json{{"limit", nullptr}});
  EXPECT_EQ(nulls.u32_or("limit", 50).value(), 50u);
  Args given("chat_messages", json{{"limit", 7}});
  EXPECT_EQ(given.u32_or("limit", 50).value(), 7u);
  Args wrong("chat_messages", json{{"limit", -3}});
  EXPECT_EQ(wrong.u32_or("limit", 50).error(),
            "invalid args `limit` for command `chat_messages`: invalid value: integer `-3`, expected u32");
}

TEST(Args, WrongTypeUsesTheReadersText) {
  Args args("chat_mark_read", json{{"roomId", "r"}, {"seq", "12"}});
  EXPECT_EQ(args.i64("seq").error(),
            "invalid args `seq` for command `chat_mark_read`: invalid type: string \"12\", expected i64");
}

}  // namespace
}  // namespace korvane::commands
