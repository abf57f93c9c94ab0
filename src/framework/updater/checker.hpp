// The update checker's network side, as runtime coroutines: fetch the feed and
// decide whether it offers a newer release, and fetch a release's package,
// verified against the built-in key, into memory or straight over the program.
// Every libsoup call runs on the runtime thread.
#pragma once

#include <libsoup/soup.h>

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "framework/gobj.hpp"
#include "framework/task.hpp"
#include "framework/updater/feed.hpp"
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

// Asks each endpoint in turn until one answers; HTTPS only.
Task<Outcome<std::optional<Release>>> check(gobj_ptr<SoupSession> session, std::vector<std::string> endpoints,
                                            std::string current_version);

// The release's package, verified, in memory.
Task<Outcome<std::vector<std::uint8_t>>> download(gobj_ptr<SoupSession> session, Release release,
                                                  minisign::PublicKey key, ProgressFn progress);

// Streams the package into a file beside `program`, verifies it, and replaces
// `program` with it. The folder is checked before anything is fetched.
Task<Outcome<void>> download_and_install(gobj_ptr<SoupSession> session, Release release, minisign::PublicKey key,
                                         std::filesystem::path program, ProgressFn progress);

}  // namespace korvane::framework::updater
