// The vault against gnome-keyring's Secret Service on a private session bus.

#include "infrastructure/platform/vault/secret_store.hpp"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <libsecret/secret.h>

#include "core/app_error.hpp"
#include "support/held.hpp"
#include "support/keyring.hpp"

// Runs the secret store through storing, reading, replacing and removing entries, and checks the
// exact errors it gives for oversized, non-text and unreachable data. The fixture demands a
// keyring before each test, and each test uses service names of its own, so entries left behind by
// one do not disturb another. Expected failures pass through one helper that turns the error into
// text to compare.
extern char** environ;

namespace {

using platform::VaultSecretStore;

class Vault : public ::testing::Test {
protected:
    void SetUp() override { TALVIK_REQUIRE_KEYRING(); }
    VaultSecretStore store;
};

// Only core::AppError becomes text; any other exception escapes and fails the test. An action that
// succeeds gives "no failure", so a missing error shows up as a plain mismatch.
std::string failure_of(auto&& action) {
    try {
        action();
    } catch (const core::AppError& e) {
        return e.fmt();
    }
    return "no failure";
}

// The observer lambda captures nothing, so it reports through these two; the test resets them
// before installing it.
std::atomic<std::size_t> handed_back_bytes{0};
std::atomic<bool> handed_back_dirty{false};

// The observer sees each buffer of the secret text as the text left it, before the allocator's
// own wipe: a text that does not wipe what it held shows the token there.
TEST_F(Vault, ASecretReadBackLeavesOnlyZerosBehind) {
    const std::string service = "talvik_test_wipe";
    // 48 characters exceed the small-string buffers of the common standard libraries, so a string
    // holding the token needs a heap buffer.
    const std::string token(48, 't');
    store.set(service, "wiped", token);
    handed_back_bytes = 0;
    handed_back_dirty = false;
    platform::observe_handed_back([](const char* data, std::size_t size) {
        handed_back_bytes += size;
        for (std::size_t i = 0; i < size; ++i)
            if (data[i] != 0) handed_back_dirty = true;
    });
    EXPECT_EQ(store.get(service, "wiped"), token);
    platform::observe_handed_back(nullptr);
    store.remove(service, "wiped");
    // Without this count the next check would also pass if the observer had never been called.
    EXPECT_GE(handed_back_bytes.load(), token.size());
    EXPECT_FALSE(handed_back_dirty.load());
}

TEST_F(Vault, StoresReplacesAndRemovesEntries) {
    const std::string service = "talvik_test_vault";
    // A missing entry reads as nullopt, which differs from the stored empty string further down,
    // and removing it is no error, even twice.
    EXPECT_EQ(store.get(service, "never:stored"), std::nullopt);
    store.remove(service, "never:stored");
    store.remove(service, "never:stored");

    store.set(service, "access_token:D1", "first");
    store.set(service, "access_token:D1", "second \xd9\x85");
    EXPECT_EQ(store.get(service, "access_token:D1"), "second \xd9\x85");
    // The same account under another service is a separate entry: writing or removing one leaves
    // the other as it was.
    store.set(service + "_other", "access_token:D1", "elsewhere");
    EXPECT_EQ(store.get(service, "access_token:D1"), "second \xd9\x85");
    EXPECT_EQ(store.get(service + "_other", "access_token:D1"), "elsewhere");

    store.set(service, "empty", "");
    EXPECT_EQ(store.get(service, "empty"), "");

    store.remove(service, "access_token:D1");
    EXPECT_EQ(store.get(service, "access_token:D1"), std::nullopt);
    EXPECT_EQ(store.get(service + "_other", "access_token:D1"), "elsewhere");
}

TEST_F(Vault, TheLimitsOfTheDeskVault) {
    const std::string service = "talvik_test_limits";
    // 1280 ASCII characters are 1280 UTF-16 units of two bytes, exactly the 2560 that the message
    // below calls chars; 1281 would need 2562.
    store.set(service, "long", std::string(1280, 'a'));
    EXPECT_EQ(test_support::held(store.get(service, "long")).size(), 1280u);
    // Characters above U+FFFF take two UTF-16 units each.
    EXPECT_EQ(failure_of([&] { store.set(service, "long", std::string(1281, 'b')); }),
              "Credential store error: Attribute 'password encoded as UTF-16' is longer than "
              "platform limit of 2560 chars");
    std::string emoji;
    // 641 of these make 1282 units, or 2564 bytes, just over the limit, though 641 characters
    // counted as one unit each would fit.
    for (int i = 0; i < 641; ++i) emoji += "\xf0\x9f\x98\x80";
    EXPECT_NE(failure_of([&] { store.set(service, "long", emoji); }), "no failure");
    // Both refused writes must leave the earlier value in place.
    EXPECT_EQ(test_support::held(store.get(service, "long")).size(), 1280u);
    // The account name is checked on reading too: 514 is refused here, and 513 is accepted below.
    EXPECT_EQ(failure_of([&] { store.get(service, std::string(514, 'u')); }),
              "Credential store error: Attribute 'user' is longer than platform limit of 513 "
              "chars");
    store.set(service, std::string(513, 'u'), "fits");
    EXPECT_EQ(store.get(service, std::string(513, 'u')), "fits");
}

TEST_F(Vault, AnEntryThatIsNotTextIsRefused) {
    // The entry is written through libsecret directly, under the service and account attributes,
    // to plant bytes that are not text.
    static const SecretSchema schema = {"org.talvik.Credential",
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
    // The bytes 0xff and 0xfe never occur in valid UTF-8.
    SecretValue* value = secret_value_new("\xff\xfe", 2, "application/octet-stream");
    GError* error = nullptr;
    secret_password_store_binary_sync(&schema, SECRET_COLLECTION_DEFAULT, "raw", value, nullptr,
                                      &error, "service", "talvik_test_raw", "account", "raw",
                                      nullptr);
    // Released before the assertion, which would leave the test early on failure.
    secret_value_unref(value);
    // The message is evaluated only when the assertion fails, so a null error is never
    // dereferenced.
    ASSERT_EQ(error, nullptr) << error->message;
    EXPECT_EQ(failure_of([&] { store.get("talvik_test_raw", "raw"); }),
              "Credential store error: Data is not UTF-8 encoded");
}

// Run in a child process on a bus without the service (libsecret keeps the first bus it meets).
TEST(VaultWithoutService, EveryCallSaysTheVaultCannotBeReached) {
    TALVIK_ON_BARE_BUS();
    VaultSecretStore store;
    // All three calls run before the first check, and one that did not throw would yield "no
    // failure" and miss the prefix.
    for (const auto& text : {failure_of([&] { store.get("talvik_test", "a"); }),
                             failure_of([&] { store.set("talvik_test", "a", "s"); }),
                             failure_of([&] { store.remove("talvik_test", "a"); })})
        EXPECT_TRUE(
            text.starts_with("Credential store error: Couldn't access platform secure storage: "))
            << text;
}

}  // namespace
