// Installing a package over a program in a scratch folder: success replaces it
// with exactly the package and keeps its mode; every failure leaves it byte for
// byte as it was and leaves no temporary file behind.
#include "framework/updater/install.hpp"
#include "test_paths.hpp"

#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

namespace korvane::framework::updater {
namespace {

namespace fs = std::filesystem;

// A package held in memory, staged, verified and installed as the updater does with a download.
std::expected<void, std::string> install_package(const fs::path& target, std::span<const std::uint8_t> package,
                                                 const minisign::Signature& signature, const minisign::PublicKey& key) {
  auto staged = StagedFile::create(target);
  if (!staged) return std::unexpected(staged.error());
  if (auto written = staged->write(package); !written) return written;
  return staged->commit(signature, key);
}

std::string read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string fixture(const std::string& name) {
  return read(fs::path(korvane::testing::kSourceDir) / "tests/unit/updater/fixtures" / name);
}

std::vector<std::uint8_t> bytes(const std::string& s) { return {s.begin(), s.end()}; }

// Runs fn in a child process (for limits and identities that must not leak into
// the test process) and answers its exit status.
int in_child(const std::function<int()>& fn) {
  pid_t pid = fork();
  if (pid == 0) _exit(fn());
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}

class Install : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("korvane-install-" + std::to_string(getpid()));
    fs::create_directories(dir_);
    fs::permissions(dir_, fs::perms(0755));
    program_ = dir_ / "korvane-desktop";
    std::ofstream(program_, std::ios::binary) << old_;
    fs::permissions(program_, fs::perms(0751));
    key_ = *minisign::parse_public_key(fixture("test.pub"));
    signature_ = *minisign::parse_signature(fixture("package.prehashed.minisig"));
  }
  void TearDown() override {
    fs::permissions(dir_, fs::perms(0755));
    fs::remove_all(dir_);
  }
  // The program is untouched and the folder holds nothing else.
  void expect_untouched() {
    EXPECT_EQ(read(program_), old_);
    EXPECT_EQ(fs::status(program_).permissions(), fs::perms(0751));
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
  }

  const std::string old_ = "#!/bin/sh\necho old program\n";
  fs::path dir_, program_;
  minisign::PublicKey key_;
  minisign::Signature signature_;
};

TEST_F(Install, ReplacesTheProgramWithExactlyThePackageAndKeepsItsMode) {
  const std::string package = fixture("package.bin");
  ASSERT_TRUE(install_package(program_, bytes(package), signature_, key_));
  EXPECT_EQ(read(program_), package);
  EXPECT_EQ(fs::status(program_).permissions(), fs::perms(0751));
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
}

TEST_F(Install, FollowsALinkToTheProgram) {
  fs::create_symlink(program_, dir_ / "link");
  ASSERT_TRUE(install_package(dir_ / "link", bytes(fixture("package.bin")), signature_, key_));
  EXPECT_TRUE(fs::is_symlink(dir_ / "link"));
  EXPECT_EQ(read(program_), fixture("package.bin"));
}

TEST_F(Install, FailuresLeaveTheProgramAsItWas) {
  auto package = bytes(fixture("package.bin"));
  auto truncated = package;
  truncated.resize(truncated.size() / 2);
  auto flipped = package;
  flipped[0] ^= 0x20;
  auto other_key = *minisign::parse_public_key(fixture("other.pub"));

  EXPECT_FALSE(install_package(program_, truncated, signature_, key_));
  expect_untouched();
  EXPECT_FALSE(install_package(program_, flipped, signature_, key_));
  expect_untouched();
  EXPECT_FALSE(install_package(program_, package, signature_, other_key));
  expect_untouched();
  EXPECT_FALSE(install_package(program_, {}, signature_, key_));
  expect_untouched();
  EXPECT_FALSE(install_package(dir_ / "missing", package, signature_, key_));
  expect_untouched();
}

TEST_F(Install, UnwritableFolderIsRefusedBeforeAnythingIsWritten) {
  // Root writes anywhere: run as nobody then, in a folder that only root may write.
  // The package is read first: nobody may not reach the checkout (a clone in root's home).
  const bool root = geteuid() == 0;
  const auto package = bytes(fixture("package.bin"));
  ASSERT_FALSE(package.empty());
  if (!root) fs::permissions(dir_, fs::perms(0555));
  int status = in_child([&] {
    if (root && (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0)) return 2;
    auto staged = StagedFile::create(program_);
    if (staged) return 3;
    auto installed = install_package(program_, package, signature_, key_);
    return installed ? 0 : 1;
  });
  EXPECT_EQ(status, 1);
  fs::permissions(dir_, fs::perms(0755));
  expect_untouched();
}

TEST_F(Install, FullDiskIsRefused) {
  // A file-size limit makes the write fail part way, as a full disk does.
  int status = in_child([&] {
    signal(SIGXFSZ, SIG_IGN);
    rlimit limit{8, 8};
    setrlimit(RLIMIT_FSIZE, &limit);
    auto installed = install_package(program_, bytes(fixture("package.bin")), signature_, key_);
    return installed ? 0 : 1;
  });
  EXPECT_EQ(status, 1);
  expect_untouched();
}

TEST_F(Install, APackageBeyondTheLimitIsRefusedWithoutBeingRead) {
  auto staged = StagedFile::create(program_);
  ASSERT_TRUE(staged);
  // A gibibyte of holes: refused by its size, not a byte of it read.
  ASSERT_TRUE(staged->write(bytes("#!/bin/sh\n")));
  fs::resize_file(staged->path(), std::uintmax_t{1} << 30);
  auto refused = staged->commit(signature_, key_);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "the update is larger than 256 MiB");
  expect_untouched();
}

TEST_F(Install, FilesLeftByAKilledRunGoAtTheNextStartButNotThoseBeingWritten) {
  // A run killed while it downloads: its file stays, unlocked.
  int status = in_child([&] {
    auto staged = StagedFile::create(program_);
    if (!staged || !staged->write(bytes("half a package"))) return 1;
    _exit(0);  // as a kill: nothing of the program runs
  });
  ASSERT_EQ(status, 0);
  ASSERT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 2);

  // Another instance is writing its own; and names that only look alike.
  auto writing = StagedFile::create(program_);
  ASSERT_TRUE(writing);
  const fs::path kept[] = {dir_ / "korvane-desktop.update-abcdef", dir_ / ".korvane-desktop.update-abcdefg",
                           dir_ / ".other.update-abcdef", dir_ / ".korvane-desktop.update-dir123",
                           dir_ / ".korvane-desktop.update-link12"};
  std::ofstream(kept[0]) << "x";
  std::ofstream(kept[1]) << "x";
  std::ofstream(kept[2]) << "x";
  fs::create_directory(kept[3]);
  fs::create_symlink(program_, kept[4]);

  EXPECT_EQ(remove_stale_updates(program_), 1u);
  EXPECT_TRUE(fs::exists(writing->path()));
  for (const auto& path : kept) EXPECT_TRUE(fs::exists(fs::symlink_status(path))) << path;
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 7);

  // Once written and installed, nothing is left behind.
  ASSERT_TRUE(writing->write(bytes(fixture("package.bin"))));
  ASSERT_TRUE(writing->commit(signature_, key_));
  EXPECT_EQ(read(program_), fixture("package.bin"));
  EXPECT_EQ(remove_stale_updates(program_), 0u);
}

}  // namespace
}  // namespace korvane::framework::updater
