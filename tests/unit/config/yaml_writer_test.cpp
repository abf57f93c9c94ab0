// The text written to "korvane-desktop.yaml": its fixed layout, how an address is
// quoted, and that every written address reads back as the same text.
#include "config/yaml_writer.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/yaml_reader.hpp"

namespace korvane::config::yaml {
namespace {

// Writes the record and returns its text, recording a test failure with the writer's error when
// writing fails. The empty fallback then makes the caller's own comparison fail as well, without
// stopping the test.
std::string text_for(const EstablishmentConfig& c) {
  auto text = write_establishment_config(c);
  EXPECT_TRUE(text.has_value()) << text.error();
  return text.value_or("");
}

// A default record writes the absent address as the plain word null. The feature flags keep their
// defaults: the first three on and the last off, each under its section at two-space indentation.
TEST(YamlWriter, DefaultRecordIsSevenLines) {
  EXPECT_EQ(text_for(EstablishmentConfig{}),
            "server:\n"
            "  url: null\n"
            "features:\n"
            "  chat: true\n"
            "  notifications: true\n"
            "  videoconference: true\n"
            "  matrix: false\n");
}

// FeatureFlags is built positionally here, so the four values land in declaration order. The
// expected text shows that the writer emits them in that same order and leaves an ordinary address
// unquoted.
TEST(YamlWriter, WritesFlagsInOrder) {
  EstablishmentConfig c;
  c.server.url = "https://ent.example.fr";
  c.features = FeatureFlags{false, true, false, true};
  EXPECT_EQ(text_for(c),
            "server:\n"
            "  url: https://ent.example.fr\n"
            "features:\n"
            "  chat: false\n"
            "  notifications: true\n"
            "  videoconference: false\n"
            "  matrix: true\n");
}

// One quoting case: the address stored in the record, and the exact text the writer must put after
// the key. The trailing line feed is included, so a multi-line block form is compared whole.
struct QuoteCase {
  std::string url;
  std::string written;  // what follows "  url: ", up to the line "features:"
};

// Each case is checked twice. The written form must match exactly, and reading the whole text back
// must give the original bytes, so a choice that reads back differently fails even if the written
// form matched. A single quote at the start forces quoting and is doubled inside, so "'start"
// gives '''start'. A quote later in the text, as in it's, stays plain. Texts a YAML 1.2 reader
// keeps as strings stay plain even where YAML 1.1 read them as booleans.
TEST(YamlWriter, QuotesAddressesThatWouldNotReadAsText) {
  const std::vector<QuoteCase> cases = {
      // Texts a reader would take for a null, a boolean or a number.
      {"", "''\n"},
      {"~", "'~'\n"},
      {"null", "'null'\n"},
      {"Null", "'Null'\n"},
      {"NULL", "'NULL'\n"},
      {"true", "'true'\n"},
      {"False", "'False'\n"},
      {"TRUE", "'TRUE'\n"},
      {"8080", "'8080'\n"},
      {"0123", "'0123'\n"},
      {"-0123", "'-0123'\n"},
      {"+7", "'+7'\n"},
      {"1.5", "'1.5'\n"},
      {"1e3", "'1e3'\n"},
      {".inf", "'.inf'\n"},
      {"-.INF", "'-.INF'\n"},
      {".NaN", "'.NaN'\n"},
      {"0x1F", "'0x1F'\n"},
      {"0o17", "'0o17'\n"},
      // Ordinary texts stay plain, whatever YAML 1.1 made of them.
      {"https://ent.example.fr", "https://ent.example.fr\n"},
      {"ent.example.fr:8443/path?a=1&b=[2]#top", "ent.example.fr:8443/path?a=1&b=[2]#top\n"},
      {"yes", "yes\n"},
      {"off", "off\n"},
      {"0x", "0x\n"},
      {"1.2.3", "1.2.3\n"},
      {"-x", "-x\n"},
      {"it's", "it's\n"},
      {"https://école.fr/été", "https://école.fr/été\n"},
      // Texts YAML cannot hold plain.
      {"a: b", "'a: b'\n"},
      {"key:", "'key:'\n"},
      {"a #b", "'a #b'\n"},
      {"#x", "'#x'\n"},
      {"- x", "'- x'\n"},
      {"-", "'-'\n"},
      {"? x", "'? x'\n"},
      {" lead", "' lead'\n"},
      {"trail ", "'trail '\n"},
      {"'start", "'''start'\n"},
      {"\"start", "'\"start'\n"},
      {"@x", "'@x'\n"},
      {"%x", "'%x'\n"},
      {"`x", "'`x'\n"},
      {"&x", "'&x'\n"},
      {"*x", "'*x'\n"},
      {"!x", "'!x'\n"},
      {"|x", "'|x'\n"},
      {">x", "'>x'\n"},
      {"[x", "'[x'\n"},
      {"{x", "'{x'\n"},
      {",x", "',x'\n"},
      {"---", "'---'\n"},
      {"... x", "'... x'\n"},
      // Characters that only an escape carries through.
      {"a\tb", "\"a\\tb\"\n"},
      {"a\rb", "\"a\\rb\"\n"},
      {"a\r\nb", "\"a\\r\\nb\"\n"},
      {std::string("a\0b", 3), "\"a\\0b\"\n"},
      {"\x01\x7F", "\"\\x01\\x7F\"\n"},
      {"x\xC2\x85y", "\"x\\Ny\"\n"},
      {"\xE2\x80\xA8", "\"\\L\"\n"},
      {"\xEF\xBB\xBFx", "\"\\uFEFFx\"\n"},
      {"\"\\é\t", "\"\\\"\\\\é\\t\"\n"},
      // Line feeds give a literal block; its indicators keep the text exact.
      {"a\nb", "|-\n    a\n    b\n"},
      {"a\n", "|\n    a\n"},
      {"a\n\n", "|+\n    a\n\n"},
      {"\n", "|+\n\n"},
      {"\n\n", "|+\n\n\n"},
      {"\na", "|-\n\n    a\n"},
      {" a\nb", "|2-\n     a\n    b\n"},
      {"  \nb", "|2-\n      \n    b\n"},
      {"a\n b # c: d", "|-\n    a\n     b # c: d\n"},
  };
  // The written value is cut out between the fixed prefix and the "features:" line. A literal
  // block ends just before that line, so its content lines keep their four-space indentation. For
  // example, "a\n\n" gives "|+", then "    a", then one empty line; the + keeps both final line
  // feeds. " a\nb" needs the indicator 2, because its first line starts with a space; the 2 counts
  // from the key's two-space indentation.
  for (const auto& c : cases) {
    // Naming each case by its address shows which input failed inside the loop. Control bytes in
    // the address are escaped by PrintToString.
    SCOPED_TRACE(testing::PrintToString(c.url));
    EstablishmentConfig config;
    config.server.url = c.url;
    const std::string text = text_for(config);
    const std::string prefix = "server:\n  url: ";
    ASSERT_TRUE(text.starts_with(prefix)) << text;
    const auto end = text.find("features:\n");
    ASSERT_NE(end, std::string::npos);
    // substr takes a length, not an end position, hence end minus the prefix size.
    EXPECT_EQ(text.substr(prefix.size(), end - prefix.size()), c.written);

    auto back = read_establishment_config(text);
    ASSERT_TRUE(back.has_value()) << back.error() << "\n" << text;
    // url is an optional, so this holds only when the read value is present and equal. The '' case
    // thereby checks that an empty address comes back as an empty text and not as null.
    EXPECT_EQ(back->server.url, c.url) << text;
  }
}

// The address is over 900 characters long and has inner spaces. The writer must not fold it over
// several lines, so the whole value follows the key on one line. Single inner spaces need no
// quoting, so it also stays plain.
TEST(YamlWriter, LongAddressStaysOnOneLine) {
  EstablishmentConfig config;
  config.server.url = "https://ent.example.fr/" + std::string(600, 'a') + " b " + std::string(300, 'c');
  const std::string text = text_for(config);
  EXPECT_NE(text.find("  url: " + *config.server.url + "\n"), std::string::npos);
  auto back = read_establishment_config(text);
  ASSERT_TRUE(back.has_value()) << back.error();
  // Compares the whole record, so the feature flags must survive the round trip as well.
  EXPECT_EQ(*back, config);
}

// The byte 0xFF never occurs in UTF-8. The writer returns an error whose text names the encoding,
// and writes nothing.
TEST(YamlWriter, RefusesAnAddressThatIsNotUtf8) {
  EstablishmentConfig config;
  config.server.url = "https://ent\xFF.fr";
  auto text = write_establishment_config(config);
  ASSERT_FALSE(text.has_value());
  EXPECT_NE(text.error().find("UTF-8"), std::string::npos);
}

}  // namespace
}  // namespace korvane::config::yaml
