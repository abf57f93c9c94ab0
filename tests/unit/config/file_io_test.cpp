// Reading a settings file, and replacing it so that a failed save never damages it.
#include "config/file_io.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include "test_support.hpp"

namespace korvane::config {
namespace {

using testing::mode_of;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

// Sorted so tests can compare the listing with a fixed vector whatever order the iterator yields;
// the whole listing is how tests prove no temporary file stayed behind.
std::vector<std::string> entries(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// The result is nested: the outer layer carries an error and the inner optional the text, so a
// missing file is a success with no text, not a failure.
TEST(ReadTextFile, AnswersNothingWithoutAFile) {
  TempDir tmp;
  auto text = read_text_file(tmp.path() / "missing.json");
  ASSERT_TRUE(text.has_value());
  EXPECT_FALSE(text->has_value());
}

TEST(ReadTextFile, ReadsUtf8TextWhole) {
  TempDir tmp;
  // A byte-order mark, a CRLF and 40000 more bytes must come back byte for byte: nothing stripped
  // at the start, no line ending converted, no cut at a buffer size.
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
  // A directory fails with the system's own error text behind the Internal prefix, unlike the FIFO
  // and device cases below, which get a message of their own.
  std::filesystem::create_directory(tmp.path() / "folder");
  auto folder = read_text_file(tmp.path() / "folder");
  ASSERT_FALSE(folder.has_value());
  EXPECT_EQ(folder.error().message(), "Erreur interne: Is a directory (os error 21)");

  // Each byte string must fail UTF-8 validation; the file is rewritten on each pass, and only the
  // kind and the word UTF-8 are checked.
  for (const std::string bytes : {"caf\xE9", "\xC0\xAF", "\xED\xA0\x80", "ab\xF0\x9F\x98"}) {
    SCOPED_TRACE(::testing::PrintToString(bytes));
    write_file(tmp.path() / "latin1", bytes);
    auto text = read_text_file(tmp.path() / "latin1");
    ASSERT_FALSE(text.has_value());
    EXPECT_EQ(text.error().kind(), AppError::Kind::Internal);
    EXPECT_NE(text.error().message().find("UTF-8"), std::string::npos);
  }
}

// What stands in a settings file's place is refused before a byte of it is read: a FIFO
// would hold the thread until a writer came, /dev/zero would fill the memory.
TEST(ReadTextFile, RefusesWhatIsNotARegularFileOfASettingsFilesSize) {
  TempDir tmp;
  ASSERT_EQ(::mkfifo((tmp.path() / "fifo").c_str(), 0600), 0);
  std::filesystem::create_symlink("/dev/zero", tmp.path() / "zero");
  // This link's target is relative, so it resolves against the link's own folder to the FIFO
  // beside it; the type check must follow links, since both links are refused like the FIFO.
  std::filesystem::create_symlink("fifo", tmp.path() / "to-fifo");
  for (const char* name : {"fifo", "zero", "to-fifo"}) {
    auto text = read_text_file(tmp.path() / name);
    ASSERT_FALSE(text.has_value()) << name;
    EXPECT_EQ(text.error().message(), "Erreur interne: the file is not a regular file") << name;
  }

  // Exactly kMaxSettingsFileSize bytes are read in full and one byte more is refused, so the limit
  // is inclusive; the refusal spells the limit out in bytes.
  write_file(tmp.path() / "limit", std::string(kMaxSettingsFileSize, 'x'));
  auto at_limit = read_text_file(tmp.path() / "limit");
  ASSERT_TRUE(at_limit.has_value() && at_limit->has_value());
  EXPECT_EQ((*at_limit)->size(), kMaxSettingsFileSize);
  write_file(tmp.path() / "big", std::string(kMaxSettingsFileSize + 1, 'x'));
  auto big = read_text_file(tmp.path() / "big");
  ASSERT_FALSE(big.has_value());
  EXPECT_EQ(big.error().message(), "Erreur interne: the file is larger than 1048576 bytes");
}

TEST(ReplaceFile, CreatesANewFileWithTheModeLessTheMask) {
  TempDir tmp;
  // Each mask clears its bits from 0666: 022 gives 0644, 077 gives 0600, 0 leaves 0666. The file
  // name uses std::to_string, so 022 becomes new-18.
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
  // The old content is longer than the new, so a save that wrote in place without truncating would
  // leave a tail that read_file would show.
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
  // The link sits in cfg and points up into real, so replace_file must follow a relative target;
  // the checks show the link kept and the real file rewritten.
  std::filesystem::create_symlink("../real/settings.yaml", tmp.path() / "cfg" / "settings.yaml");
  ASSERT_TRUE(replace_file(tmp.path() / "cfg" / "settings.yaml", "new").has_value());
  EXPECT_TRUE(std::filesystem::is_symlink(tmp.path() / "cfg" / "settings.yaml"));
  EXPECT_EQ(read_file(tmp.path() / "real" / "settings.yaml"), "new");
}

// A link to something that is not a file (a FIFO here; /dev/zero in the field) is replaced
// itself: the node it points at is never renamed over.
TEST(ReplaceFile, ALinkToWhatIsNotAFileIsReplacedItself) {
  TempDir tmp;
  ASSERT_EQ(::mkfifo((tmp.path() / "fifo").c_str(), 0600), 0);
  std::filesystem::create_directory(tmp.path() / "cfg");
  std::filesystem::create_symlink("../fifo", tmp.path() / "cfg" / "settings.yaml");
  ASSERT_TRUE(replace_file(tmp.path() / "cfg" / "settings.yaml", "new").has_value());
  EXPECT_FALSE(std::filesystem::is_symlink(tmp.path() / "cfg" / "settings.yaml"));
  EXPECT_EQ(read_file(tmp.path() / "cfg" / "settings.yaml"), "new");
  EXPECT_TRUE(std::filesystem::is_fifo(tmp.path() / "fifo"));

  // A FIFO standing in the file's own place is replaced by the file.
  ASSERT_TRUE(replace_file(tmp.path() / "fifo", "text").has_value());
  EXPECT_EQ(read_file(tmp.path() / "fifo"), "text");
}

// Temporary files left by a save that never finished go at the next save; files that only
// look alike stay.
TEST(ReplaceFile, RemovesTheTemporariesOfAnInterruptedSave) {
  TempDir tmp;
  // The stale names are a dot, the target's name, sixteen hex digits and .tmp; each kept name
  // breaks that shape once: non-hex letters, another file's name, or no leading dot.
  const std::vector<std::string> stale = {".preferences.json.0123456789abcdef.tmp",
                                          ".preferences.json.fedcba9876543210.tmp"};
  const std::vector<std::string> kept = {".preferences.json.notatemporary.tmp", ".other.json.0123456789abcdef.tmp",
                                         "preferences.json.0123456789abcdef.tmp"};
  for (const auto& name : stale) write_file(tmp.path() / name, "{\"half\": ");
  for (const auto& name : kept) write_file(tmp.path() / name, "x");
  ASSERT_TRUE(replace_file(tmp.path() / "preferences.json", "{}").has_value());
  std::vector<std::string> expected = kept;
  expected.push_back("preferences.json");
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(entries(tmp.path()), expected);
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

  // RLIMIT_FSIZE is lowered to 8 bytes so writing 100 bytes fails part-way; SIGXFSZ is ignored
  // first, since its default action ends the process, so the write returns an error instead.
  rlimit old_limit{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old_limit), 0);
  auto old_handler = ::signal(SIGXFSZ, SIG_IGN);
  rlimit small = old_limit;
  small.rlim_cur = 8;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  // The limit and handler are restored right after this call, before any ASSERT, because a failed
  // ASSERT returns from the test and would leave the whole binary limited.
  auto saved = replace_file(path, std::string(100, 'n'));
  ::setrlimit(RLIMIT_FSIZE, &old_limit);
  ::signal(SIGXFSZ, old_handler);

  ASSERT_FALSE(saved.has_value());
  EXPECT_EQ(saved.error().message(), "Erreur interne: File too large (os error 27)");
  // The target keeps its old bytes and no temporary file remains after the failed save.
  EXPECT_EQ(read_file(path), "{\"old\": true}");
  EXPECT_EQ(entries(tmp.path()), std::vector<std::string>{"preferences.json"});
}

TEST(ReplaceFile, AMissingFolderFailsAsInternal) {
  TempDir tmp;
  // The missing folder is not created; the save fails with the system's error text.
  auto saved = replace_file(tmp.path() / "gone" / "f", "x");
  ASSERT_FALSE(saved.has_value());
  EXPECT_EQ(saved.error().message(), "Erreur interne: No such file or directory (os error 2)");
}

}  // namespace
}  // namespace korvane::config
