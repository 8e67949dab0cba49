// The credential store over the Secret Service (GNOME Keyring, KWallet)
// through libsecret. Only the D-Bus service is ever used: libsecret's
// password helpers may fall back to a file backend, the SecretService calls
// here never do.
#include <libsecret/secret.h>

#include <memory>

#include "platform/credentials.h"

namespace vemtra::platform {

namespace {

struct GErrorDeleter {
  void operator()(GError* error) const { g_error_free(error); }
};
struct GHashTableDeleter {
  void operator()(GHashTable* table) const { g_hash_table_unref(table); }
};
struct SecretValueDeleter {
  // secret_value_unref clears the secret's memory before freeing it.
  void operator()(SecretValue* value) const { secret_value_unref(value); }
};
struct GObjectDeleter {
  void operator()(gpointer object) const { g_object_unref(object); }
};

using ErrorPtr = std::unique_ptr<GError, GErrorDeleter>;
using AttributesPtr = std::unique_ptr<GHashTable, GHashTableDeleter>;
using ValuePtr = std::unique_ptr<SecretValue, SecretValueDeleter>;
using ServicePtr = std::unique_ptr<SecretService, GObjectDeleter>;

constexpr const char* kTargetAttribute = "service";
constexpr const char* kUserAttribute = "account";

// Errors that mean no Secret Service could be reached at all: no session
// bus (nor a way to start one), or nobody owns (or can be started for)
// org.freedesktop.secrets.
bool is_unreachable(const GError& error) {
  if (error.domain == G_IO_ERROR || error.domain == G_SPAWN_ERROR ||
      error.domain == G_SPAWN_EXIT_ERROR) {
    return true;
  }
  if (error.domain != G_DBUS_ERROR) return false;
  switch (error.code) {
    case G_DBUS_ERROR_SERVICE_UNKNOWN:
    case G_DBUS_ERROR_NAME_HAS_NO_OWNER:
    case G_DBUS_ERROR_NO_SERVER:
    case G_DBUS_ERROR_DISCONNECTED:
    case G_DBUS_ERROR_SPAWN_EXEC_FAILED:
    case G_DBUS_ERROR_SPAWN_FAILED:
    case G_DBUS_ERROR_SPAWN_CHILD_EXITED:
    case G_DBUS_ERROR_SPAWN_CHILD_SIGNALED:
    case G_DBUS_ERROR_SPAWN_SERVICE_NOT_FOUND:
    case G_DBUS_ERROR_SPAWN_SERVICE_INVALID:
      return true;
    default:
      return false;
  }
}

// The one place where a libsecret / D-Bus failure becomes the Client's text.
Error storage_error(ErrorPtr error) {
  if (!error) return Error{"Platform secure storage failure: unknown error"};
  const bool unreachable = is_unreachable(*error);
  if (g_dbus_error_is_remote_error(error.get())) g_dbus_error_strip_remote_error(error.get());
  const std::string detail = error->message != nullptr ? error->message : "unknown error";
  if (unreachable) return Error{"Couldn't access platform secure storage: " + detail};
  return Error{"Platform secure storage failure: " + detail};
}

class SecretServiceStore final : public CredentialStore {
 public:
  explicit SecretServiceStore(const std::string& application_identifier)
      : schema_name_(application_identifier) {
    schema_.name = schema_name_.c_str();
    schema_.flags = SECRET_SCHEMA_NONE;
    schema_.attributes[0] = {kTargetAttribute, SECRET_SCHEMA_ATTRIBUTE_STRING};
    schema_.attributes[1] = {kUserAttribute, SECRET_SCHEMA_ATTRIBUTE_STRING};
    schema_.attributes[2] = {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING};
  }

  Result<std::optional<std::string>> read(const std::string& target,
                                          const std::string& user) override {
    Result<Item> item = open_item(target, user);
    if (!item.ok()) return item.error();
    GError* raw_error = nullptr;
    ValuePtr value(secret_service_lookup_sync(item->service.get(), &schema_, item->attributes.get(),
                                              nullptr, &raw_error));
    if (raw_error != nullptr) return storage_error(ErrorPtr(raw_error));
    if (!value) return std::optional<std::string>();

    gsize length = 0;
    const gchar* bytes = secret_value_get(value.get(), &length);
    if (bytes == nullptr) return std::optional<std::string>(std::string());
    return std::optional<std::string>(std::string(bytes, length));
  }

  Status write(const std::string& target, const std::string& user,
               const std::string& value) override {
    Result<Item> item = open_item(target, user);
    if (!item.ok()) return item.error();
    GError* raw_error = nullptr;
    // secret_value_new copies into memory that libsecret clears on release.
    ValuePtr secret(
        secret_value_new(value.data(), static_cast<gssize>(value.size()), "text/plain"));
    const gboolean stored = secret_service_store_sync(
        item->service.get(), &schema_, item->attributes.get(), SECRET_COLLECTION_DEFAULT,
        target.c_str(), secret.get(), nullptr, &raw_error);
    if (!stored) return storage_error(ErrorPtr(raw_error));
    return {};
  }

  Status remove(const std::string& target, const std::string& user) override {
    Result<Item> item = open_item(target, user);
    if (!item.ok()) return item.error();
    GError* raw_error = nullptr;
    // FALSE without an error means there was nothing to remove.
    secret_service_clear_sync(item->service.get(), &schema_, item->attributes.get(), nullptr,
                              &raw_error);
    if (raw_error != nullptr) return storage_error(ErrorPtr(raw_error));
    return {};
  }

 private:
  // libsecret keeps one shared connection; this takes a reference to it,
  // making it on first use (and again after a failure).
  static ServicePtr connect(GError** error) {
    return ServicePtr(secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, error));
  }

  static AttributesPtr attributes_for(const std::string& target, const std::string& user) {
    AttributesPtr attributes(g_hash_table_new(g_str_hash, g_str_equal));
    g_hash_table_insert(attributes.get(), const_cast<char*>(kTargetAttribute),
                        const_cast<char*>(target.c_str()));
    g_hash_table_insert(attributes.get(), const_cast<char*>(kUserAttribute),
                        const_cast<char*>(user.c_str()));
    return attributes;
  }

  // What every operation starts from: a connection, and the attributes that
  // name the item.
  struct Item {
    ServicePtr service;
    AttributesPtr attributes;
  };
  static Result<Item> open_item(const std::string& target, const std::string& user) {
    GError* raw_error = nullptr;
    ServicePtr service = connect(&raw_error);
    if (!service) return storage_error(ErrorPtr(raw_error));
    return Item{std::move(service), attributes_for(target, user)};
  }

  std::string schema_name_;
  SecretSchema schema_{};
};

}  // namespace

std::unique_ptr<CredentialStore> make_credential_store(const std::string& application_identifier) {
  return std::make_unique<SecretServiceStore>(application_identifier);
}

}  // namespace vemtra::platform
