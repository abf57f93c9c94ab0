/*
 * Sets up one logger that writes to standard output and to a rotating file, and routes GLib's
 * structured log records into it. initialize creates the log directory, builds the logger with
 * both sinks, and only then installs write_record as GLib's writer, so both the logger and the
 * writer share the file-level logger pointer.
 */
#include "framework/plugins/logging.hpp"

#include <glib.h>
#include <spdlog/sinks/rotating_file_sink.h>
#include <spdlog/sinks/stdout_sinks.h>
#include <spdlog/spdlog.h>

#include <fstream>

namespace korvane::framework::plugins {

namespace {

// Null until initialize succeeds; while null, write_record drops every record.
std::shared_ptr<spdlog::logger> logger;

// The most severe bit present wins: flags holding both WARNING and INFO give warn, and DEBUG or no
// known bit gives debug.
spdlog::level::level_enum level_of(GLogLevelFlags flags) {
  if (flags & G_LOG_LEVEL_ERROR) return spdlog::level::critical;
  if (flags & G_LOG_LEVEL_CRITICAL) return spdlog::level::err;
  if (flags & G_LOG_LEVEL_WARNING) return spdlog::level::warn;
  if (flags & (G_LOG_LEVEL_MESSAGE | G_LOG_LEVEL_INFO)) return spdlog::level::info;
  return spdlog::level::debug;
}

GLogWriterOutput write_record(GLogLevelFlags flags, const GLogField* fields, gsize n, gpointer) {
  // With no GLIB_DOMAIN field the domain shows as "glib"; with no MESSAGE field the message is
  // empty.
  std::string_view domain = "glib", message;
  for (gsize i = 0; i < n; ++i) {
    std::string_view key = fields[i].key;
    auto value = [&] {
      // A negative length marks a NUL-terminated value; otherwise exactly that many bytes are
      // read.
      return fields[i].length < 0 ? std::string_view(static_cast<const char*>(fields[i].value))
                                  : std::string_view(static_cast<const char*>(fields[i].value),
                                                     static_cast<std::size_t>(fields[i].length));
    };
    if (key == "MESSAGE") message = value();
    if (key == "GLIB_DOMAIN") domain = value();
  }
  if (logger) logger->log(level_of(flags), "[{}] {}", domain, message);
  // Reported handled even when the logger is null and the record went nowhere.
  return G_LOG_WRITER_HANDLED;
}

}  // namespace

std::filesystem::path Logging::log_dir(const std::string& identifier) {
  return std::filesystem::path(g_get_user_data_dir()) / identifier / "logs";
}

std::expected<void, std::string> Logging::initialize(App& app) {
  std::filesystem::path dir = log_dir(app.context().identifier);
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  // Failure stops initialization with the path and the system's message.
  if (ec) return std::unexpected("cannot create " + dir.string() + ": " + ec.message());
  std::filesystem::path file = dir / (app.context().product_name + ".log");
  { std::ofstream touch(file, std::ios::app); }
  try {
    auto out = std::make_shared<spdlog::sinks::stdout_sink_mt>();
    // One old file is kept beside the current one.
    auto rotating = std::make_shared<spdlog::sinks::rotating_file_sink_mt>(file.string(), kRotateBytes, 1);
    logger = std::make_shared<spdlog::logger>("korvane", spdlog::sinks_init_list{out, rotating});
    // Trace level and flush on trace: no record is filtered and each is written out at once.
    logger->set_level(spdlog::level::trace);
    logger->flush_on(spdlog::level::trace);
  } catch (const spdlog::spdlog_ex& e) {
    return std::unexpected(e.what());
  }
  // Installed last, so records reach write_record only once the logger exists.
  g_log_set_writer_func(write_record, nullptr, nullptr);
  return {};
}

}  // namespace korvane::framework::plugins
