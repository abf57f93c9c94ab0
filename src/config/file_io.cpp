#include "config/file_io.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <random>

#include "config/utf8.hpp"

namespace korvane::config {
namespace {

// Closes a descriptor on every path out of a function.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  // Closes now, answering the error number of close (0 when it went well).
  int close() {
    const int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0 ? 0 : errno;
  }

 private:
  int fd_;
};

AppError io_error(int error_number) { return AppError::internal(io_error_text(error_number)); }

// Follows symbolic links to the path a save must replace. A link whose target does
// not exist yet answers that target, which the save then creates, as a write through
// the link would.
Result<std::filesystem::path> resolve_links(std::filesystem::path path) {
  for (int hops = 0; hops < 40; ++hops) {
    std::error_code ec;
    const auto status = std::filesystem::symlink_status(path, ec);
    if (ec || !std::filesystem::is_symlink(status)) return path;
    std::filesystem::path target = std::filesystem::read_symlink(path, ec);
    if (ec) return std::unexpected(AppError::internal(io_error_text(ec)));
    path = target.is_absolute() ? target : path.parent_path() / target;
  }
  return std::unexpected(io_error(ELOOP));
}

Result<void> write_all(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(io_error(errno));
    }
    text.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

// A fresh file beside the target, created with 0666 so that the system applies the
// file-creation mask (and any default ACL) exactly as for a file created in place.
Result<std::pair<int, std::filesystem::path>> create_temporary(const std::filesystem::path& target) {
  static thread_local std::mt19937_64 random{std::random_device{}()};
  for (int attempt = 0; attempt < 32; ++attempt) {
    std::filesystem::path temp =
        target.parent_path() / fmt::format(".{}.{:016x}.tmp", target.filename().string(), random());
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) return std::pair{fd, temp};
    if (errno != EEXIST) return std::unexpected(io_error(errno));
  }
  return std::unexpected(io_error(EEXIST));
}

}  // namespace

std::string io_error_text(int error_number) {
  return fmt::format("{} (os error {})", std::system_category().message(error_number), error_number);
}

std::string io_error_text(const std::error_code& ec) {
  if (ec.category() == std::system_category() || ec.category() == std::generic_category()) {
    return io_error_text(ec.value());
  }
  return ec.message();
}

Result<std::optional<std::string>> read_text_file(const std::filesystem::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::optional<std::string>{};

  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) return std::unexpected(io_error(errno));
  std::string text;
  char buffer[16384];
  for (;;) {
    const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(io_error(errno));
    }
    if (n == 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
  }
  if (!is_valid_utf8(text)) return std::unexpected(AppError::internal("the file is not valid UTF-8 text"));
  return std::optional<std::string>{std::move(text)};
}

Result<void> replace_file(const std::filesystem::path& path, std::string_view text) {
  auto target = resolve_links(path);
  if (!target) return std::unexpected(target.error());

  struct stat existing {};
  const bool exists = ::stat(target->c_str(), &existing) == 0;
  // A folder in the file's place: the same refusal as opening it for writing.
  if (exists && S_ISDIR(existing.st_mode)) return std::unexpected(io_error(EISDIR));

  auto temp = create_temporary(*target);
  if (!temp) return std::unexpected(temp.error());
  Fd fd(temp->first);
  const std::filesystem::path& temp_path = temp->second;

  auto fail = [&](AppError error) -> Result<void> {
    ::unlink(temp_path.c_str());
    return std::unexpected(std::move(error));
  };

  if (exists && S_ISREG(existing.st_mode) && ::fchmod(fd.get(), existing.st_mode & 07777) != 0) {
    return fail(io_error(errno));
  }
  if (auto written = write_all(fd.get(), text); !written) return fail(written.error());
  if (::fsync(fd.get()) != 0) return fail(io_error(errno));
  if (const int err = fd.close(); err != 0) return fail(io_error(err));
  if (::rename(temp_path.c_str(), target->c_str()) != 0) return fail(io_error(errno));

  // Make the rename itself durable; the new text is already in place either way.
  Fd dir(
      ::open(target->parent_path().empty() ? "." : target->parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.get() >= 0) ::fsync(dir.get());
  return {};
}

}  // namespace korvane::config
