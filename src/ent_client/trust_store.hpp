// The trust store of server certificates for the platform client and the chat connection: the
// system's, or the certificates named by SSL_CERT_FILE and SSL_CERT_DIR, read from the
// environment each time a session is made.
#pragma once

#include <gio/gio.h>

#include <optional>
#include <string>
#include <string_view>

#include "ent_client/environment.hpp"
#include "error/app_error.hpp"
#include "framework/gobj.hpp"

namespace korvane::ent_client {

// The file the TLS backend's system trust is read from on this platform (Debian's bundle, which
// update-ca-certificates builds from the certificates of its folder).
inline constexpr std::string_view kSystemTrustFile = "/etc/ssl/certs/ca-certificates.crt";

// Whether the system's default store already trusts everything SSL_CERT_FILE and SSL_CERT_DIR
// name: the file is unset or `system_file` itself, and every certificate in the folders is in
// `system_file`. Compares the files' PEM texts, decodes nothing.
bool system_trust_serves(const std::optional<std::string>& file, const std::optional<std::string>& dirs,
                         std::string_view system_file);

// The trust store for server certificates: null for the system's default store (no variable
// set, or nothing beyond what it trusts), or a database of the certificates in SSL_CERT_FILE
// and in the files of SSL_CERT_DIR (a list of folders separated by ":"). Built once per
// distinct pair of values and then shared; gathering several sources leaves no file behind.
Result<framework::gobj_ptr<GTlsDatabase>> tls_database_from(const EnvLookup& env,
                                                            std::string_view system_file = kSystemTrustFile);

// Builds the process's trust store on a worker now, so that the first client finds it ready.
void prepare_tls_database();

}  // namespace korvane::ent_client
