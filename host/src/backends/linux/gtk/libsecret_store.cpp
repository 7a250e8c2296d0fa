/*
 * Keeps the session token of one application identifier in the desktop's secret service, through
 * libsecret's blocking calls. Storing, looking up and clearing pass the same schema and
 * "application" attribute, so they all address the same item. Failures come back as a Result with
 * libsecret's message.
 */
#include <libsecret/secret.h>

#include "backends/linux/gtk/gtk_adapters.h"
#include "ports/secret_store.h"

namespace velumo::platform {
namespace {

const SecretSchema* token_schema() {
  // Static because callers get a pointer to it; the entry with the null name ends the attribute
  // list.
  static const SecretSchema schema = {
      "cz.qov.velumo.SessionToken",
      SECRET_SCHEMA_NONE,
      {{"application", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
      0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
  return &schema;
}

// Frees the error after copying its message, so the caller must not use the pointer again.
std::string take_error(GError* error) {
  std::string text = error && error->message ? error->message : "secret store failure";
  if (error) g_error_free(error);
  return text;
}

class LibsecretStore final : public SecretStore {
 public:
  explicit LibsecretStore(std::string identifier) : identifier_(std::move(identifier)) {}

  Result<void> remember(const std::string& token) override {
    GError* error = nullptr;
    // Storing with the same attributes replaces the earlier item.
    secret_password_store_sync(token_schema(), SECRET_COLLECTION_DEFAULT, "Velumo session", token.c_str(), nullptr,
                               &error, "application", identifier_.c_str(), nullptr);
    if (error) return fail(take_error(error));
    return {};
  }

  Result<std::optional<std::string>> recall() override {
    GError* error = nullptr;
    gchar* secret = secret_password_lookup_sync(token_schema(), nullptr, &error, "application", identifier_.c_str(), nullptr);
    if (error) return fail(take_error(error));
    // Null without an error means that no item matched: a successful but empty answer.
    if (!secret) return std::optional<std::string>{};
    std::string token(secret);
    secret_password_free(secret);  // wipes the copy libsecret made
    return std::optional<std::string>{std::move(token)};
  }

  Result<void> forget() override {
    GError* error = nullptr;
    secret_password_clear_sync(token_schema(), nullptr, &error, "application", identifier_.c_str(), nullptr);
    // The return value is ignored because it is also false when nothing matched; forgetting an
    // absent token succeeds.
    if (error) return fail(take_error(error));
    return {};
  }

 private:
  std::string identifier_;
};

}  // namespace

std::unique_ptr<SecretStore> make_libsecret_store(const std::string& identifier) {
  return std::make_unique<LibsecretStore>(identifier);
}

}  // namespace velumo::platform
