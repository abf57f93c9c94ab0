// Reading a settings file, and replacing it so that a failed save never damages it.
#include "config/file_io.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include "test_support.hpp"

namespace korvane::config {
namespace {

using testing::mode_of;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

std::vector<std::string> entries(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(ReadTextFile, AnswersNothingWithoutAFile) {
  TempDir tmp;
  auto text = read_text_file(tmp.path() / "missing.json");
  ASSERT_TRUE(text.has_value());
  EXPECT_FALSE(text->has_value());
}

TEST(ReadTextFile, ReadsUtf8TextWhole) {
  TempDir tmp;
  const std::string content =
      "\xEF\xBB\xBF"
      "école\r\n" +
      std::string(40000, 'x');
  write_file(tmp.path() / "f", content);
  auto text = read_text_file(tmp.path() / "f");
  ASSERT_TRUE(text.has_value() && text->has_value());
  EXPECT_EQ(**text, content);
}

TEST(ReadTextFile, FailsAsInternalForAFolderOrBytesThatAreNotUtf8) {
  TempDir tmp;
  std::filesystem::create_directory(tmp.path() / "folder");
  auto folder = read_text_file(tmp.path() / "folder");
  ASSERT_FALSE(folder.has_value());
  EXPECT_EQ(folder.error().message(), "Erreur interne: Is a directory (os error 21)");

  for (const std::string bytes : {"caf\xE9", "\xC0\xAF", "\xED\xA0\x80", "ab\xF0\x9F\x98"}) {
    SCOPED_TRACE(::testing::PrintToString(bytes));
    write_file(tmp.path() / "latin1", bytes);
    auto text = read_text_file(tmp.path() / "latin1");
    ASSERT_FALSE(text.has_value());
    EXPECT_EQ(text.error().kind(), AppError::Kind::Internal);
    EXPECT_NE(text.error().message().find("UTF-8"), std::string::npos);
  }
}

TEST(ReplaceFile, CreatesANewFileWithTheModeLessTheMask) {
  TempDir tmp;
  for (mode_t mask : {mode_t{022}, mode_t{077}, mode_t{0}}) {
    testing::UmaskOverride override_mask(mask);
    const auto path = tmp.path() / ("new-" + std::to_string(mask));
    ASSERT_TRUE(replace_file(path, "text").has_value());
    EXPECT_EQ(read_file(path), "text");
    EXPECT_EQ(mode_of(path), 0666u & ~mask);
  }
}

TEST(ReplaceFile, KeepsTheModeOfAnExistingFileAndLeavesNothingBehind) {
  TempDir tmp;
  const auto path = tmp.path() / "settings.yaml";
  write_file(path, "a much longer old content than the new one\n");
  std::filesystem::permissions(path, std::filesystem::perms(0640));
  ASSERT_TRUE(replace_file(path, "new\n").has_value());
  EXPECT_EQ(read_file(path), "new\n");
  EXPECT_EQ(mode_of(path), 0640u);
  EXPECT_EQ(entries(tmp.path()), std::vector<std::string>{"settings.yaml"});
}

TEST(ReplaceFile, ReplacesTheTargetOfASymbolicLink) {
  TempDir tmp;
  write_file(tmp.path() / "real" / "settings.yaml", "old");
  std::filesystem::create_directory(tmp.path() / "cfg");
  std::filesystem::create_symlink("../real/settings.yaml", tmp.path() / "cfg" / "settings.yaml");
  ASSERT_TRUE(replace_file(tmp.path() / "cfg" / "settings.yaml", "new").has_value());
  EXPECT_TRUE(std::filesystem::is_symlink(tmp.path() / "cfg" / "settings.yaml"));
  EXPECT_EQ(read_file(tmp.path() / "real" / "settings.yaml"), "new");
}

TEST(ReplaceFile, AFolderInTheFilesPlaceFailsAsInternal) {
  TempDir tmp;
  std::filesystem::create_directory(tmp.path() / "settings.yaml");
  auto saved = replace_file(tmp.path() / "settings.yaml", "text");
  ASSERT_FALSE(saved.has_value());
  EXPECT_EQ(saved.error().message(), "Erreur interne: Is a directory (os error 21)");
  EXPECT_EQ(entries(tmp.path()), std::vector<std::string>{"settings.yaml"});
}

// A write that fails half-way (here: the file-size limit stops it after 8 bytes) must
// leave the old file as it was, not truncated or half-written.
TEST(ReplaceFile, AFailedWriteLeavesTheOldFileIntact) {
  TempDir tmp;
  const auto path = tmp.path() / "preferences.json";
  write_file(path, "{\"old\": true}");

  rlimit old_limit{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old_limit), 0);
  auto old_handler = ::signal(SIGXFSZ, SIG_IGN);
  rlimit small = old_limit;
  small.rlim_cur = 8;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  auto saved = replace_file(path, std::string(100, 'n'));
  ::setrlimit(RLIMIT_FSIZE, &old_limit);
  ::signal(SIGXFSZ, old_handler);

  ASSERT_FALSE(saved.has_value());
  EXPECT_EQ(saved.error().message(), "Erreur interne: File too large (os error 27)");
  EXPECT_EQ(read_file(path), "{\"old\": true}");
  EXPECT_EQ(entries(tmp.path()), std::vector<std::string>{"preferences.json"});
}

TEST(ReplaceFile, AMissingFolderFailsAsInternal) {
  TempDir tmp;
  auto saved = replace_file(tmp.path() / "gone" / "f", "x");
  ASSERT_FALSE(saved.has_value());
  EXPECT_EQ(saved.error().message(), "Erreur interne: No such file or directory (os error 2)");
}

}  // namespace
}  // namespace korvane::config
