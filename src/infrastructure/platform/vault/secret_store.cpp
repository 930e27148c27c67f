/*
 * Reads, writes and deletes credentials with synchronous libsecret calls, so the calling thread
 * waits until the service answers. Each operation first checks the lengths, then copies the two
 * views into strings, since libsecret takes null-terminated text. All three pass the same schema
 * and the same attribute pair, which is how get and remove find what set stored. A failed call
 * fills a GError, which raise turns into the thrown CredentialStore error.
 */
#include "infrastructure/platform/vault/secret_store.hpp"

#include <cstddef>
#include <string>

#include <fmt/format.h>
#include <libsecret/secret.h>

#include "core/app_error.hpp"
#include "infrastructure/platform/vault/texts.hpp"

namespace platform {

namespace {

using vault_texts = core::texts::vault;

const SecretSchema* schema() {
    // DONT_MATCH_NAME makes lookups compare the attributes alone, so an item stored with the same
    // service and account under another schema name is found too. The entry with the null name
    // ends the attribute list.
    static const SecretSchema s = {"org.talvik.Credential",
                                   SECRET_SCHEMA_DONT_MATCH_NAME,
                                   {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                    {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                    {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
                                   0,
                                   nullptr,
                                   nullptr,
                                   nullptr,
                                   nullptr,
                                   nullptr,
                                   nullptr,
                                   nullptr};
    return &s;
}

// The number of UTF-16 code units of a UTF-8 text: one per character, two above U+FFFF.
std::size_t utf16_units(std::string_view text) {
    std::size_t units = 0;
    for (const char c : text) {
        const auto b = static_cast<unsigned char>(c);
        // Continuation bytes (10xxxxxx) add nothing, so each character counts at its lead byte.
        // "é" (C3 A9) gives 1; an emoji (F0 9F 98 80) gives 2, its surrogate pair.
        if ((b & 0xC0) != 0x80) units += b >= 0xF0 ? 2 : 1;
    }
    return units;
}

[[noreturn]] void too_long(std::string_view attribute, std::size_t limit) {
    throw core::AppError::CredentialStore(vault_texts::kAttributeTooLong, attribute, limit);
}

// Both limits count bytes, not characters. The target is as long as the "account.service" label
// that set builds: an account of 513 bytes passes and leaves 32253 for the service.
void check_entry(std::string_view service, std::string_view account) {
    const std::size_t target = account.size() + 1 + service.size();
    if (account.size() > 513) too_long("user", 513);
    if (target > 32767) too_long("target", 32767);
}

// No bus, no Secret Service on it, or a locked keyring: the vault cannot be reached at all.
// Anything else is the service failing.
[[noreturn]] void raise(GError* error) {
    const bool unreachable =
        error->domain == G_DBUS_ERROR || error->domain == G_IO_ERROR ||
        (error->domain == SECRET_ERROR && error->code == SECRET_ERROR_IS_LOCKED);
    // The message belongs to the error, so it is copied before the error is freed; both throws
    // below need it.
    std::string text = error->message != nullptr ? error->message : "unknown failure";
    g_error_free(error);
    if (unreachable) throw core::AppError::CredentialStore(vault_texts::kUnreachable, text);
    throw core::AppError::CredentialStore(vault_texts::kServiceFailed, text);
}

}  // namespace

std::optional<SecretText> VaultSecretStore::get(std::string_view service_view,
                                                std::string_view account_view) {
    check_entry(service_view, account_view);
    const std::string service(service_view), account(account_view);
    GError* error = nullptr;
    SecretValue* value = secret_password_lookup_binary_sync(
        schema(), nullptr, &error, "service", service.c_str(), "account", account.c_str(), nullptr);
    // The error is looked at first, because a null value alone only means that the pair has no
    // entry.
    if (error != nullptr) raise(error);
    if (value == nullptr) return std::nullopt;
    gsize length = 0;
    const gchar* bytes = secret_value_get(value, &length);
    std::optional<SecretText> secret;
    if (g_utf8_validate(bytes, static_cast<gssize>(length), nullptr))
        secret.emplace(std::string_view(bytes, length));
    // The value is ours alone: its bytes go before it does.
    wipe(const_cast<gchar*>(bytes), length);
    secret_value_unref(value);
    // Thrown only now, so that bytes which are not UTF-8 are wiped and released as well.
    if (!secret) throw core::AppError::CredentialStore(vault_texts::kNotUtf8);
    return secret;
}

void VaultSecretStore::set(std::string_view service_view, std::string_view account_view,
                           std::string_view secret_view) {
    check_entry(service_view, account_view);
    // Two bytes per unit: 1280 ASCII characters make exactly 2560 and fit, 1281 make 2562 and are
    // refused. Nothing has been sent yet, so an existing entry keeps its secret.
    if (utf16_units(secret_view) * 2 > 2560) too_long("password encoded as UTF-16", 2560);
    const std::string service(service_view), account(account_view);
    const std::string label = fmt::format("{}.{}", account, service);
    SecretValue* value =
        secret_value_new(secret_view.data(), static_cast<gssize>(secret_view.size()), "text/plain");
    GError* error = nullptr;
    secret_password_store_binary_sync(schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), value,
                                      nullptr, &error, "service", service.c_str(), "account",
                                      account.c_str(), nullptr);
    // Released before the error check, since raise does not return and the value would leak.
    secret_value_unref(value);
    if (error != nullptr) raise(error);
}

void VaultSecretStore::remove(std::string_view service_view, std::string_view account_view) {
    check_entry(service_view, account_view);
    const std::string service(service_view), account(account_view);
    GError* error = nullptr;
    // The returned flag is ignored: it is false without an error when nothing matched, and that
    // counts as removed.
    secret_password_clear_sync(schema(), nullptr, &error, "service", service.c_str(), "account",
                               account.c_str(), nullptr);
    if (error != nullptr) raise(error);
}

SecretStore& vault() {
    static VaultSecretStore store;
    return store;
}

}  // namespace platform
