// Where the settings folder is, and how finding or making it fails.
#include "config/config_dir.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "test_support.hpp"

namespace korvane::config {
namespace {

using testing::EnvOverride;
using testing::TempDir;

// One case for user_config_home: the XDG_CONFIG_HOME and HOME values, what the user database
// lookup returns, and the folder expected, nullopt when no source can be used.
struct HomeCase {
  const char* name;
  std::optional<std::string> xdg;
  std::optional<std::string> home;
  std::optional<std::string> user_database;
  std::optional<std::filesystem::path> expected;
};

TEST(ConfigDir, FindsTheUserConfigurationDirectory) {
  const std::vector<HomeCase> cases = {
      {"absolute XDG_CONFIG_HOME wins", "/x/cfg", "/h", "/db", "/x/cfg"},
      {"absolute XDG_CONFIG_HOME needs no home", "/x/cfg", std::nullopt, std::nullopt, "/x/cfg"},
      {"relative XDG_CONFIG_HOME ignored", "rel/cfg", "/h", "/db", "/h/.config"},
      {"empty XDG_CONFIG_HOME ignored", "", "/h", "/db", "/h/.config"},
      {"HOME", std::nullopt, "/h", "/db", "/h/.config"},
      {"empty HOME falls back to the user database", std::nullopt, "", "/db", "/db/.config"},
      {"no HOME falls back to the user database", std::nullopt, std::nullopt, "/db", "/db/.config"},
      {"no home directory at all", std::nullopt, std::nullopt, std::nullopt, std::nullopt},
      {"relative XDG_CONFIG_HOME and no home", "rel", "", std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The user database lookup is passed as a function returning the case's value. By the expected
    // results it only matters when HOME is absent or empty and XDG_CONFIG_HOME is not an absolute
    // path.
    HomeSources sources{c.xdg, c.home, [&c] { return c.user_database; }};
    EXPECT_EQ(user_config_home(sources), c.expected);
  }
}

TEST(ConfigDir, WithoutAConfigurationDirectoryFailsAsConfig) {
  // nullopt is what user_config_home yields when no home is found; make_config_dir reports it as a
  // Config error, not an Internal one.
  auto dir = make_config_dir(std::nullopt);
  ASSERT_FALSE(dir.has_value());
  EXPECT_EQ(dir.error().kind(), AppError::Kind::Config);
  EXPECT_EQ(dir.error().message(), "Configuration invalide: Impossible de localiser le dossier de configuration");
}

TEST(ConfigDir, CreatesTheFolderWithItsParents) {
  TempDir tmp;
  // With a 022 umask the created folders, intermediate ones included, are expected at mode 0755.
  testing::UmaskOverride mask(022);
  auto dir = make_config_dir(tmp.path() / "a" / "b");
  ASSERT_TRUE(dir.has_value()) << dir.error().message();
  // The returned folder is the given home with "korvane-desktop" appended.
  EXPECT_EQ(*dir, tmp.path() / "a" / "b" / "korvane-desktop");
  EXPECT_TRUE(std::filesystem::is_directory(*dir));
  EXPECT_EQ(testing::mode_of(*dir), 0755u);
  EXPECT_EQ(testing::mode_of(tmp.path() / "a"), 0755u);
  // An existing folder is no error.
  EXPECT_TRUE(make_config_dir(tmp.path() / "a" / "b").has_value());
}

TEST(ConfigDir, AFileInTheWayFailsAsInternal) {
  TempDir tmp;
  testing::write_file(tmp.path() / "plain-file", "x");
  // Two ways the folder cannot be made: the home itself is a plain file, or a plain file already
  // sits at home/korvane-desktop. Both give an Internal error that carries the OS error number.
  testing::write_file(tmp.path() / "cfg" / "korvane-desktop", "x");
  for (const auto& home : {tmp.path() / "plain-file", tmp.path() / "cfg"}) {
    SCOPED_TRACE(home.string());
    auto dir = make_config_dir(home);
    ASSERT_FALSE(dir.has_value());
    EXPECT_EQ(dir.error().kind(), AppError::Kind::Internal);
    EXPECT_TRUE(dir.error().message().starts_with("Erreur interne: ")) << dir.error().message();
    EXPECT_NE(dir.error().message().find("(os error "), std::string::npos) << dir.error().message();
  }
}

TEST(ConfigDir, FollowsTheEnvironmentAndRecreatesARemovedFolder) {
  testing::SettingsHome home;
  // A relative XDG_CONFIG_HOME is ignored, so config_dir resolves through HOME to the settings
  // home's folder.
  home.env().set("XDG_CONFIG_HOME", "relative/cfg");
  auto dir = config_dir();
  ASSERT_TRUE(dir.has_value()) << dir.error().message();
  EXPECT_EQ(*dir, home.folder());
  EXPECT_TRUE(std::filesystem::is_directory(home.folder()));

  // Removing the whole .config tree shows that each config_dir call rebuilds the chain of folders
  // instead of reusing an earlier result.
  std::filesystem::remove_all(home.home() / ".config");
  ASSERT_TRUE(config_dir().has_value());
  EXPECT_TRUE(std::filesystem::is_directory(home.folder()));

  TempDir xdg;
  // An absolute XDG_CONFIG_HOME set afterwards takes effect at once, so the environment is read on
  // every call.
  home.env().set("XDG_CONFIG_HOME", xdg.path().string());
  dir = config_dir();
  ASSERT_TRUE(dir.has_value());
  EXPECT_EQ(*dir, xdg.path() / "korvane-desktop");
}

}  // namespace
}  // namespace korvane::config
