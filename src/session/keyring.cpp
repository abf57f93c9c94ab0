#include "session/keyring.hpp"

#include <libsecret/secret.h>

#include <string>

#include "framework/gobj.hpp"
#include "json/record.hpp"

namespace korvane::session {

namespace {

constexpr const char* kLabel = "Korvane Desktop session";

AppError storage_error(const framework::GErrorSlot& error) { return AppError::secure_storage(error.message()); }

}  // namespace

// Items are matched on the two attributes alone, not on a schema name, so the entry is found
// again however it was written.
const SecretSchema* keyring_schema() {
  static const SecretSchema kSchema = {
      "fr.korvane.desktop.Session",
      SECRET_SCHEMA_DONT_MATCH_NAME,
      {
          {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
          {"username", SECRET_SCHEMA_ATTRIBUTE_STRING},
          {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
      },
      0,
      nullptr,
      nullptr,
      nullptr,
      nullptr,
      nullptr,
      nullptr,
      nullptr,
  };
  return &kSchema;
}

Result<void> persist(const PersistedSession& session) {
  const std::string secret = json::write(session);
  // The store replaces only an item with exactly the same attributes; an entry written by
  // another client (other schema name, extra attributes) would survive beside ours and could
  // be the one found next time. Clearing first keeps exactly one entry.
  if (auto cleared = clear_persisted(); !cleared) return cleared;
  framework::GErrorSlot error;
  const gboolean stored =
      secret_password_store_sync(keyring_schema(), SECRET_COLLECTION_DEFAULT, kLabel, secret.c_str(), nullptr,
                                 error.out(), "service", kKeyringService, "username", kKeyringUser, nullptr);
  if (!stored || error) return std::unexpected(storage_error(error));
  return {};
}

Result<std::optional<PersistedSession>> read_persisted() {
  framework::GErrorSlot error;
  framework::glib_ptr<SecretValue, secret_value_unref> value(secret_password_lookup_binary_sync(
      keyring_schema(), nullptr, error.out(), "service", kKeyringService, "username", kKeyringUser, nullptr));
  if (error) return std::unexpected(storage_error(error));
  if (!value) return std::optional<PersistedSession>();
  gsize length = 0;
  const gchar* data = secret_value_get(value.get(), &length);
  std::string text(data, length);
  value.reset();
  if (!g_utf8_validate_len(text.data(), text.size(), nullptr))
    return std::unexpected(AppError::secure_storage("the stored secret is not UTF-8 text"));
  auto session = json::read<PersistedSession>(text);
  if (!session) return std::optional<PersistedSession>();
  return std::optional<PersistedSession>(std::move(*session));
}

Result<void> clear_persisted() {
  framework::GErrorSlot error;
  // FALSE without an error means there was nothing to delete.
  secret_password_clear_sync(keyring_schema(), nullptr, error.out(), "service", kKeyringService, "username",
                             kKeyringUser, nullptr);
  if (error) return std::unexpected(storage_error(error));
  return {};
}

}  // namespace korvane::session
