/*
 * Keeps the POS screen's held carts as one JSON text in a single database row. Saving checks the
 * screen permission, then the size, then that the text is a JSON array, and replaces the row;
 * loading checks the same permission and returns the text. The quantity check is a separate
 * function that reads the text and stores nothing, and saving does not run it.
 */
#include "application/held_orders/held_orders.hpp"

#include <cstdint>
#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

#include "application/auth/screens.hpp"
#include "application/auth/session_user.hpp"
#include "application/held_orders/texts.hpp"
#include "core/app_error.hpp"
#include "core/bounds.hpp"
#include "infrastructure/persistence/sqlite.hpp"

namespace held_orders {

namespace {

// Valid JSON whose top-level value opens with '['. Checked without building the value, which
// is only tested and dropped.
bool is_json_array(std::string_view text) {
    // The four characters are the whitespace JSON allows before a value. The npos test must come
    // before text[first], which would otherwise read out of range on a blank text. An object fails
    // at the bracket test, and "[1" passes that but fails accept.
    const auto first = text.find_first_not_of(" \t\n\r");
    return first != std::string_view::npos && text[first] == '[' && nlohmann::json::accept(text);
}

}  // namespace

std::optional<core::AppError> line_quantity_fault(std::string_view payload_json) {
    // A list past its size is refused by the save before anything reads it.
    if (payload_json.size() > kMaxPayloadBytes) return std::nullopt;
    // With exceptions off, broken JSON gives a discarded value, which is not an array and so ends
    // in "no fault" below.
    const auto list = nlohmann::json::parse(payload_json, nullptr, false);
    if (!list.is_array()) return std::nullopt;
    const auto& bound = bounds::kLineQuantity;
    for (const auto& held : list) {
        // contains comes before [] because reading a missing key of a const object is undefined in
        // nlohmann::json.
        if (!held.is_object() || !held.contains("cart") || !held["cart"].is_array()) continue;
        for (const auto& line : held["cart"]) {
            if (!line.is_object() || !line.contains("quantity")) continue;
            const auto& q = line["quantity"];
            std::optional<core::AppError> fault;
            // Unsigned has to be tested first, since is_number_integer is true for unsigned values
            // too. Read as int64, 18446744073709551615 would turn into -1 and no longer look too
            // large.
            if (q.is_number_unsigned()) {
                if (q.get<std::uint64_t>() > static_cast<std::uint64_t>(bound.max))
                    fault = bounds::refusal(bound);
            } else if (q.is_number_integer()) {
                // The parser keeps an integer as signed only when it is written with a minus sign,
                // so this branch sees the negative ones.
                fault = bounds::fault(bound, q.get<std::int64_t>());
            } else if (q.is_number_float() &&
                       !(q.get<double>() <= static_cast<double>(bound.max))) {
                fault = bounds::refusal(bound);
            }
            // The first fault found ends the search, so one refusal is reported however many lines
            // are wrong.
            if (fault) return fault;
        }
    }
    return std::nullopt;
}

void save_held_orders(db::Connection& conn, std::string_view payload_json,
                      const auth::SessionUser& user) {
    permissions::require_screen(user, "POS");
    // The size is judged before the text is parsed, so an oversized list costs no parse.
    if (payload_json.size() > kMaxPayloadBytes)
        throw core::AppError::Validation(core::texts::held_orders::kTooMany);
    if (!is_json_array(payload_json))
        throw core::AppError::Validation(core::texts::held_orders::kNotUnderstood);
    // The id is always 1, so the first save inserts and each later one hits the conflict and
    // overwrites that row.
    db::run(conn,
            "INSERT INTO held_orders_state (id, payload_json, updated_by, updated_at) "
            "VALUES (1, ?1, ?2, datetime('now')) "
            "ON CONFLICT(id) DO UPDATE SET payload_json = excluded.payload_json, "
            "updated_by = excluded.updated_by, updated_at = excluded.updated_at",
            payload_json, user.user_id);
}

std::string load_held_orders(db::Connection& conn, const auth::SessionUser& user) {
    permissions::require_screen(user, "POS");
    return db::query_value<std::string>(conn,
                                        "SELECT payload_json FROM held_orders_state WHERE id = 1")
        .value_or("[]");
}

}  // namespace held_orders
