// The strict reader, one table per behaviour. Each case gives the text and either the
// record written back compactly or the exact failure message.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "fixture_records.hpp"
#include "json/record.hpp"

namespace korvane::json {
namespace {

using fixture::Nested;
using fixture::Open;
using fixture::Sample;
using fixture::Switches;

// Both members view string literals, so a table needs no storage of its own.
struct Case {
  std::string_view text;
  std::string_view expected;  // the written record, or "error: <message>"
};

template <class T>
std::string outcome(std::string_view text) {
  // Folds success and failure into one string, so a table compares either with a single EXPECT_EQ.
  // A successful read is written back compactly, which also shows every default that was filled
  // in.
  auto read_result = read<T>(text);
  if (!read_result) return "error: " + read_result.error().message;
  return write(*read_result);
}

template <class T>
void check_table(const std::vector<Case>& cases) {
  // EXPECT_EQ does not stop the loop, so every row runs even after a failure, and the input is
  // printed to find the failing row.
  for (const Case& c : cases) {
    EXPECT_EQ(outcome<T>(c.text), c.expected) << "input: " << c.text;
  }
}

TEST(JsonReaderTest, ObjectForm) {
  // An unknown key's value is skipped but still scanned, so a number too large fails even there.
  // The column is that of the last byte read: 69 is the final digit of 1e999999, and 10 in the
  // missing-field case is the closing brace.
  check_table<Sample>({
      // Members in any order; unknown keys skipped whatever they hold.
      {R"({"start":"08:00","id":"a","note":"n","tags":["x"],"count":-3})",
       R"({"id":"a","note":"n","count":-3,"tags":["x"],"start":"08:00"})"},
      {R"({"other":{"deep":[1,{"x":null}]},"id":"a","more":[[]],"last":1e999999})",
       "error: number out of range at line 1 column 69"},
      {R"({"other":{"deep":[1,{"x":null}]},"id":"a","more":[[]]})",
       R"({"id":"a","note":null,"count":7,"tags":[],"start":"22:00"})"},
      // Keys compare byte for byte after their escapes: case matters, escapes resolve.
      {R"({"ID":"a"})", "error: missing field `id` at line 1 column 10"},
      {R"({"\u0069d":"a"})", R"({"id":"a","note":null,"count":7,"tags":[],"start":"22:00"})"},
      // Only an object or an array is a record.
      {R"("a")", R"(error: invalid type: string "a", expected struct Sample at line 1 column 3)"},
      {"null", "error: invalid type: null, expected struct Sample at line 1 column 4"},
      {"true", "error: invalid type: boolean `true`, expected struct Sample at line 1 column 4"},
      {"12", "error: invalid type: integer `12`, expected struct Sample at line 1 column 2"},
  });
}

TEST(JsonReaderTest, MissingDefaultOptionalAndNull) {
  // A null for count, tags or id is a type error, reported at the last letter of null: column 22
  // in {"id":"a","count":null}. A missing required field is reported at the closing brace of the
  // object that lacks it: column 12 in {"note":"n"}, and column 12 for the inner {} of the Nested
  // case below.
  check_table<Sample>({
      // Defaults: the member's initialiser (count), the empty value (tags), a function (start).
      {R"({"id":"a"})", R"({"id":"a","note":null,"count":7,"tags":[],"start":"22:00"})"},
      // Null means absent for an optional only.
      {R"({"id":"a","note":null})", R"({"id":"a","note":null,"count":7,"tags":[],"start":"22:00"})"},
      {R"({"id":"a","count":null})", "error: invalid type: null, expected i64 at line 1 column 22"},
      {R"({"id":"a","tags":null})", "error: invalid type: null, expected a sequence at line 1 column 21"},
      {R"({"id":null})", "error: invalid type: null, expected a string at line 1 column 10"},
      {R"({"note":"n"})", "error: missing field `id` at line 1 column 12"},
  });
  // Several missing required fields: the first in declaration order is named.
  EXPECT_EQ(outcome<Nested>(R"({"sample":{}})"), "error: missing field `id` at line 1 column 12");
  // Nested records take their defaults, and the empty object is the default record.
  EXPECT_EQ(outcome<Nested>("{}"), R"({"switches":{"on":true,"off":false},"sample":null,"interval":120})");
  // Only off is given, so on keeps its initialiser true: a nested record is defaulted field by
  // field, not replaced by its default as a whole.
  EXPECT_EQ(outcome<Nested>(R"({"switches":{"off":true}})"),
            R"({"switches":{"on":true,"off":true},"sample":null,"interval":120})");
  // For a defaulted record, null is a type error and not a request for the default; column 16 is
  // the end of null.
  EXPECT_EQ(outcome<Nested>(R"({"switches":null})"),
            "error: invalid type: null, expected struct Switches at line 1 column 16");
}

TEST(JsonReaderTest, ArrayForm) {
  // Elements follow field order. Defaulted fields at the end may be left out, but the optional
  // note may not, so the shortest array has 2 elements, while the message always names the full
  // count of 5. After the fifth element the reader wants a closing bracket: a comma and another
  // value are reported as trailing characters at column 20, the first byte of that value, and a
  // comma just before the bracket as a trailing comma at the bracket.
  check_table<Sample>({
      {R"(["a",null])", R"({"id":"a","note":null,"count":7,"tags":[],"start":"22:00"})"},
      {R"(["a","n",1,["t"],"s"])", R"({"id":"a","note":"n","count":1,"tags":["t"],"start":"s"})"},
      {R"(["a","n",1])", R"({"id":"a","note":"n","count":1,"tags":[],"start":"22:00"})"},
      // An optional field has no default in the array form.
      {R"(["a"])", "error: invalid length 1, expected struct Sample with 5 elements at line 1 column 5"},
      {"[]", "error: invalid length 0, expected struct Sample with 5 elements at line 1 column 2"},
      // Too long reads as text after the record.
      {R"(["a",null,1,[],"s",6])", "error: trailing characters at line 1 column 20"},
      {R"(["a",null,1,[],"s" x])", "error: trailing characters at line 1 column 20"},
      {R"(["a",null,1,[],"s",])", "error: trailing comma at line 1 column 20"},
      {R"([1])", "error: invalid type: integer `1`, expected a string at line 1 column 2"},
  });
  // [false] reads Switches in array form with off defaulted, and interval takes its default
  // because the array stops after sample.
  EXPECT_EQ(outcome<Nested>("[[false],null]"), R"({"switches":{"on":false,"off":false},"sample":null,"interval":120})");
  // sample is optional and so cannot be left out of the array form, even though interval after it
  // could.
  EXPECT_EQ(outcome<Nested>("[[false]]"),
            "error: invalid length 1, expected struct Nested with 3 elements at line 1 column 9");
  // An empty array gives Switches both its defaults, the same as an empty object.
  EXPECT_EQ(outcome<Nested>("[[],null,5]"), R"({"switches":{"on":true,"off":false},"sample":null,"interval":5})");
  // A record with extra keys reads from an object only.
  EXPECT_EQ(outcome<Open>(R"(["a"])"), "error: invalid type: sequence, expected struct Open at line 1 column 0");
}

TEST(JsonReaderTest, DuplicateKeys) {
  // A repeated named key fails at the last byte of the repeated key, before its value is read:
  // column 14 in the first row. A null for an optional still counts as present, so the later note
  // fails at column 28.
  check_table<Sample>({
      {R"({"id":"a","id":"b"})", "error: duplicate field `id` at line 1 column 14"},
      {R"({"note":null,"id":"a","note":"n"})", "error: duplicate field `note` at line 1 column 28"},
      // Unknown keys may repeat: they are skipped.
      {R"({"x":1,"id":"a","x":2})", R"({"id":"a","note":null,"count":7,"tags":[],"start":"22:00"})"},
  });
  // For a held json value and for extra keys, a repeat overwrites the earlier value; a named field
  // such as date still fails on its second key, at column 25.
  check_table<Open>({
      // Extra keys and keys of held values: the last value wins.
      {R"({"x":1,"id":"a","x":2})", R"({"id":"a","date":null,"x":2})"},
      {R"({"id":"a","date":{"k":1,"k":[2]}})", R"({"id":"a","date":{"k":[2]}})"},
      {R"({"id":"a","date":1,"date":2})", "error: duplicate field `date` at line 1 column 25"},
  });
}

TEST(JsonReaderTest, IntegerRules) {
  // Expected outcomes of one text read as i64, u64 and u32, compared in this field order.
  struct IntCase {
    std::string_view text;
    std::string_view i64, u64, u32;
  };
  // A literal with a fraction or an exponent is a floating point value even when whole, so 1e3
  // fails as 1000.0. An integer literal that fits neither i64 nor u64 also becomes a floating
  // point value, so 18446744073709551616 fails as 1.8446744073709552e19 for every type instead of
  // as an integer out of range. -0 reads as 0 for the unsigned types too.
  const std::vector<IntCase> cases = {
      {"0", "0", "0", "0"},
      {"-0", "0", "0", "0"},
      {"9223372036854775807", "9223372036854775807", "9223372036854775807",
       "error: invalid value: integer `9223372036854775807`, expected u32 at line 1 column 19"},
      {"-9223372036854775808", "-9223372036854775808",
       "error: invalid value: integer `-9223372036854775808`, expected u64 at line 1 column 20",
       "error: invalid value: integer `-9223372036854775808`, expected u32 at line 1 column 20"},
      {"9223372036854775808", "error: invalid value: integer `9223372036854775808`, expected i64 at line 1 column 19",
       "9223372036854775808", "error: invalid value: integer `9223372036854775808`, expected u32 at line 1 column 19"},
      {"18446744073709551615", "error: invalid value: integer `18446744073709551615`, expected i64 at line 1 column 20",
       "18446744073709551615",
       "error: invalid value: integer `18446744073709551615`, expected u32 at line 1 column 20"},
      {"18446744073709551616",
       "error: invalid type: floating point `1.8446744073709552e19`, expected i64 at line 1 column 20",
       "error: invalid type: floating point `1.8446744073709552e19`, expected u64 at line 1 column 20",
       "error: invalid type: floating point `1.8446744073709552e19`, expected u32 at line 1 column 20"},
      {"-9223372036854775809",
       "error: invalid type: floating point `-9.223372036854776e18`, expected i64 at line 1 column 20",
       "error: invalid type: floating point `-9.223372036854776e18`, expected u64 at line 1 column 20",
       "error: invalid type: floating point `-9.223372036854776e18`, expected u32 at line 1 column 20"},
      {"4294967295", "4294967295", "4294967295", "4294967295"},
      {"4294967296", "4294967296", "4294967296",
       "error: invalid value: integer `4294967296`, expected u32 at line 1 column 10"},
      {"-5", "-5", "error: invalid value: integer `-5`, expected u64 at line 1 column 2",
       "error: invalid value: integer `-5`, expected u32 at line 1 column 2"},
      {"1.0", "error: invalid type: floating point `1.0`, expected i64 at line 1 column 3",
       "error: invalid type: floating point `1.0`, expected u64 at line 1 column 3",
       "error: invalid type: floating point `1.0`, expected u32 at line 1 column 3"},
      {"1e3", "error: invalid type: floating point `1000.0`, expected i64 at line 1 column 3",
       "error: invalid type: floating point `1000.0`, expected u64 at line 1 column 3",
       "error: invalid type: floating point `1000.0`, expected u32 at line 1 column 3"},
      {"2.5", "error: invalid type: floating point `2.5`, expected i64 at line 1 column 3",
       "error: invalid type: floating point `2.5`, expected u64 at line 1 column 3",
       "error: invalid type: floating point `2.5`, expected u32 at line 1 column 3"},
      {R"("5")", R"(error: invalid type: string "5", expected i64 at line 1 column 3)",
       R"(error: invalid type: string "5", expected u64 at line 1 column 3)",
       R"(error: invalid type: string "5", expected u32 at line 1 column 3)"},
      {"true", "error: invalid type: boolean `true`, expected i64 at line 1 column 4",
       "error: invalid type: boolean `true`, expected u64 at line 1 column 4",
       "error: invalid type: boolean `true`, expected u32 at line 1 column 4"},
      {"[]", "error: invalid type: sequence, expected i64 at line 1 column 0",
       "error: invalid type: sequence, expected u64 at line 1 column 0",
       "error: invalid type: sequence, expected u32 at line 1 column 0"},
  };
  for (const IntCase& c : cases) {
    EXPECT_EQ(outcome<std::int64_t>(c.text), c.i64) << c.text;
    EXPECT_EQ(outcome<std::uint64_t>(c.text), c.u64) << c.text;
    EXPECT_EQ(outcome<std::uint32_t>(c.text), c.u32) << c.text;
  }
}

TEST(JsonReaderTest, WrongTypes) {
  struct TypeCase {
    std::string_view text;
    std::string_view string, boolean, list, record;
  };
  // Each text is read as a string, a boolean, a list of strings and a Switches record. Strings in
  // messages are quoted with their escapes written again, and column 8 is the closing quote.
  // Inside [1.5] the list fails on its element at column 6, the last digit, and Switches reads the
  // array form, so its first element fails as a boolean.
  const std::vector<TypeCase> cases = {
      {"null", "error: invalid type: null, expected a string at line 1 column 4",
       "error: invalid type: null, expected a boolean at line 1 column 4",
       "error: invalid type: null, expected a sequence at line 1 column 4",
       "error: invalid type: null, expected struct Switches at line 1 column 4"},
      {"false", "error: invalid type: boolean `false`, expected a string at line 1 column 5", "false",
       "error: invalid type: boolean `false`, expected a sequence at line 1 column 5",
       "error: invalid type: boolean `false`, expected struct Switches at line 1 column 5"},
      {R"("a\"b\n")", R"("a\"b\n")", R"(error: invalid type: string "a\"b\n", expected a boolean at line 1 column 8)",
       R"(error: invalid type: string "a\"b\n", expected a sequence at line 1 column 8)",
       R"(error: invalid type: string "a\"b\n", expected struct Switches at line 1 column 8)"},
      {"{}", "error: invalid type: map, expected a string at line 1 column 0",
       "error: invalid type: map, expected a boolean at line 1 column 0",
       "error: invalid type: map, expected a sequence at line 1 column 0", R"({"on":true,"off":false})"},
      {"  [1.5]", "error: invalid type: sequence, expected a string at line 1 column 2",
       "error: invalid type: sequence, expected a boolean at line 1 column 2",
       "error: invalid type: floating point `1.5`, expected a string at line 1 column 6",
       "error: invalid type: floating point `1.5`, expected a boolean at line 1 column 6"},
  };
  for (const TypeCase& c : cases) {
    EXPECT_EQ(outcome<std::string>(c.text), c.string) << c.text;
    EXPECT_EQ(outcome<bool>(c.text), c.boolean) << c.text;
    EXPECT_EQ(outcome<std::vector<std::string>>(c.text), c.list) << c.text;
    EXPECT_EQ(outcome<Switches>(c.text), c.record) << c.text;
  }
}

