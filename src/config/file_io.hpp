// Reading and replacing a settings file. A save writes the new text to a temporary
// file in the same folder, flushes it to disk and renames it over the old file, so
// the file always holds either the old or the new text, even when the save fails
// half-way or a reader on another thread looks at the same moment.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "error/app_error.hpp"

namespace korvane::config {

// A system error as the user sees it: the system's text and its number,
// "Is a directory (os error 21)".
std::string io_error_text(int error_number);
std::string io_error_text(const std::error_code& ec);

// The largest settings file that is read; both files are a few hundred bytes.
inline constexpr std::size_t kMaxSettingsFileSize = 1024 * 1024;

// The file's whole text; none when its metadata cannot be read (no file, or a folder
// that cannot be searched); Internal with the system's text when it cannot be read
// as UTF-8 text (a folder in its place, no read permission, bytes that are not UTF-8).
// Anything but a regular file (a FIFO, a device), and a file larger than
// kMaxSettingsFileSize, is refused as Internal before a byte of it is read.
Result<std::optional<std::string>> read_text_file(const std::filesystem::path& path);

// Replaces the file's content with `text`, creating it when missing. A new file gets
// 0666 less the file-creation mask; an existing one keeps its permissions. A symbolic
// link is followed and its target replaced, so a linked settings file stays linked.
// Internal with the system's text on failure, the old content then left intact.
Result<void> replace_file(const std::filesystem::path& path, std::string_view text);

// Moves whatever stands at `path` (a file, or a link, never followed) to `path` + ".bak",
// replacing an older copy there; nothing to do when nothing is there. A folder stays where it
// is. Internal with the system's text when the move fails.
Result<void> keep_backup(const std::filesystem::path& path);

}  // namespace korvane::config
