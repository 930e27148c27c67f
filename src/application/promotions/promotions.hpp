#pragma once
// The stored promotions: the list of the back office, the ones that apply at a local moment,
// the validated save and the removal.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "application/auth/session_user.hpp"
#include "application/promotions/records.hpp"
#include "core/time_text.hpp"
#include "infrastructure/persistence/sqlite.hpp"

namespace promotions {

// Every promotion, or the active ones only: active first, then newest first, with their item
// lists and usage totals. Throws core::AppError::Database.
std::vector<PromotionDto> query_promotions(db::Connection& conn, bool active_only);

// All promotions for the back office. The owner, or the "PROMOTIONS" screen
// (core::AppError::AccessDenied); core::AppError::Database.
std::vector<PromotionDto> list_promotions(db::Connection& conn, const auth::SessionUser& caller);

// The active promotions that apply at `now`, newest first. core::AppError::Database.
std::vector<PromotionDto> list_active_now(db::Connection& conn,
                                          const time_text::LocalDateTime& now);

// Validates, stores the normalised promotion with its items and an audit row in one
// transaction, and answers it as the list shows it. core::AppError::AccessDenied,
// core::AppError::Validation (every refusal of the form, a coupon in use, an unknown id),
// core::AppError::Database.
PromotionDto save_promotion(db::Connection& conn, const SavePromotionDto& input,
                            const auth::SessionUser& caller);

// Deletes a promotion no sale used, switches off one that sales used, in one transaction with
// its audit row. An id that names no promotion is refused ("العرض ده مش موجود.") and writes
// nothing. core::AppError::AccessDenied, core::AppError::Validation, core::AppError::Database.
void delete_promotion(db::Connection& conn, std::int64_t promotion_id,
                      const auth::SessionUser& caller);

// A coupon code as the till compares it: trimmed, upper-cased, its digits as ASCII ones, so a
// code typed on an Arabic keyboard is the code printed on the voucher.
std::string coupon_key(std::string_view typed);

// The id of the promotion, active or not, other than `except`, whose coupon code has the same
// key as this one. core::AppError::Database.
std::optional<std::int64_t> find_promotion_by_coupon(db::Connection& conn, std::string_view code,
                                                     std::optional<std::int64_t> except = {});

}  // namespace promotions
