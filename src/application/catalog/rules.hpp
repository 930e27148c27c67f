#pragma once
// The checks that every catalog write shares: who may change the catalog, how high a price may
// go, and which picture addresses may reach the online menu.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "application/auth/session_user.hpp"

namespace catalog {

// A price typed with extra zeros is far more likely than a real item above one million.
inline constexpr std::int64_t kMaxPriceCents = 100'000'000;
inline constexpr std::string_view kPriceTooHighText =
    "السعر أكبر من المسموح (أقصى سعر 1,000,000 ج). غالباً اتكتب بأصفار زيادة.";
inline constexpr std::string_view kImageUrlText = "رابط الصورة يجب أن يبدأ بـ https://";

// An owner passes; anyone else needs the "CATALOG" screen. Throws core::AppError::AccessDenied.
void require_catalog_screen(const auth::SessionUser& user);

// Throws core::AppError::Validation with the price text when the price is above the cap.
void check_price_cap(std::int64_t cents);

// A modifier option's price: never negative (core::AppError::NegativeAmount), then the cap.
void check_option_price(std::int64_t cents);

// The online menu shows pictures only over an encrypted link: a given address must start with
// "https://" (any letter case) and name something after it. Throws core::AppError::Validation.
void check_image_url(const std::optional<std::string>& url);

}  // namespace catalog
