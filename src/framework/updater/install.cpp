#include "framework/updater/install.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace korvane::framework::updater {

namespace {

std::string failure(const std::string& what, int error) { return what + ": " + std::strerror(error); }

// The name of every temporary file of `target`, before its random part.
std::string staging_prefix(const std::filesystem::path& target) {
  return "." + target.filename().string() + ".update-";
}

// Does `path` still name the file open as `fd`?
bool names(const std::filesystem::path& path, int fd) {
  struct stat by_name {
  }, by_fd{};
  return ::lstat(path.c_str(), &by_name) == 0 && ::fstat(fd, &by_fd) == 0 && by_name.st_dev == by_fd.st_dev &&
         by_name.st_ino == by_fd.st_ino;
}

std::string too_large() { return "the update is larger than " + std::to_string(kMaxPackageBytes >> 20) + " MiB"; }

}  // namespace

std::expected<StagedFile, std::string> StagedFile::create(const std::filesystem::path& installed) {
  // A link is followed to the file it names: that file is the program.
  std::error_code ec;
  const std::filesystem::path target = std::filesystem::weakly_canonical(installed, ec);
  if (ec) return std::unexpected(failure("cannot read " + installed.string(), ec.value()));
  // The old program must exist and be a regular file: its mode is the new one's.
  struct stat st {};
  if (::stat(target.c_str(), &st) != 0) return std::unexpected(failure("cannot read " + target.string(), errno));
  if (!S_ISREG(st.st_mode)) return std::unexpected(target.string() + " is not a regular file");
  // Another instance cleaning up may find the file between its creation and its lock, and
  // remove it: then the name no longer leads to it, and another one is made.
  for (int attempt = 0; attempt < 8; ++attempt) {
    std::string pattern = (target.parent_path() / (staging_prefix(target) + "XXXXXX")).string();
    int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0) return std::unexpected(failure("cannot write in " + target.parent_path().string(), errno));
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && names(pattern, fd)) return StagedFile(target, pattern, fd);
    ::close(fd);
  }
  return std::unexpected("cannot write in " + target.parent_path().string() + ": the update file keeps vanishing");
}

StagedFile::StagedFile(StagedFile&& o) noexcept
    : target_(std::move(o.target_)), path_(std::move(o.path_)), fd_(std::exchange(o.fd_, -1)), written_(o.written_) {}

StagedFile::~StagedFile() { discard(); }

void StagedFile::discard() {
  if (fd_ < 0) return;
  // Removed while it is still locked, so that nobody else removes another file of that name.
  ::unlink(path_.c_str());
  ::close(fd_);
  fd_ = -1;
}

std::expected<void, std::string> StagedFile::write(std::span<const std::uint8_t> bytes) {
  if (fd_ < 0) return std::unexpected("the update file is closed");
  if (bytes.size() > kMaxPackageBytes - written_) {
    discard();
    return std::unexpected(too_large());
  }
  written_ += bytes.size();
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

std::expected<void, std::string> StagedFile::verify(const minisign::Signature& signature,
                                                    const minisign::PublicKey& key) {
  if (fd_ < 0) return std::unexpected("the update file is closed");
  struct stat st {};
  if (::fstat(fd_, &st) != 0) {
    int error = errno;
    discard();
    return std::unexpected(failure("cannot read the update", error));
  }
  if (static_cast<std::uint64_t>(st.st_size) > kMaxPackageBytes) {
    discard();
    return std::unexpected(too_large());
  }
  auto verified = minisign::verify_file(fd_, signature, key);
  if (!verified) discard();
  return verified;
}

std::expected<void, std::string> StagedFile::commit(const minisign::Signature& signature,
                                                    const minisign::PublicKey& key) {
  if (fd_ < 0) return std::unexpected("the update file is closed");
  auto fail = [this](std::string message) -> std::expected<void, std::string> {
    discard();
    return std::unexpected(std::move(message));
  };

  // Verify the bytes as they lie on disk: they are what the rename will install.
  if (auto verified = verify(signature, key); !verified) return verified;

  struct stat old {};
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

std::size_t remove_stale_updates(const std::filesystem::path& program) {
  std::error_code ec;
  const std::filesystem::path target = std::filesystem::weakly_canonical(program, ec);
  if (ec) return 0;
  const std::string prefix = staging_prefix(target);
  std::size_t removed = 0;
  try {
    for (const auto& entry : std::filesystem::directory_iterator(target.parent_path(), ec)) {
      const std::string name = entry.path().filename().string();
      // mkostemp's six characters follow the prefix, nothing else.
      if (!name.starts_with(prefix) || name.size() != prefix.size() + 6) continue;
      int fd = ::open(entry.path().c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
      if (fd < 0) continue;
      struct stat st {};
      // A writer holds its lock from the file's creation to its removal or rename.
      if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
          names(entry.path(), fd) && ::unlink(entry.path().c_str()) == 0)
        ++removed;
      ::close(fd);
    }
  } catch (const std::filesystem::filesystem_error&) {
    // The folder changed under the walk: what is left waits for the next start.
  }
  return removed;
}

}  // namespace korvane::framework::updater
