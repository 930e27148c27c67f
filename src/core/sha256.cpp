#include "core/sha256.hpp"

#include <openssl/evp.h>

namespace sha256 {

namespace {

// Kept for the process's life; where the fetch fails the old-style method still works.
const EVP_MD* method() {
    static const EVP_MD* const fetched = EVP_MD_fetch(nullptr, "SHA256", nullptr);
    return fetched != nullptr ? fetched : EVP_sha256();
}

}  // namespace

std::optional<Digest> digest(std::string_view bytes) {
    Digest out{};
    unsigned int len = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), out.data(), &len, method(), nullptr) != 1 ||
        len != out.size()) {
        return std::nullopt;
    }
    return out;
}

}  // namespace sha256
