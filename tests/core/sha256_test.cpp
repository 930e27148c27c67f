/*
 * Compares SHA-256 digests with known hex values for an empty text, a short one and one of 1000
 * bytes.
 */
#include "core/sha256.hpp"

#include <string>

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <gtest/gtest.h>

namespace {

// The standard's own vectors, and a text longer than one block.
TEST(Sha256, DigestsMatchTheKnownVectors) {
    const struct {
        std::string text;
        const char* hex;
    } cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {std::string(1000, 'a'),
         "41edece42d63e8d9bf515a9ba6932e1c20cbc9f5a5d134645adb5db1b9737ea3"},
    };
    for (const auto& c : cases) {
        const auto digest = sha256::digest(c.text);
        // Stops the test here if there is no digest, because the next line dereferences it.
        ASSERT_TRUE(digest.has_value()) << c.text.size();
        // Two digits per byte keep leading zeros, so 32 bytes give 64 characters.
        EXPECT_EQ(fmt::format("{:02x}", fmt::join(*digest, "")), c.hex) << c.text.size();
    }
}

}  // namespace
