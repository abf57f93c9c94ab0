#include "framework/updater/install.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

namespace korvane::framework::updater {

namespace {

std::string failure(const std::string& what, int error) { return what + ": " + std::strerror(error); }

}  // namespace

std::expected<StagedFile, std::string> StagedFile::create(const std::filesystem::path& installed) {
  // A link is followed to the file it names: that file is the program.
  std::error_code ec;
  const std::filesystem::path target = std::filesystem::weakly_canonical(installed, ec);
  if (ec) return std::unexpected(failure("cannot read " + installed.string(), ec.value()));
  // The old program must exist and be a regular file: its mode is the new one's.
  struct stat st{};
  if (::stat(target.c_str(), &st) != 0) return std::unexpected(failure("cannot read " + target.string(), errno));
  if (!S_ISREG(st.st_mode)) return std::unexpected(target.string() + " is not a regular file");
  std::string pattern = (target.parent_path() / ("." + target.filename().string() + ".update-XXXXXX")).string();
  int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
  if (fd < 0)
    return std::unexpected(failure("cannot write in " + target.parent_path().string(), errno));
  return StagedFile(target, pattern, fd);
}

StagedFile::StagedFile(StagedFile&& o) noexcept
    : target_(std::move(o.target_)), path_(std::move(o.path_)), fd_(std::exchange(o.fd_, -1)) {}

StagedFile::~StagedFile() { discard(); }

void StagedFile::discard() {
  if (fd_ < 0) return;
  ::close(fd_);
  ::unlink(path_.c_str());
  fd_ = -1;
}

std::expected<void, std::string> StagedFile::write(std::span<const std::uint8_t> bytes) {
  if (fd_ < 0) return std::unexpected("the update file is closed");
  while (!bytes.empty()) {
    ssize_t n = ::write(fd_, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      int error = n < 0 ? errno : ENOSPC;
      discard();
      return std::unexpected(failure("cannot write the update", error));
    }
    bytes = bytes.subspan(static_cast<std::size_t>(n));
  }
  return {};
}

std::expected<void, std::string> StagedFile::commit(const minisign::Signature& signature,
                                                    const minisign::PublicKey& key) {
  if (fd_ < 0) return std::unexpected("the update file is closed");
  auto fail = [this](std::string message) -> std::expected<void, std::string> {
    discard();
    return std::unexpected(std::move(message));
  };

  // Verify the bytes as they lie on disk: they are what the rename will install.
  struct stat st{};
  if (::fstat(fd_, &st) != 0) return fail(failure("cannot read the update", errno));
  std::vector<std::uint8_t> written(static_cast<std::size_t>(st.st_size));
  std::size_t done = 0;
  while (done < written.size()) {
    ssize_t n = ::pread(fd_, written.data() + done, written.size() - done, static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return fail(failure("cannot read the update", n < 0 ? errno : EIO));
    done += static_cast<std::size_t>(n);
  }
  if (auto verified = minisign::verify(written, signature, key); !verified) return fail(verified.error());

  struct stat old{};
  if (::stat(target_.c_str(), &old) != 0) return fail(failure("cannot read " + target_.string(), errno));
  if (::fchmod(fd_, old.st_mode & 07777) != 0) return fail(failure("cannot set the update's mode", errno));
  if (::fsync(fd_) != 0) return fail(failure("cannot write the update", errno));
  if (::rename(path_.c_str(), target_.c_str()) != 0) return fail(failure("cannot replace " + target_.string(), errno));
  ::close(std::exchange(fd_, -1));

  // Make the rename itself durable.
  int dir = ::open(target_.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return {};
}

std::expected<void, std::string> install_package(const std::filesystem::path& target,
                                                 std::span<const std::uint8_t> package,
                                                 const minisign::Signature& signature, const minisign::PublicKey& key) {
  auto staged = StagedFile::create(target);
  if (!staged) return std::unexpected(staged.error());
  if (auto written = staged->write(package); !written) return written;
  return staged->commit(signature, key);
}

}  // namespace korvane::framework::updater
