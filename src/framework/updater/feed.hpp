// The update feed: one JSON document that names the latest release and, per
// platform, the address of its package and the package's minisign signature:
//   {"version": "0.1.4", "notes": "...", "pub_date": "2026-12-01T09:00:00Z",
//    "platforms": {"linux-x86_64": {"url": "https://...", "signature": "<Base64 of the .minisig file>"}}}
// A release is offered only when its version is strictly newer than the running one.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace korvane::framework::updater {

struct Release {
  std::string version;          // as the feed writes it
  std::string current_version;  // the running program's
  std::optional<std::string> date;
  std::optional<std::string> notes;
  std::string url;        // the package, an HTTPS address
  std::string signature;  // Base64 of the package's signature file
  nlohmann::json raw;     // the feed's whole document
};

// This build's key in the feed's "platforms" map, e.g. "linux-x86_64".
std::string_view platform_key();

// Nothing when the feed's release is not newer than current_version; an error
// when the feed cannot be read or names no usable package for `platform`.
std::expected<std::optional<Release>, std::string> read_feed(std::string_view body, std::string_view current_version,
                                                             std::string_view platform);

// Only HTTPS addresses are fetched: the feed and the packages never travel in the clear.
bool is_https(std::string_view address);

}  // namespace korvane::framework::updater