TEST(JsonReaderTest, WhatMayFollowTheValue) {
  check_table<Switches>({
      {"{} \t\r\n", R"({"on":true,"off":false})"},
      {" \n{}", R"({"on":true,"off":false})"},
      {"{} x", "error: trailing characters at line 1 column 4"},
      {"{}{}", "error: trailing characters at line 1 column 3"},
      {"{}\n,", "error: trailing characters at line 2 column 1"},
      // A form feed or a no-break space is not JSON whitespace.
      {"{}\f", "error: trailing characters at line 1 column 3"},
      {"{}\xC2\xA0", "error: trailing characters at line 1 column 3"},
      // Nor does a byte-order mark go before the value.
      {"\xEF\xBB\xBF{}", "error: expected value at line 1 column 1"},
      {"", "error: EOF while parsing a value at line 1 column 0"},
      {"  \n ", "error: EOF while parsing a value at line 2 column 1"},
  });
  EXPECT_EQ(outcome<std::int64_t>("12 "), "12");
  // The number ends at the space, and the 3 after it is trailing text at column 4.
  EXPECT_EQ(outcome<std::int64_t>("12 3"), "error: trailing characters at line 1 column 4");
}

TEST(JsonReaderTest, SyntaxErrorsWithLineAndColumn) {
  // Targets nlohmann::json, so only syntax is checked. In [01] the number ends after the leading
  // zero, and the 1 is then an unexpected byte at column 3; comments are not JSON. In the last
  // case the record fails on id at column 7, the 5, because fields are checked as they are read,
  // before the broken text after them is reached.
  check_table<nlohmann::json>({
      {"{\n  \"a\": 1,\n  \"b\" 2\n}", "error: expected `:` at line 3 column 7"},
      {"[1 2]", "error: expected `,` or `]` at line 1 column 4"},
      {R"({"a":1 "b":2})", "error: expected `,` or `}` at line 1 column 8"},
      {"{1:2}", "error: key must be a string at line 1 column 2"},
      {"[1,]", "error: trailing comma at line 1 column 4"},
      {R"({"a":1,})", "error: trailing comma at line 1 column 8"},
      {"[", "error: EOF while parsing a list at line 1 column 1"},
      {R"({"a")", "error: EOF while parsing an object at line 1 column 4"},
      {R"({"a":)", "error: EOF while parsing a value at line 1 column 5"},
      {R"(["ab)", "error: EOF while parsing a string at line 1 column 4"},
      {"[x]", "error: expected value at line 1 column 2"},
      {"[tru]", "error: expected ident at line 1 column 5"},
      {"[01]", "error: expected `,` or `]` at line 1 column 3"},
      {"[1.]", "error: invalid number at line 1 column 4"},
      {R"(["\x"])", "error: invalid escape at line 1 column 4"},
      {"[\"a\tb\"]", "error: control character (\\u0000-\\u001F) found while parsing a string at line 1 column 4"},
      {"[\"\xFF\"]", "error: invalid unicode code point at line 1 column 3"},
      {"[\"\xC3(\"]", "error: invalid unicode code point at line 1 column 4"},
      {"[1e400]", "error: number out of range at line 1 column 6"},
      {"// c\n{}", "error: expected value at line 1 column 1"},
  });
  // A failure in the record comes before a syntax error further on.
  EXPECT_EQ(outcome<Sample>(R"({"id":5, garbage)"),
            "error: invalid type: integer `5`, expected a string at line 1 column 7");
}

