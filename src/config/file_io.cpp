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

AppError too_large() {
  return AppError::internal(fmt::format("the file is larger than {} bytes", kMaxSettingsFileSize));
}

// A settings file is read only when it is a regular file of a settings file's size: a FIFO would
// hold the thread until some writer shows up, and a device such as /dev/zero never ends. A folder
// keeps the system's own refusal.
Result<void> refuse_to_read(const struct stat& st) {
  if (S_ISDIR(st.st_mode)) return std::unexpected(io_error(EISDIR));
  if (!S_ISREG(st.st_mode)) return std::unexpected(AppError::internal("the file is not a regular file"));
  if (st.st_size > static_cast<off_t>(kMaxSettingsFileSize)) return std::unexpected(too_large());
  return {};
}

// The temporary files that a save interrupted by a crash or a power cut left beside `target`;
// saves run one at a time, so none of them belongs to a save still under way.
void remove_stale_temporaries(const std::filesystem::path& target) {
  const std::string prefix = "." + target.filename().string() + ".";
  constexpr std::string_view suffix = ".tmp";
  const std::filesystem::path folder = target.parent_path().empty() ? "." : target.parent_path();
  std::error_code ec;
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.size() != prefix.size() + 16 + suffix.size() || !name.starts_with(prefix) || !name.ends_with(suffix))
      continue;
    const std::string_view random = std::string_view(name).substr(prefix.size(), 16);
    if (random.find_first_not_of("0123456789abcdef") == std::string_view::npos) ::unlink(it->path().c_str());
  }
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
  if (auto refused = refuse_to_read(st); !refused) return std::unexpected(refused.error());

  // O_NONBLOCK: should the file have been swapped for a FIFO since the check above, opening it
  // must not wait for a writer; the descriptor's own metadata is then checked again.
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (fd.get() < 0) return std::unexpected(io_error(errno));
  if (::fstat(fd.get(), &st) != 0) return std::unexpected(io_error(errno));
  if (auto refused = refuse_to_read(st); !refused) return std::unexpected(refused.error());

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
    // A file that grows while it is read stops at the limit all the same.
    if (text.size() > kMaxSettingsFileSize) return std::unexpected(too_large());
  }
  if (!is_valid_utf8(text)) return std::unexpected(AppError::internal("the file is not valid UTF-8 text"));
  return std::optional<std::string>{std::move(text)};
}

Result<void> replace_file(const std::filesystem::path& path, std::string_view text) {
  auto target = resolve_links(path);
  if (!target) return std::unexpected(target.error());

  struct stat existing {};
  bool exists = ::stat(target->c_str(), &existing) == 0;
  // A folder in the file's place: the same refusal as opening it for writing.
  if (exists && S_ISDIR(existing.st_mode)) return std::unexpected(io_error(EISDIR));
  // A link is followed only to a file: a link to a device or a FIFO is itself replaced, never
  // the node it points at (renaming over /dev/zero is not saving a setting).
  if (exists && !S_ISREG(existing.st_mode) && *target != path) {
    target = path;
    exists = ::lstat(target->c_str(), &existing) == 0;
  }

  remove_stale_temporaries(*target);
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

Result<void> keep_backup(const std::filesystem::path& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return {};
  std::filesystem::path backup = path;
  backup += ".bak";
  if (::rename(path.c_str(), backup.c_str()) != 0) return std::unexpected(io_error(errno));
  return {};
}

}  // namespace korvane::config
