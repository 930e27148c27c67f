#pragma once
// SHA-256 through OpenSSL, the algorithm looked up once for the process: a digest named by the
// old-style method looks it up in the provider's tables anew each time, which costs more than
// hashing a short text (a session token, a request's canonical text).

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace sha256 {

using Digest = std::array<std::uint8_t, 32>;

// Nothing when OpenSSL fails; its error stays queued for the caller to read.
std::optional<Digest> digest(std::string_view bytes);

}  // namespace sha256
