// The establishment configuration: which platform server the user chose and which
// features the establishment offers. It lives in "korvane-desktop.yaml" in the
// program's settings folder and is read anew at every use; nothing caches it.
#pragma once

#include <optional>
#include <string>

#include "error/app_error.hpp"
#include "json/describe.hpp"

namespace korvane::config {

// The platform server. An absent `url` means that no platform is configured yet;
// an empty text is kept as an empty text.
struct ServerConfig {
  std::optional<std::string> url;

  bool operator==(const ServerConfig&) const = default;
};

// The establishment's feature switches. Of the four, the native side reads only `chat`;
// the others are stored and handed to the front end unchanged.
struct FeatureFlags {
  bool chat = true;
  bool notifications = true;
  bool videoconference = true;
  bool matrix = false;

  bool operator==(const FeatureFlags&) const = default;
};

// A value-initialised record is the default answered when the file does not exist.
struct EstablishmentConfig {
  ServerConfig server;
  FeatureFlags features;

  bool operator==(const EstablishmentConfig&) const = default;
};

// The JSON form over the command channel, read from an object or from an array of the
// fields in order: `server` is required, `url` is null or a text (and its element is
// needed in the array form), a missing flag takes its default.
constexpr auto describe(json::Tag<ServerConfig>) {
  return json::record<ServerConfig>("ServerConfig", json::optional("url", &ServerConfig::url));
}

constexpr auto describe(json::Tag<FeatureFlags>) {
  return json::record<FeatureFlags>("FeatureFlags", json::defaulted("chat", &FeatureFlags::chat),
                                    json::defaulted("notifications", &FeatureFlags::notifications),
                                    json::defaulted("videoconference", &FeatureFlags::videoconference),
                                    json::defaulted("matrix", &FeatureFlags::matrix));
}

constexpr auto describe(json::Tag<EstablishmentConfig>) {
  return json::record<EstablishmentConfig>("EstablishmentConfig",
                                           json::required("server", &EstablishmentConfig::server),
                                           json::defaulted("features", &EstablishmentConfig::features));
}

// The file's name inside the settings folder.
inline constexpr const char* kEstablishmentFileName = "korvane-desktop.yaml";

// Reads the file: the default record when its metadata cannot be read (no file),
// Internal when it cannot be read as UTF-8 text, Config with the YAML reader's message
// when its text breaks a reading rule. Changes nothing on disk but the folder creation.
Result<EstablishmentConfig> load_establishment_config();

}  // namespace korvane::config
