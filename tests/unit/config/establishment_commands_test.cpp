// The establishment configuration through its two command bodies: the file they read
// and write, the compact JSON answer, and the argument's object and array forms.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "commands/settings.hpp"
#include "json/record.hpp"
#include "test_support.hpp"

namespace korvane::commands {
namespace {

// The answer as the command table writes it: compact JSON.
Result<std::string> get_establishment_config_text() {
  // Serializes the record with korvane::json::write so tests can compare exact compact text;
  // errors are passed through unchanged.
  auto answer = get_establishment_config();
  if (!answer) return std::unexpected(answer.error());
  return korvane::json::write(*answer);
}

// The command's argument as the command table reads it: the record's own reader.
std::expected<config::EstablishmentConfig, std::string> read_config_arg(const nlohmann::json& value) {
  // Only the reader's message is kept, so failing cases match on parts of its wording.
  auto read = korvane::json::read_value<config::EstablishmentConfig>(value);
  if (!read) return std::unexpected(read.error().message);
  return *read;
}

using config::EstablishmentConfig;
using config::testing::read_file;
using config::testing::write_file;

// The default record: no server address (null), chat, notifications and videoconference on, matrix
// off.
constexpr const char* kDefaultJson =
    R"({"server":{"url":null},"features":{"chat":true,"notifications":true,"videoconference":true,"matrix":false}})";

// Each test gets a fresh settings home from this member, so files from one test never reach
// another; file() is the YAML file inside that folder.
class EstablishmentCommands : public ::testing::Test {
 protected:
  std::filesystem::path file() const { return home_.folder() / "korvane-desktop.yaml"; }
  config::testing::SettingsHome home_;
};

TEST_F(EstablishmentCommands, WithoutAFileAnswersTheDefaultAndWritesNothing) {
  // Reading with no file still makes the settings folder but creates no file.
  auto answer = get_establishment_config_text();
  ASSERT_TRUE(answer.has_value()) << answer.error().message();
  EXPECT_EQ(*answer, kDefaultJson);
  EXPECT_TRUE(std::filesystem::is_directory(home_.folder()));
  EXPECT_FALSE(std::filesystem::exists(file()));
}

TEST_F(EstablishmentCommands, SavesTheDefaultAsSevenLinesAndReadsItBack) {
  // Under a 022 umask the saved file is expected at 0644. The YAML has a fixed layout: server
  // before features, two-space indents, one key per line.
  config::testing::UmaskOverride mask(022);
  ASSERT_TRUE(save_establishment_config(EstablishmentConfig{}).has_value());
  EXPECT_EQ(read_file(file()),
            "server:\n  url: null\nfeatures:\n  chat: true\n  notifications: true\n  videoconference: true\n"
            "  matrix: false\n");
  EXPECT_EQ(config::testing::mode_of(file()), 0644u);
  EXPECT_EQ(get_establishment_config_text().value_or(""), kDefaultJson);
}

TEST_F(EstablishmentCommands, QuotedAddressesComeBackAsTheSameText) {
  // Written bare, each of these would read back as something else in YAML: null, a boolean, a
  // number with its leading zero dropped, or broken by the space or the quotes. The round trip
  // shows the writer quotes them where needed.
  for (const std::string url : {"null", "true", "0123", "", "https://ent.example.fr/a b", "l'école \"x\""}) {
    SCOPED_TRACE(url);
    EstablishmentConfig c;
    c.server.url = url;
    ASSERT_TRUE(save_establishment_config(c).has_value());
    auto loaded = config::load_establishment_config();
    ASSERT_TRUE(loaded.has_value()) << loaded.error().message();
    EXPECT_EQ(loaded->server.url, url);
    EXPECT_EQ(nlohmann::json::parse(get_establishment_config_text().value_or("{}"))["server"]["url"], url);
  }
  EstablishmentConfig empty;
  empty.server.url = "";
  ASSERT_TRUE(save_establishment_config(empty).has_value());
  // The empty address is written as a single-quoted '' so that it reads back as empty text, not
  // null.
  EXPECT_NE(read_file(file()).find("  url: ''\n"), std::string::npos);
}

TEST_F(EstablishmentCommands, ASaveReplacesAHandWrittenFile) {
  // Comments, unknown keys and the extra port field are not carried over: the save writes only the
  // record's own fields.
  write_file(file(), "# mine\nversion: 2\nserver:\n  url: old\n  port: 1\n");
  EstablishmentConfig c;
  c.server.url = "https://new.example.fr";
  c.features.matrix = true;
  ASSERT_TRUE(save_establishment_config(c).has_value());
  EXPECT_EQ(read_file(file()),
            "server:\n  url: https://new.example.fr\nfeatures:\n  chat: true\n  notifications: true\n"
            "  videoconference: true\n  matrix: true\n");
}

TEST_F(EstablishmentCommands, ReadFailuresKeepTheirKinds) {
  struct Case {
    const char* name;
    std::string content;
    std::string message;
  };
  // Parse failures are Config errors, with a line and column when the reader gives one; invalid
  // UTF-8 is an Internal error.
  const std::vector<Case> cases = {
      {"empty file", "", "Configuration invalide: missing field `server`"},
      {"only features", "features:\n  chat: false\n",
       "Configuration invalide: missing field `server` at line 1 column 1"},
      {"server as tilde", "server: ~\n",
       "Configuration invalide: server: invalid type: null, expected struct "
       "ServerConfig at line 1 column 9"},
      {"not UTF-8", "server:\n  url: caf\xE9\n", "Erreur interne: the file is not valid UTF-8 text"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    write_file(file(), c.content);
    auto answer = get_establishment_config_text();
    ASSERT_FALSE(answer.has_value());
    EXPECT_EQ(answer.error().message(), c.message);
    // A file that fails to read is never repaired.
    EXPECT_EQ(read_file(file()), c.content);
  }

  // A folder at the file's path makes both reading and saving fail as Internal, with the OS text
  // for that case.
  std::filesystem::remove(file());
  std::filesystem::create_directory(file());
  auto answer = get_establishment_config_text();
  ASSERT_FALSE(answer.has_value());
  EXPECT_EQ(answer.error().message(), "Erreur interne: Is a directory (os error 21)");
  auto saved = save_establishment_config(EstablishmentConfig{});
  ASSERT_FALSE(saved.has_value());
  EXPECT_EQ(saved.error().message(), "Erreur interne: Is a directory (os error 21)");
}

// Setting up again after a damaged configuration: the save goes through and the damaged
// file stays beside the new one as ".bak"; a file that reads is replaced without a copy.
TEST_F(EstablishmentCommands, ASaveOverADamagedFileKeepsItAsBak) {
  const auto backup = home_.folder() / "korvane-desktop.yaml.bak";
  EstablishmentConfig c;
  c.server.url = "https://ent.example.fr";
  // The damaged contents are a YAML syntax error, invalid UTF-8, and 200,000 nested opening
  // brackets. Each one first fails to read, then is saved over. It must come back unchanged as
  // .bak beside a file that loads equal to c.
  for (const std::string& damaged : {std::string("server: [\n"), std::string("server:\n  url: caf\xE9\n"),
                                     "other: " + std::string(200'000, '[') + "\nserver:\n"}) {
    write_file(file(), damaged);
    ASSERT_FALSE(get_establishment_config().has_value());
    ASSERT_TRUE(save_establishment_config(c).has_value());
    EXPECT_EQ(read_file(backup), damaged);
    EXPECT_EQ(config::load_establishment_config().value_or(EstablishmentConfig{}), c);
  }

  std::filesystem::remove(backup);
  // The file now reads cleanly, so this save replaces it without leaving any .bak.
  ASSERT_TRUE(save_establishment_config(EstablishmentConfig{}).has_value());
  EXPECT_FALSE(std::filesystem::exists(backup));

  // A link to what cannot be read is set aside itself; what it points at is left alone.
  std::filesystem::remove(file());
  // read_symlink shows the .bak is the link itself, not a copy of what it points at, and the new
  // file at the original path then reads.
  std::filesystem::create_symlink("/dev/zero", file());
  ASSERT_FALSE(get_establishment_config().has_value());
  ASSERT_TRUE(save_establishment_config(c).has_value());
  EXPECT_EQ(std::filesystem::read_symlink(backup), "/dev/zero");
  EXPECT_TRUE(get_establishment_config().has_value());
}

TEST_F(EstablishmentCommands, AFolderThatCannotBeMadeFailsBothCommandsAsInternal) {
  // A plain file where HOME/.config should be stops the settings folder from being made, so both
  // commands fail before reaching the configuration file.
  write_file(home_.home() / ".config", "not a folder");
  auto answer = get_establishment_config_text();
  auto saved = save_establishment_config(EstablishmentConfig{});
  ASSERT_FALSE(answer.has_value());
  ASSERT_FALSE(saved.has_value());
  for (const AppError& error : {answer.error(), saved.error()}) {
    EXPECT_EQ(error.kind(), AppError::Kind::Internal);
    EXPECT_NE(error.message().find("(os error "), std::string::npos) << error.message();
  }
}

TEST_F(EstablishmentCommands, AWriterFailureIsAConfigErrorAndWritesNothing) {
  write_file(file(), "server:\n  url: kept\n");
  EstablishmentConfig c;
  // The 0xFF byte is not valid UTF-8, so the writer refuses the address. The failure is a Config
  // error and the existing file stays byte for byte.
  c.server.url = "https://ent\xFF.fr";
  auto saved = save_establishment_config(c);
  ASSERT_FALSE(saved.has_value());
  EXPECT_EQ(saved.error().kind(), AppError::Kind::Config);
  EXPECT_EQ(read_file(file()), "server:\n  url: kept\n");
}

TEST(EstablishmentArgument, ReadsTheObjectAndArrayForms) {
  struct Case {
    const char* name;
    const char* json;
    std::optional<std::string> url;
    config::FeatureFlags flags;
  };
  const config::FeatureFlags defaults;
  // In the array form, fields come in order: server, then features. Server is [url], features up
  // to four booleans in chat, notifications, videoconference, matrix order. Missing trailing flags
  // keep their defaults, so [false] turns off chat only. Features may be left out entirely, and
  // unknown keys in the object form are ignored.
  const std::vector<Case> cases = {
      {"server as an empty object", R"({"server":{}})", std::nullopt, defaults},
      {"full object",
       R"({"features":{"matrix":true,"chat":false},"server":{"url":"https://a.fr"}})",
       "https://a.fr",
       {false, true, true, true}},
      {"empty url", R"({"server":{"url":""}})", "", defaults},
      {"null url", R"({"server":{"url":null}})", std::nullopt, defaults},
      {"unknown keys", R"({"server":{"port":1,"url":"x"},"version":2,"features":{"beta":[1]}})", "x", defaults},
      {"server as an array", R"({"server":["x"]})", "x", defaults},
      {"array of one object", R"([{"url":"https://ent.fr"}])", "https://ent.fr", defaults},
      {"array of two arrays", R"([[null],[false]])", std::nullopt, {false, true, true, false}},
      {"four flags", R"([[null],[false,false,false,true]])", std::nullopt, {false, false, false, true}},
      {"empty flags", R"([["y"],[]])", "y", defaults},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto got = read_config_arg(nlohmann::json::parse(c.json));
    ASSERT_TRUE(got.has_value()) << got.error();
    EXPECT_EQ(got->server.url, c.url);
    EXPECT_EQ(got->features, c.flags);
  }
}

TEST(EstablishmentArgument, RefusesValuesThatAreNoRecord) {
  struct Case {
    const char* json;
    const char* message_part;
  };
  // Refused are null or other non-record values where a struct is expected and wrong value types.
  // So are arrays with too few elements (no server, an empty server) or too many: more than one
  // server field, five flags, three top-level entries.
  const std::vector<Case> cases = {
      {R"({"features":{}})", "missing field `server`"},
      {R"({"server":null})", "struct ServerConfig"},
      {R"({"server":"https://a.fr"})", "struct ServerConfig"},
      {R"({"server":{"url":5}})", "integer `5`"},
      {R"({"server":{},"features":null})", "struct FeatureFlags"},
      {R"({"server":{},"features":{"chat":"true"}})", "string \"true\""},
      {R"({"server":{},"features":{"chat":1}})", "integer `1`"},
      {R"([])", "struct EstablishmentConfig with 2 elements"},
      {R"([[]])", "struct ServerConfig with 1 element"},
      {R"([[null, null]])", "fewer elements in array"},
      {R"([[null],[true,true,true,true,true]])", "fewer elements in array"},
      {R"([[null],[],{}])", "fewer elements in array"},
      {R"(null)", "struct EstablishmentConfig"},
      {R"("server")", "struct EstablishmentConfig"},
      {R"(5)", "struct EstablishmentConfig"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    auto got = read_config_arg(nlohmann::json::parse(c.json));
    ASSERT_FALSE(got.has_value());
    EXPECT_NE(got.error().find(c.message_part), std::string::npos) << got.error();
  }
}

}  // namespace
}  // namespace korvane::commands
