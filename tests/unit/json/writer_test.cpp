// The compact and indented writers and write_value: key order, nulls, escapes, numbers.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "fixture_records.hpp"
#include "json/record.hpp"
#include "json/text_format.hpp"

namespace korvane::json {
namespace {

using fixture::Nested;
using fixture::Open;
using fixture::Sample;

TEST(JsonWriterTest, FieldsInDeclarationOrderAbsentOptionalsAsNull) {
  Sample s;
  s.id = "a";
  // A record built in code has an empty start: the default function applies only when reading.
  // count shows its initialiser 7.
  EXPECT_EQ(write(s), R"({"id":"a","note":null,"count":7,"tags":[],"start":""})");
  s.note = "n";
  s.tags = {"x", "y"};
  EXPECT_EQ(write(s), R"({"id":"a","note":"n","count":7,"tags":["x","y"],"start":""})");
  // An empty vector writes [] and an empty optional null, just as the fields above do.
  EXPECT_EQ(write(std::vector<Sample>{}), "[]");
  EXPECT_EQ(write(std::optional<Sample>{}), "null");
}

TEST(JsonWriterTest, ExtraKeysFollowTheNamedOnesInAscendingOrder) {
  Open o;
  o.id = "a";
  o.extra = nlohmann::json::parse(R"({"b":1,"a":{"y":[],"x":{}},"B":null,"_id":"i"})");
  // Named keys come first in declaration order, then extra keys by byte value: B and _id sort
  // before a and b because their bytes are lower. Objects inside held values are sorted as well.
  EXPECT_EQ(write(o), R"({"id":"a","date":null,"B":null,"_id":"i","a":{"x":{},"y":[]},"b":1})");
  o.date = nlohmann::json::parse(R"({"z":1.50,"y":-1})");
  EXPECT_EQ(write(o), R"({"id":"a","date":{"y":-1,"z":1.5},"B":null,"_id":"i","a":{"x":{},"y":[]},"b":1})");
}

TEST(JsonWriterTest, StringEscapes) {
  struct EscapeCase {
    std::string text;
    std::string written;
  };
  // Every string goes through both write and write_value, so the two paths must agree. Only bytes
  // below 0x20, the quote and the backslash are escaped; / and 0x7f stay raw. Bytes that are not
  // UTF-8 are replaced, not passed through.
  const std::vector<EscapeCase> cases = {
      {"plain", R"("plain")"},
      {"q\"b\\s/", R"("q\"b\\s/")"},
      {"\b\f\n\r\t", R"("\b\f\n\r\t")"},
      {std::string("\0\x01\x1f\x7f", 4), "\"\\u0000\\u0001\\u001f\x7f\""},
      {"\xC3\xA9t\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", "\"\xC3\xA9t\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80\""},
      {"\u2028", "\"\u2028\""},
      // Bytes that are not UTF-8 cannot reach the page as they are.
      {"a\xFF"
       "b\xC3",
       "\"a\xEF\xBF\xBD"
       "b\xEF\xBF\xBD\""},
      {"\xED\xA0\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},
      // Plain runs between escapes come through whole, on both sides of each escape.
      {"ab\"cd\\ef\ngh\xFFij\xC3\xA9kl\x01mn", "\"ab\\\"cd\\\\ef\\ngh\xEF\xBF\xBDij\xC3\xA9kl\\u0001mn\""},
  };
  for (const EscapeCase& c : cases) {
    EXPECT_EQ(write(c.text), c.written);
    EXPECT_EQ(write_value(nlohmann::json(c.text)), c.written);
  }
  // Keys are escaped the same way as string values.
  EXPECT_EQ(write_value(nlohmann::json::parse(R"({"a\"b":"c"})")), R"({"a\"b":"c"})");
}

TEST(JsonWriterTest, NumbersInShortestForm) {
  struct NumberCase {
    double value;
    std::string written;
  };
  // A double always shows a fraction or an exponent, so 1.0 is not written as 1 and reads back as
  // a floating point value. Plain notation is used for 1e-5 and 1e15, the exponent form for 1e-7
  // and 1e16, with no plus sign and no .0 after the mantissa.
  const std::vector<NumberCase> cases = {
      {0.0, "0.0"},
      {-0.0, "-0.0"},
      {1.0, "1.0"},
      {1.5, "1.5"},
      {1e3, "1000.0"},
      {0.1, "0.1"},
      {-2.25, "-2.25"},
      {123456789.125, "123456789.125"},
      {1e15, "1000000000000000.0"},
      {1e16, "1e16"},
      {1.5e16, "1.5e16"},
      {1e-5, "0.00001"},
      {1.5e-7, "1.5e-7"},
      {1e-7, "1e-7"},
      {5e-324, "5e-324"},
      {std::numeric_limits<double>::max(), "1.7976931348623157e308"},
      {18446744073709551616.0, "1.8446744073709552e19"},
  };
  for (const NumberCase& c : cases) {
    EXPECT_EQ(detail::format_double(c.value), c.written);
    EXPECT_EQ(write_value(nlohmann::json(c.value)), c.written);
  }
  // NaN and infinity have no JSON form and are written as null.
  EXPECT_EQ(write_value(nlohmann::json(std::nan(""))), "null");
  EXPECT_EQ(write_value(nlohmann::json(std::numeric_limits<double>::infinity())), "null");
  // Integers at the ends of the i64 and u64 ranges are written as integers, not as doubles.
  EXPECT_EQ(write_value(nlohmann::json::parse("[-9223372036854775808,18446744073709551615,0]")),
            "[-9223372036854775808,18446744073709551615,0]");
}

TEST(JsonWriterTest, IndentedText) {
  // Two spaces per level and a space after each colon; an empty container stays on one line.
  EXPECT_EQ(write_pretty(Nested{}),
            "{\n"
            "  \"switches\": {\n"
            "    \"on\": true,\n"
            "    \"off\": false\n"
            "  },\n"
            "  \"sample\": null,\n"
            "  \"interval\": 120\n"
            "}");
  Sample s;
  s.tags = {"a", "b"};
  EXPECT_EQ(write_pretty(s),
            "{\n  \"id\": \"\",\n  \"note\": null,\n  \"count\": 7,\n  \"tags\": [\n    \"a\",\n    \"b\"\n  ],\n"
            "  \"start\": \"\"\n}");
  EXPECT_EQ(write_pretty(std::vector<Sample>{}), "[]");
  Open o;
  // An empty extra object adds no keys to the indented text.
  EXPECT_EQ(write_pretty(o), "{\n  \"id\": \"\",\n  \"date\": null\n}");
}

TEST(JsonWriterTest, WriteValueIsCompactAndSorted) {
  const nlohmann::json value =
      nlohmann::json::parse(R"( { "b" : [ 1 , true , null , "x" ] , "a" : { } , "c" : [ ] } )");
  EXPECT_EQ(write_value(value), R"({"a":{},"b":[1,true,null,"x"],"c":[]})");
  EXPECT_EQ(write_value(nlohmann::json()), "null");
  // Deep values from elsewhere are written without recursion.
  nlohmann::json deep = nlohmann::json::array();
  // Each pass wraps the previous array in a new one, giving 100001 nested arrays of one opening
  // and one closing bracket each, hence 2 × 100001 bytes.
  for (int i = 0; i < 100000; ++i) deep = nlohmann::json::array({std::move(deep)});
  const std::string text = write_value(deep);
  EXPECT_EQ(text.size(), 2u * 100001u);
}

TEST(JsonWriterTest, RoundTrip) {
  const std::string text = R"({"id":"a\u0000\"\\","date":{"a":[1,-2,3.5,"\u00e9"]},"k":{"n":null}})";
  auto read_back = read<Open>(text);
  ASSERT_TRUE(read_back.has_value()) << read_back.error().message;
  const std::string written = write(*read_back);
  EXPECT_EQ(written, "{\"id\":\"a\\u0000\\\"\\\\\",\"date\":{\"a\":[1,-2,3.5,\"\xC3\xA9\"]},\"k\":{\"n\":null}}");
  // Reading the written text gives a record equal to the first one read, so nothing is lost on the
  // way round.
  EXPECT_EQ(read<Open>(written), read_back);
}

}  // namespace
}  // namespace korvane::json
