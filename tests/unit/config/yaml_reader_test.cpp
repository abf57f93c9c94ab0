// The reading rules of "korvane-desktop.yaml", one table of texts that read and one of
// texts that fail.
#include "config/yaml_reader.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace korvane::config::yaml {
namespace {

// Starts from the default config and sets only server.url, so a case names just the value it
// expects.
EstablishmentConfig with_url(std::optional<std::string> url) {
  EstablishmentConfig c;
  c.server.url = std::move(url);
  return c;
}

// Takes the flags as chat, notifications, videoconference, matrix, passed in that order to
// FeatureFlags; the server keeps its default, which the tables show has no url.
EstablishmentConfig with_flags(bool chat, bool notifications, bool videoconference, bool matrix) {
  EstablishmentConfig c;
  c.features = FeatureFlags{chat, notifications, videoconference, matrix};
  return c;
}

// The whole config read from the text is compared, so any field the text leaves out must equal its
// default.
struct ReadCase {
  const char* name;
  std::string text;
  EstablishmentConfig expected;
};

TEST(YamlReader, ReadsValidTexts) {
  // Null words in three casings, the tilde and an empty value give no url, while quoting or a
  // !!str tag keeps text, and unquoted numbers and boolean words stay text. Flags accept true and
  // false in three casings; unnamed flags keep defaults, matrix off. Aliases resolve, and a
  // redefined anchor names its latest value.
  const std::vector<ReadCase> cases = {
      {"server with an empty value", "server:\n", with_url(std::nullopt)},
      {"server as an empty flow mapping", "server: {}\n", with_url(std::nullopt)},
      {"plain address", "server:\n  url: https://ent.example.fr\n", with_url("https://ent.example.fr")},
      {"flow mapping", "server: {url: https://a.fr/x}\n", with_url("https://a.fr/x")},
      {"tilde url", "server:\n  url: ~\n", with_url(std::nullopt)},
      {"null url", "server:\n  url: null\n", with_url(std::nullopt)},
      {"Null url", "server:\n  url: Null\n", with_url(std::nullopt)},
      {"NULL url", "server:\n  url: NULL\n", with_url(std::nullopt)},
      {"empty url", "server:\n  url:\n", with_url(std::nullopt)},
      {"quoted empty url", "server:\n  url: ''\n", with_url("")},
      {"double-quoted empty url", "server:\n  url: \"\"\n", with_url("")},
      {"unquoted number stays text", "server:\n  url: 8080\n", with_url("8080")},
      {"unquoted boolean word stays text", "server:\n  url: true\n", with_url("true")},
      {"quoted null word is text", "server:\n  url: 'null'\n", with_url("null")},
      {"string tag on a null word", "server:\n  url: !!str ~\n", with_url("~")},
      {"leading zeros kept", "server:\n  url: '0123'\n", with_url("0123")},
      {"literal block", "server:\n  url: |-\n    a\n    b\n", with_url("a\nb")},
      {"non-ASCII address", "server:\n  url: https://école.fr/été\n", with_url("https://école.fr/été")},
      {"quoted field key", "'server':\n  \"url\": x\n", with_url("x")},
      {"explicit document markers", "---\nserver:\n  url: x\n...\n", with_url("x")},
      {"byte-order mark", "\xEF\xBB\xBFserver:\n", with_url(std::nullopt)},
      {"only matrix given", "server:\nfeatures:\n  matrix: true\n", with_flags(true, true, true, true)},
      {"features with an empty value", "server:\nfeatures:\n", with_flags(true, true, true, false)},
      {"capitalised booleans", "server:\nfeatures:\n  chat: True\n  notifications: FALSE\n  videoconference: False\n",
       with_flags(true, false, false, false)},
      {"boolean tag", "server:\nfeatures:\n  chat: !!bool false\n", with_flags(false, true, true, false)},
      {"flow flags", "server:\nfeatures: {chat: false, matrix: TRUE}\n", with_flags(false, true, true, true)},
      {"unknown keys at every level",
       "version: 3\nserver:\n  port: 8080\n  url: x\nfeatures:\n  beta: [1, {a: b}]\n  chat: false\nextra: {x: y}\n",
       [] {
         // Unknown keys at every level are skipped whatever their values, so only url and chat
         // differ from the default.
         auto c = with_url("x");
         c.features.chat = false;
         return c;
       }()},
      {"unknown key repeated", "x: 1\nx: 2\nserver:\n", with_url(std::nullopt)},
      {"unknown key whose value has a mapping key", "other: {[1]: 2, ? {a: b} : c}\nserver:\n", with_url(std::nullopt)},
      {"alias of a scalar", "base: &u https://a.fr\nserver:\n  url: *u\n", with_url("https://a.fr")},
      {"alias of a mapping", "flags: &f\n  chat: false\nserver:\nfeatures: *f\n", with_flags(false, true, true, false)},
      {"alias used as a key", "k: &key server\n*key :\n  url: y\n", with_url("y")},
      {"anchor redefined", "a: &u one\nb: &u two\nserver:\n  url: *u\n", with_url("two")},
      {"comments everywhere", "# settings\nserver: # the platform\n  url: x # here\n", with_url("x")},
  };
  // Each text must read and equal its expected config; the error is printed if reading fails.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto got = read_establishment_config(c.text);
    ASSERT_TRUE(got.has_value()) << got.error();
    EXPECT_EQ(*got, c.expected);
  }
}