TEST(JsonReaderTest, ValuesHeldWhole) {
  // Key order is by byte value, so the empty key comes first and B comes before z. 2.50 is written
  // 2.5, 1E3 becomes 1000.0, and the largest u64 stays an integer. A date string is held as given,
  // not interpreted. An escaped surrogate pair in a key becomes one four-byte UTF-8 sequence,
  // while raw bytes that are not UTF-8 fail at column 13.
  check_table<Open>({
      // Keys in ascending byte order at every level; integers stay integers, other numbers
      // become doubles written in their shortest form.
      {R"({"id":"a","z":{"b":1,"a":[2.50,1E3,-7,18446744073709551615]},"B":null,"":true})",
       R"({"id":"a","date":null,"":true,"B":null,"z":{"a":[2.5,1000.0,-7,18446744073709551615],"b":1}})"},
      {R"({"id":"a","date":"2024-01-01"})", R"({"id":"a","date":"2024-01-01"})"},
      {R"({"id":"a","date":{"y":1,"x":{"d":0,"c":0}}})", R"({"id":"a","date":{"x":{"c":0,"d":0},"y":1}})"},
      // Every string and key must be UTF-8.
      {"{\"id\":\"a\",\"\xC3\xA9t\xC3\xA9\":\"\xE2\x82\xAC\"}",
       "{\"id\":\"a\",\"date\":null,\"\xC3\xA9t\xC3\xA9\":\"\xE2\x82\xAC\"}"},
      {"{\"id\":\"a\",\"k\\ud83d\\ude00\":1}", "{\"id\":\"a\",\"date\":null,\"k\xF0\x9F\x98\x80\":1}"},
      {"{\"id\":\"a\",\"\xED\xA0\x80\":1}", "error: invalid unicode code point at line 1 column 13"},
  });
}

