// Replacing the installed program with a verified package. The package is
// written to a temporary file in the program's own folder (so the final rename
// stays on one file system and is atomic), read back and verified, given the
// old file's mode, synced, and only then renamed over the program. Every
// failure removes the temporary file and leaves the installed program as it was.
//
// The temporary file is locked (flock) while it lives, so that a file left by a
// run that was killed can be told from one that another instance is writing:
// `remove_stale_updates` removes only the files whose lock it can take.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>

#include "framework/updater/minisign.hpp"

namespace korvane::framework::updater {

// No package is larger: anything bigger is refused before the rest of it is read.
inline constexpr std::uint64_t kMaxPackageBytes = std::uint64_t{256} << 20;

class StagedFile {
 public:
  // Creates the temporary file beside target; fails when that folder cannot be written.
  static std::expected<StagedFile, std::string> create(const std::filesystem::path& target);
  StagedFile(StagedFile&& other) noexcept;
  StagedFile& operator=(StagedFile&&) = delete;
  ~StagedFile();

  // Appends bytes; a package that grows beyond kMaxPackageBytes is refused and removed.
  std::expected<void, std::string> write(std::span<const std::uint8_t> bytes);
  // Verifies what was written against the signature and the key; removes it when it does not verify.
  std::expected<void, std::string> verify(const minisign::Signature& signature, const minisign::PublicKey& key);
  // Verifies what was written, then replaces the target with it. The staged file
  // is gone afterwards, whatever happens.
  std::expected<void, std::string> commit(const minisign::Signature& signature, const minisign::PublicKey& key);

  const std::filesystem::path& path() const { return path_; }

 private:
  StagedFile(std::filesystem::path target, std::filesystem::path path, int fd)
      : target_(std::move(target)), path_(std::move(path)), fd_(fd) {}
  void discard();

  std::filesystem::path target_;
  std::filesystem::path path_;
  int fd_ = -1;
  std::uint64_t written_ = 0;
};

// Removes the temporary files that earlier runs left beside `program` (killed while they
// downloaded or installed), except those that a running instance holds. Answers how many.
std::size_t remove_stale_updates(const std::filesystem::path& program);

}  // namespace korvane::framework::updater