// Fragments, each searched for in the error on its own, so wording around them and their order may
// change.
struct FailCase {
  const char* name;
  std::string text;
  std::vector<std::string> message_parts;
};

TEST(YamlReader, RefusesInvalidTexts) {
  // An empty value under server reads, yet a tilde or quoted empty text fails; features likewise.
  // Booleans other than true and false, quoted ones included, fail. Repeats of known fields fail
  // though repeated unknown keys read. Messages carry a dotted field path and a line and column.
  const std::vector<FailCase> cases = {
      {"empty text", "", {"missing field `server`"}},
      {"only comments", "# nothing\n\n", {"missing field `server`"}},
      {"only features", "features:\n  chat: false\n", {"missing field `server`", "line 1 column 1"}},
      {"capitalised key names no field", "Server:\n  url: x\n", {"missing field `server`"}},
      {"server as tilde",
       "server: ~\n",
       {"server: invalid type: null, expected struct ServerConfig", "line 1 column 9"}},
      {"server as quoted empty text", "server: ''\n", {"expected struct ServerConfig"}},
      {"server as a sequence", "server: [a]\n", {"invalid type: sequence, expected struct ServerConfig"}},
      {"server as an integer", "server: 5\n", {"invalid type: integer `5`, expected struct ServerConfig"}},
      {"root sequence", "- server\n", {"invalid type: sequence, expected struct EstablishmentConfig"}},
      {"root scalar", "hello\n", {"invalid type: string \"hello\", expected struct EstablishmentConfig"}},
      {"root tilde", "~\n", {"invalid type: null, expected struct EstablishmentConfig"}},
      {"url as a sequence", "server:\n  url: [a]\n", {"server.url: invalid type: sequence", "line 2 column 8"}},
      {"url as a mapping", "server:\n  url: {a: b}\n", {"server.url: invalid type: map"}},
      {"features as tilde", "server:\nfeatures: ~\n", {"expected struct FeatureFlags"}},
      {"features as a sequence", "server:\nfeatures: [true]\n", {"expected struct FeatureFlags"}},
      {"yes",
       "server:\nfeatures:\n  chat: yes\n",
       {"features.chat: invalid type: string \"yes\", expected a boolean at line 3 column 9"}},
      {"on", "server:\nfeatures:\n  chat: on\n", {"features.chat", "expected a boolean"}},
      {"no", "server:\nfeatures:\n  matrix: no\n", {"features.matrix", "expected a boolean"}},
      {"one", "server:\nfeatures:\n  chat: 1\n", {"integer `1`, expected a boolean"}},
      {"quoted true", "server:\nfeatures:\n  chat: 'true'\n", {"string \"true\", expected a boolean"}},
      {"double-quoted true", "server:\nfeatures:\n  chat: \"true\"\n", {"expected a boolean"}},
      {"mixed case true", "server:\nfeatures:\n  chat: tRUE\n", {"expected a boolean"}},
      {"null flag", "server:\nfeatures:\n  chat: ~\n", {"invalid type: null, expected a boolean"}},
      {"empty flag", "server:\nfeatures:\n  chat:\n", {"expected a boolean"}},
      {"boolean tag on yes", "server:\nfeatures:\n  chat: !!bool yes\n", {"expected a boolean"}},
      {"repeated server", "server:\nserver:\n", {"duplicate field `server` at line 2 column 1"}},
      {"repeated features", "server:\nfeatures:\nfeatures:\n", {"duplicate field `features`"}},
      {"repeated url", "server:\n  url: a\n  url: b\n", {"server: duplicate field `url`", "line 3 column 3"}},
      {"repeated flag", "server:\nfeatures:\n  chat: true\n  chat: true\n", {"features: duplicate field `chat`"}},
      {"two documents", "server:\n---\nserver:\n", {"more than one YAML document", "line 2 column 1"}},
      {"two empty documents", "---\n---\n", {"more than one YAML document"}},
      {"sequence key at the root",
       "? [a]\n: 1\nserver:\n",
       {"invalid type: sequence, expected field identifier", "line 1 column 3"}},
      {"mapping key under server",
       "server:\n  ? {a: b}\n  : 1\n",
       {"server: invalid type: map, expected field identifier"}},
      {"mapping key under features", "server:\nfeatures:\n  {a: b}: 1\n", {"features: invalid type: map"}},
      {"unknown alias", "server:\n  url: *nope\n", {"unknown anchor `nope`", "line 2 column 8"}},
      {"alias inside its own anchor", "a: &x [*x]\nserver:\n", {"unknown anchor `x`"}},
      {"syntax error", "server: [\n", {"line 2 column 1"}},
      {"bad indentation", "server:\n  url: a\n bad: b\n", {"line 3"}},
      {"tab indentation", "server:\n\turl: a\n", {"line 2"}},
      {"control character", std::string("server:\n  url: a\x01\n"), {"control characters are not allowed"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto got = read_establishment_config(c.text);
    ASSERT_FALSE(got.has_value());
    for (const auto& part : c.message_parts) EXPECT_NE(got.error().find(part), std::string::npos) << got.error();
  }
}

// Aliases share the node they name, so a "billion laughs" text costs no more than its
// own size; nesting stops at 64 levels, the root mapping being the first, however deep the
// text goes (the parser's own time grows with the square of the depth).
TEST(YamlReader, LargeAliasGraphsAndDeepNestingStayCheap) {
  // Thirty anchors, each a list of ten aliases to the one before, so a29 expanded in full would
  // hold ten to the thirtieth scalars; the read must instead fail quickly because url meets a
  // sequence.
  std::string laughs = "a0: &a0 [x, x, x, x, x, x, x, x, x, x]\n";
  for (int i = 1; i < 30; ++i) {
    laughs += "a" + std::to_string(i) + ": &a" + std::to_string(i) + " [";
    for (int k = 0; k < 10; ++k) laughs += (k ? ", *a" : "*a") + std::to_string(i - 1);
    laughs += "]\n";
  }
  laughs += "server:\n  url: *a29\n";
  // The error names a sequence at server.url, so the alias chain was resolved down to a29's list.
  auto got = read_establishment_config(laughs);
  ASSERT_FALSE(got.has_value());
  EXPECT_NE(got.error().find("server.url: invalid type: sequence"), std::string::npos) << got.error();

  // nested(n) puts n flow sequences under an unknown key; with the root mapping as level one, n
  // brackets make n + 1 levels, so kMaxDepth - 1 brackets still read and kMaxDepth brackets fail.
  const auto nested = [](std::size_t levels) {
    return "skip: " + std::string(levels, '[') + std::string(levels, ']') + "\nserver:\n";
  };
  EXPECT_TRUE(read_establishment_config(nested(kMaxDepth - 1)).has_value());
  for (std::size_t levels : {kMaxDepth, std::size_t{100'000}}) {
    auto deep = read_establishment_config(nested(levels));
    ASSERT_FALSE(deep.has_value()) << levels;
    // The prefix skip: fills columns 1 to 6, so column 70 holds the 64th bracket, the one that
    // would open level 65 counting the root; 100000 brackets fail at the same column, so reading
    // stops there.
    EXPECT_EQ(deep.error(), "the text nests deeper than 64 levels at line 1 column 70");
  }
  std::string block = "server:\n";
  // Line i indents key k by 2i spaces, nesting 79 block mappings under server, so the depth limit
  // also stops indentation nesting, not only brackets.
  for (int i = 1; i < 80; ++i) block += std::string(2 * i, ' ') + "k:\n";
  EXPECT_NE(read_establishment_config(block).error().find("nests deeper than 64 levels"), std::string::npos);
}

}  // namespace
}  // namespace korvane::config::yaml
