#include "application/catalog/rules.hpp"

#include "core/app_error.hpp"
#include "application/auth/screens.hpp"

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
    if (cents > kMaxPriceCents) throw core::AppError::Validation(kPriceTooHighText);
}

void check_option_price(std::int64_t cents) {
    if (cents < 0) throw core::AppError::NegativeAmount();
    check_price_cap(cents);
}

void check_image_url(const std::optional<std::string>& url) {
    constexpr std::string_view scheme = "https://";
    if (!url) return;
    if (!ascii_iequal_prefix(*url, scheme) || url->size() == scheme.size()) {
        throw core::AppError::Validation(kImageUrlText);
    }
}

}  // namespace catalog
