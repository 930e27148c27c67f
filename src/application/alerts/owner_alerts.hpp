#pragma once
// The owner alerts: short Arabic notices about cash and stock events of a period that the
// owner should look at, derived on demand from what the shift, sale and drawer features wrote.
// Nothing about an alert is stored; the thresholds are fixed.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "application/common/sums.hpp"
#include "core/fields.hpp"

namespace db {
class Connection;
}  // namespace db

namespace alerts {

using core::field;
using core::to_json;

// An absent shift or amount is written as null, never left out.
struct OwnerAlertDto {
    std::string id{};        // the kind, a colon and the event's reference
    std::string kind{};      // SHIFT_VARIANCE, MATERIAL_SHORTAGE, PAYMENT_CHANGED, BIG_PAYOUT,
                             // CASH_REFUND, FAILED_SALES
    std::string severity{};  // MEDIUM or HIGH
    std::string date{};      // the local day of the event, "%Y-%m-%d"
    std::string at{};        // UTC, "%Y-%m-%dT%H:%M:%SZ"
    std::optional<std::int64_t> shift_id{};
    std::string cashier{};  // "—" when the user is gone
    std::optional<std::int64_t> amount_cents{};
    std::string title{};
    std::string detail{};

    bool operator==(const OwnerAlertDto&) const = default;
    static constexpr auto fields = std::tuple{field("id", &OwnerAlertDto::id),
                                              field("kind", &OwnerAlertDto::kind),
                                              field("severity", &OwnerAlertDto::severity),
                                              field("date", &OwnerAlertDto::date),
                                              field("at", &OwnerAlertDto::at),
                                              field("shiftId", &OwnerAlertDto::shift_id),
                                              field("cashier", &OwnerAlertDto::cashier),
                                              field("amountCents", &OwnerAlertDto::amount_cents),
                                              field("title", &OwnerAlertDto::title),
                                              field("detail", &OwnerAlertDto::detail)};
};

// The alerts of [start_utc, end_utc) (both "%Y-%m-%d %H:%M:%S", the bounds of a report period),
// local days at the offset, newest first and by id among equal times. Opens no transaction.
// Throws core::AppError::Database; no partial list. An alert whose stored row cannot be
// totalled (a shift's variance beyond 64 bits) is left out and handed to `skip` with the row to
// correct; without `skip` its ArithmeticOverflow ends the read.
std::vector<OwnerAlertDto> build_owner_alerts(db::Connection& conn, const std::string& start_utc,
                                              const std::string& end_utc,
                                              std::int32_t utc_offset_seconds,
                                              const sums::Skip& skip = {});

// The cash of the payment list under `key` ("before" or "after"): the "amount_cents" of the
// elements whose "method" is "CASH"; 0 for anything that is not such a list, and an amount that
// is no 64-bit integer adds 0.
std::int64_t parse_payment_split(const nlohmann::json& details, std::string_view key);

}  // namespace alerts