TEST(JsonReaderTest, NestingLimit) {
  const auto nested = [](int depth) { return std::string(depth, '[') + std::string(depth, ']'); };
  EXPECT_TRUE(read<nlohmann::json>(nested(127)).has_value());
  // 127 levels of nesting read; the 128th opening bracket, at column 128, exceeds the limit.
  EXPECT_EQ(read<nlohmann::json>(nested(128)).error().message, "recursion limit exceeded at line 1 column 128");
  // Skipped values are only walked, so their depth does not matter.
  const std::string deep = R"({"id":"a","skip":)" + nested(100000) + "}";
  // The 100000-deep array sits under a key Sample does not know, so it is skipped and the read
  // succeeds.
  EXPECT_EQ(outcome<Sample>(deep), R"({"id":"a","note":null,"count":7,"tags":[],"start":"22:00"})");
  // Held values are built, so theirs does.
  EXPECT_FALSE(read<Open>(R"({"id":"a","x":)" + nested(100000) + "}").has_value());
}

TEST(JsonReaderTest, ParsedValues) {
  using nlohmann::json;
  struct ValueCase {
    json value;
    std::string_view expected;
  };
  // read_value reads an already parsed json value, so messages carry no line or column. With no
  // text after the record, an array that is too long is reported by its full length instead of as
  // trailing characters.
  const std::vector<ValueCase> cases = {
      {json::parse(R"({"id":"a","count":3})"), R"({"id":"a","note":null,"count":3,"tags":[],"start":"22:00"})"},
      {json::parse(R"(["a","n"])"), R"({"id":"a","note":"n","count":7,"tags":[],"start":"22:00"})"},
      // The same messages, without a position.
      {json::parse(R"({"count":3})"), "error: missing field `id`"},
      {json::parse(R"({"id":"a","count":1.0})"), "error: invalid type: floating point `1.0`, expected i64"},
      {json::parse(R"({"id":"a","count":"1"})"), R"(error: invalid type: string "1", expected i64)"},
      {json::parse(R"({"id":"a","count":18446744073709551615})"),
       "error: invalid value: integer `18446744073709551615`, expected i64"},
      {json::parse(R"(["a"])"), "error: invalid length 1, expected struct Sample with 5 elements"},
      // An array too long names its whole length.
      {json::parse(R"(["a",null,1,[],"s",6,7])"), "error: invalid length 7, expected fewer elements in array"},
      {json(nullptr), "error: invalid type: null, expected struct Sample"},
  };
  for (const ValueCase& c : cases) {
    auto result = read_value<Sample>(c.value);
    EXPECT_EQ(result ? write(*result) : "error: " + result.error().message, c.expected) << c.value.dump();
  }
  // Switches has two fields, so a three-element array is too long even when nested inside another
  // record.
  EXPECT_EQ(read_value<Nested>(json::parse(R"({"switches":[true,false,true]})")).error().message,
            "invalid length 3, expected fewer elements in array");
}

}  // namespace
}  // namespace korvane::json
