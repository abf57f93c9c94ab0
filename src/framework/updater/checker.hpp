// The update checker's network side, as runtime coroutines: fetch the feed and
// decide whether it offers a newer release, and fetch a release's package,
// verified against the built-in key, into a file beside the program or straight
// over it. Every libsoup call runs on the runtime thread. Only HTTPS is spoken,
// redirects included; the feed and the package are refused beyond their limits
// of size and time; every failure is also written to the log, one line each.
#pragma once

#include <libsoup/soup.h>

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/gobj.hpp"
#include "framework/task.hpp"
#include "framework/updater/feed.hpp"
#include "framework/updater/install.hpp"
#include "framework/updater/minisign.hpp"

namespace korvane::framework::updater {

template <class T>
using Outcome = std::expected<T, std::string>;

// Makes the HTTP session of one operation, on the runtime thread.
using SessionFactory = std::function<Outcome<gobj_ptr<SoupSession>>()>;
// A session with libsoup's defaults and the system's trust store.
Outcome<gobj_ptr<SoupSession>> default_session();

// Receives the download's progress messages, in order: {"event":"Started",
// "data":{"contentLength":N or null}}, {"event":"Progress","data":{"chunkLength":n}}
// for each chunk, then {"event":"Finished"} once every byte has arrived.
using ProgressFn = std::function<void(const nlohmann::json& message)>;

// No feed is larger: a larger one is refused as unreadable.
inline constexpr std::uint64_t kMaxFeedBytes = std::uint64_t{1} << 20;
// The feed, like the platform's requests, has this long from sending to its last byte,
// however it trickles in; counted on the runtime's clock.
inline constexpr std::chrono::seconds kFeedDeadline{120};
// A package may take long to come, but not this long without a byte (headers included).
inline constexpr std::chrono::seconds kPackageIdleLimit{60};

// One line in the log ("korvane-updater" domain): the step that failed and why.
void report_failure(std::string_view step, std::string_view reason);

// Asks each endpoint in turn until one answers; HTTPS only.
Task<Outcome<std::optional<Release>>> check(gobj_ptr<SoupSession> session, std::vector<std::string> endpoints,
                                            std::string current_version);

// The release's package, verified, staged in a file beside `program` for a later commit.
Task<Outcome<StagedFile>> download(gobj_ptr<SoupSession> session, Release release, minisign::PublicKey key,
                                   std::filesystem::path program, ProgressFn progress);

// Streams the package into a file beside `program`, verifies it, and replaces
// `program` with it. The folder is checked before anything is fetched.
Task<Outcome<void>> download_and_install(gobj_ptr<SoupSession> session, Release release, minisign::PublicKey key,
                                         std::filesystem::path program, ProgressFn progress);

}  // namespace korvane::framework::updater
