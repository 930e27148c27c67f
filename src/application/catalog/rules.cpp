/*
 * These checks report failure only by throwing and change nothing, so a catalog write can call
 * them before it touches the database. A caller that gets control back may go on.
 */
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "application/auth/screens.hpp"
#include "application/auth/session_user.hpp"
#include "application/catalog/detail.hpp"
#include "application/catalog/texts.hpp"
#include "core/app_error.hpp"
#include "core/bounds.hpp"

namespace catalog {

namespace {

bool ascii_iequal_prefix(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != prefix[i]) return false;
    }
    return true;
}

}  // namespace

void require_catalog_screen(const auth::SessionUser& user) {
    permissions::require_screen(user, "CATALOG");
}

void check_price_cap(std::int64_t cents) {
    // A price typed with extra zeros is far more likely than a real item above one million.
    bounds::check(bounds::kPriceCents, cents);
}

void check_option_price(std::int64_t cents) {
    if (cents < 0) throw core::AppError::NegativeAmount();
    check_price_cap(cents);
}

void check_image_url(const std::optional<std::string>& url) {
    constexpr std::string_view scheme = "https://";
    // No address is allowed, but an empty string is not the same as none: it is shorter than the
    // scheme and is refused below.
    if (!url) return;
    if (!ascii_iequal_prefix(*url, scheme) || url->size() == scheme.size()) {
        throw core::AppError::Validation(core::texts::catalog::kImageUrl);
    }
}

}  // namespace catalog
