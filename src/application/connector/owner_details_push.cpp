/*
 * Sends the owner's detail records to the platform, but only those whose JSON changed since they
 * were last accepted. connector_detail_sync holds a hash per kind and ref, written only after the
 * platform took the record, so a failed run repeats what was not accepted. push_owner_details
 * collects the records in one database step, then posts the removals, then the kinds in kKinds
 * order, batch by batch, with no database step open during a post. Without the 'meta', 'backfill'
 * row, or when a rescan is due, item days and invoices are read for 90 days instead of two.
 */
#include "application/connector/owner_details_push.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <set>
#include <utility>

#include <fmt/format.h>

#include "application/alerts/owner_alerts.hpp"
#include "application/common/sums.hpp"
#include "application/connector/catalog.hpp"
#include "application/connector/worker.hpp"
#include "application/owner_details/item_sales.hpp"
#include "application/owner_details/losses.hpp"
#include "application/owner_details/orders.hpp"
#include "application/owner_details/purchasing.hpp"
#include "application/owner_details/shifts.hpp"
#include "application/owner_details/snapshots.hpp"
#include "application/reports/period.hpp"
#include "core/app_error.hpp"
#include "core/time_text.hpp"
#include "infrastructure/connector/transport.hpp"
#include "infrastructure/persistence/columns.hpp"
#include "infrastructure/persistence/sqlite.hpp"

namespace connector::worker {

namespace {

using core::AppError;

// The kinds in the order their batches are posted, with their batch sizes.
struct KindBatch {
    std::string_view kind;
    // The most records one body carries: 230 changed invoices go out as 100, 100 and 30.
    std::size_t batch;
};
// The posting loop visits only these kinds, so a new kind needs a row here and one in
// detail_json_key. The removed_ kinds are absent because they are posted separately.
constexpr std::array<KindBatch, 10> kKinds{{{"items", 31},
                                            {"stocktake", 31},
                                            {"waste", 31},
                                            {"shift", 31},
                                            {"invoice", 100},
                                            {"purchase", 100},
                                            {"supplier_payment", 100},
                                            {"suppliers", 31},
                                            {"stock", 31},
                                            {"alert", 100}}};

template <class T>
nlohmann::json value_of(const T& record) {
    try {
        return nlohmann::json(record);
    } catch (const nlohmann::json::exception& e) {
        throw AppError::from_json(e);
    }
}

// The date `days` before the local day of now at the offset.
std::string local_day_back(std::int32_t offset, std::int64_t days) {
    // The offset is added before the time is cut to whole days: at 23:30 UTC with an offset of
    // 7200 seconds the local day is already the next one.
    const auto now = std::chrono::system_clock::now() + std::chrono::seconds(offset);
    return days_ago_key(std::chrono::year_month_day{std::chrono::floor<std::chrono::days>(now)},
                        days);
}

enum class Posted : std::uint8_t { accepted, not_found };

}  // namespace

// Kept in memory only, so a restart of the program forgets it. push_owner_details reads it through
// full_rescan_due and sets it under its mutex in mark_full_pass.
Instant LAST_FULL_DETAIL_SCAN;

// The line break keeps the two parts apart: without it, kind "ab" with ref "c" and kind "a" with
// ref "bc" would give the same key.
std::string detail_key(std::string_view kind, std::string_view ref) {
    std::string key(kind);
    key += '\n';
    key += ref;
    return key;
}

std::optional<std::string> StoredDetails::hash(std::string_view kind, std::string_view ref) const {
    auto st = conn_.cached("SELECT hash FROM connector_detail_sync WHERE kind = ?1 AND ref = ?2");
    st.bind_all(kind, ref);
    // A damaged hash counts as no stored row: the record goes out and its row is overwritten.
    if (!st.step()) return std::nullopt;
    return db::column_text_if_readable(st, 0);
}

void queue_detail_if_changed(const StoredDetails& stored, std::vector<PendingDetailItem>& pending,
                             std::string_view kind, std::string ref, nlohmann::json value) {
    std::string hash = json_sha256_hex(value);
    // A missing stored hash is null and never equals the computed one, so a record not sent before
    // is queued.
    if (stored.hash(kind, ref) == hash) return;
    pending.push_back({std::move(ref), std::move(hash), std::string(kind), std::move(value)});
}

std::string detail_json_key(std::string_view kind) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 10> keys{{
        {"items", "itemsDays"},
        {"stocktake", "stocktakes"},
        {"waste", "waste"},
        {"shift", "shifts"},
        {"invoice", "invoices"},
        {"purchase", "purchases"},
        {"supplier_payment", "supplierPayments"},
        {"suppliers", "suppliers"},
        {"stock", "stock"},
        {"alert", "alerts"},
    }};
    for (const auto& [k, key] : keys)
        if (k == kind) return std::string(key);
    return "shifts";
}

// Tells whether a remembered ref still has its local record. A ref is a two-character prefix and a
// decimal id: "P-12" looks for row 12. On false the caller has the record removed on the platform,
// so an unknown kind or prefix and a failed query answer true. A ref that cannot be read as prefix
// and number answers false.
bool detail_ref_exists(db::Connection& conn, std::string_view kind, std::string_view ref) {
    if (ref.size() < 3) return false;
    std::string_view digits = ref.substr(2);
    if (digits.front() == '+') digits.remove_prefix(1);
    std::int64_t id = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), id);
    // The whole rest must be the number: in "P-12x" parsing stops at the x, and "P-+" leaves no
    // digits, so both answer false.
    if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size()) return false;
    const std::string_view prefix = ref.substr(0, 2);
    std::string_view sql;
    if (kind == "stocktake" && prefix == "P-") {
        // A session counts only while it is COMMITTED; one in another status is treated as gone.
        sql =
            "SELECT EXISTS(SELECT 1 FROM stocktaking_sessions WHERE id = ?1 AND status = "
            "'COMMITTED')";
    } else if (kind == "stocktake" && prefix == "R-") {
        sql =
            "SELECT EXISTS(SELECT 1 FROM raw_material_movements WHERE id = ?1 AND "
            "movement_type = 'STOCKTAKE')";
    } else if (kind == "waste" && prefix == "P-") {
        sql =
            "SELECT EXISTS(SELECT 1 FROM inventory_movements WHERE id = ?1 AND movement_type = "
            "'WASTE_SPOILED')";
    } else if (kind == "waste" && prefix == "R-") {
        sql =
            "SELECT EXISTS(SELECT 1 FROM raw_material_movements WHERE id = ?1 AND "
            "movement_type = 'WASTE')";
    } else {
        return true;
    }
    try {
        return db::query_value<std::int64_t>(conn, sql, id).value_or(0) == 1;
    } catch (const AppError&) {
        return true;
    }
}

// Returns how many records the platform accepted; removals are not counted, and a desk without
// access gives 0. A failed post other than a 404 is thrown, and the batches stored before it stay
// remembered.
std::uint64_t push_owner_details(const integration::WithDb& with_db,
                                 transport::ConnectorTransport& transport,
                                 platform::SecretStore& vault, std::int32_t utc_offset_seconds) {
    auto access = integration::load_connector_access(
        with_db, vault, "Missing access token during owner details push");
    if (!access) return 0;
    push_owner_data_reset(with_db, transport, vault, *access);
    // Read once for the whole run: the same value widens the range here and decides at the end
    // whether the pass is marked.
    const bool full_due = full_rescan_due(LAST_FULL_DETAIL_SCAN);

    // A record whose stored rows cannot be totalled is passed over with its refusal printed,
    // naming the row to correct: the platform keeps what it had of it, and every other record
    // goes. A failing step still ends the push.
    const sums::Skip skip = [](std::string_view record, const AppError& refusal) {
        print(fmt::format("Connector worker owner details {} passed over: {}", record,
                          refusal.fmt()));
    };
    std::vector<PendingDetailItem> pending;
    bool write_marker = false;
    with_db([&](db::Connection& conn) {
        const StoredDetails stored(conn);
        const bool backfilled = stored.contains("meta", "backfill");
        write_marker = !backfilled;
        const bool full = !backfilled || full_due;
        const std::int64_t n = full ? 90 : 2;
        const auto recent =
            reports::parse_date_range(local_day_back(utc_offset_seconds, n - 1),
                                      local_day_back(utc_offset_seconds, 0), utc_offset_seconds);
        for (std::int64_t i = n - 1; i >= 0; --i) {
            const std::string day = local_day_back(utc_offset_seconds, i);
            // The offset is looked up for each day, because a day on the other side of a clock
            // change can have another offset than today.
            const auto offset =
                static_cast<std::int32_t>(local_offset_on_day(day, utc_offset_seconds));
            sums::or_skip(skip, "items " + day, [&] {
                const auto items = owner_details::items_for_day(conn, day, offset);
                // An empty day that was never sent is passed over. One that was sent before goes
                // out with an empty list, so that the platform learns its earlier items are gone.
                if (items.empty() && !stored.contains("items", day)) return;
                queue_detail_if_changed(stored, pending, "items", day,
                                        nlohmann::json{{"date", day}, {"items", value_of(items)}});
            });
        }
        // Unlike recent, this window spans 90 days in every run. Stocktakes, waste, shifts,
        // payments and alerts are therefore read again each time, and the hash check keeps the
        // unchanged ones from being sent.
        const auto window =
            reports::parse_date_range(local_day_back(utc_offset_seconds, 89),
                                      local_day_back(utc_offset_seconds, 0), utc_offset_seconds);
        // Null on a full pass sets no lower limit on the change time; a short run passes the start
        // of yesterday.
        const std::optional<std::string> since =
            full ? std::nullopt : std::optional(recent.start_utc);
        for (const auto& order : owner_details::orders(conn, window.start_utc, recent.end_utc,
                                                       since, utc_offset_seconds, skip))
            queue_detail_if_changed(stored, pending, "invoice", std::to_string(order.id),
                                    value_of(order));
        // Stocktake and waste records of the window; refs remembered earlier that are neither
        // here nor behind a local record any more are removed on the platform.
        std::set<std::string> seen;
        for (const auto& stocktake : owner_details::stocktakes(
                 conn, window.start_utc, recent.end_utc, utc_offset_seconds, skip)) {
            // Noted whether or not the record changed, since an unchanged record must not be taken
            // for a removed one.
            seen.insert(detail_key("stocktake", stocktake.id));
            queue_detail_if_changed(stored, pending, "stocktake", stocktake.id,
                                    value_of(stocktake));
        }
        for (const auto& entry : owner_details::waste(conn, window.start_utc, recent.end_utc,
                                                      utc_offset_seconds, skip)) {
            seen.insert(detail_key("waste", entry.id));
            queue_detail_if_changed(stored, pending, "waste", entry.id, value_of(entry));
        }
        std::vector<PendingDetailItem> removals;
        {
            auto st = conn.cached(
                "SELECT kind, ref FROM connector_detail_sync WHERE kind IN ('stocktake', "
                "'waste')");
            // The refs are collected first and tested afterwards, so detail_ref_exists does not
            // run its queries while this one is still being stepped.
            std::vector<std::pair<std::string, std::string>> refs;
            // A row that does not name a kind and a record as texts is passed over.
            while (st.step()) {
                auto kind = db::column_text_if_readable(st, 0);
                auto ref = db::column_text_if_readable(st, 1);
                if (kind && ref) refs.emplace_back(std::move(*kind), std::move(*ref));
            }
            // A ref missing from seen is not yet a removal: a record older than the window, or one
            // passed over by skip, still has its local row and is kept.
            for (auto& [kind, ref] : refs)
                if (!seen.contains(detail_key(kind, ref)) && !detail_ref_exists(conn, kind, ref))
                    removals.push_back({std::move(ref), "",
                                        kind == "stocktake" ? "removed_stocktake" : "removed_waste",
                                        nullptr});
        }
        for (const auto& shift : owner_details::shifts(conn, window.start_utc, recent.end_utc,
                                                       utc_offset_seconds, skip))
            queue_detail_if_changed(stored, pending, "shift", std::to_string(shift.id),
                                    value_of(shift));
        for (const auto& purchase :
             owner_details::purchases(conn, local_day_back(utc_offset_seconds, 89),
                                      local_day_back(utc_offset_seconds, 0), recent.start_utc))
            queue_detail_if_changed(stored, pending, "purchase", std::to_string(purchase.id),
                                    value_of(purchase));
        for (const auto& payment : owner_details::supplier_payments(
                 conn, window.start_utc, recent.end_utc, utc_offset_seconds))
            queue_detail_if_changed(stored, pending, "supplier_payment", std::to_string(payment.id),
                                    value_of(payment));
        for (const auto& alert : alerts::build_owner_alerts(conn, window.start_utc, recent.end_utc,
                                                            utc_offset_seconds, skip))
            queue_detail_if_changed(stored, pending, "alert", alert.id, value_of(alert));
        // All suppliers form one record under the ref "all", so a change to one of them sends the
        // whole list again.
        sums::or_skip(skip, "suppliers", [&] {
            queue_detail_if_changed(
                stored, pending, "suppliers", "all",
                nlohmann::json{{"suppliers", value_of(owner_details::suppliers(conn))}});
        });
        // Also a single record, but outside or_skip: a failure here ends the push.
        queue_detail_if_changed(
            stored, pending, "stock", "raw_materials",
            nlohmann::json{{"items", value_of(owner_details::raw_materials_stock(conn))}});
        std::ranges::move(removals, std::back_inserter(pending));
    });

    // One body to the platform: accepted, or a 404 that ends the run quietly.
    const auto post = [&](const nlohmann::json& body) {
        const std::string text = body.dump();
        auto sent = send_with_refresh(transport, vault, "owner details push", with_db, *access,
                                      [&](const ConnectorAccess& a) {
                                          return transport.post_json(a.api_base_url, a.access_token,
                                                                     "owner-details", text);
                                      });
        if (sent) return Posted::accepted;
        const auto& error = sent.error();
        // A 404 arrives as a ConnectorNetwork error and must be picked out first, because
        // handle_transport_error would treat it as a network failure and mark the desk offline.
        if (error.is(AppError::Kind::ConnectorNetwork) && error.message().starts_with("HTTP 404"))
            return Posted::not_found;
        integration::handle_transport_error(with_db, vault, *access, error, "Owner details push");
        throw error;
    };
    // Called after a due pass and also on a 404, so that the next rescan is timed from there even
    // when nothing was accepted.
    const auto mark_full_pass = [] {
        std::lock_guard g(LAST_FULL_DETAIL_SCAN.mutex);
        LAST_FULL_DETAIL_SCAN.at = monotonic_now();
    };

    std::uint64_t count = 0;
    // These pointers, like those in records below, point into pending, which must not grow or
    // shrink from here on.
    std::vector<const PendingDetailItem*> removed;
    for (const auto& item : pending)
        if (item.kind.starts_with("removed_")) removed.push_back(&item);
    if (!removed.empty()) {
        nlohmann::json stocktakes = nlohmann::json::array();
        nlohmann::json waste = nlohmann::json::array();
        for (const auto* item : removed)
            (item->kind == "removed_stocktake" ? stocktakes : waste).push_back(item->ref);
        if (post({{"removed", {{"stocktakes", stocktakes}, {"waste", waste}}}}) ==
            Posted::not_found) {
            mark_full_pass();
            return 0;
        }
        // The rows are deleted only after the platform accepted the removal; until then they are
        // what lets a later run find the refs again.
        with_db([&](db::Connection& conn) {
            db::Transaction tx(conn);
            for (const auto* item : removed)
                db::run(conn, "DELETE FROM connector_detail_sync WHERE kind = ?1 AND ref = ?2",
                        item->kind == "removed_stocktake" ? "stocktake" : "waste", item->ref);
            tx.commit();
        });
    }
    for (const auto& [kind, size] : kKinds) {
        std::vector<const PendingDetailItem*> records;
        for (const auto& item : pending)
            if (item.kind == kind) records.push_back(&item);
        for (std::size_t start = 0; start < records.size(); start += size) {
            const std::size_t end = std::min(records.size(), start + size);
            nlohmann::json values;
            if (kind == "suppliers") {
                // The record is an object around the list, so the list is taken out; otherwise the
                // body would nest suppliers twice. This kind and stock queue at most one record
                // per run, so the first of the batch is all of it.
                values = records[start]->value["suppliers"];
            } else if (kind == "stock") {
                values = records[start]->value;
            } else {
                values = nlohmann::json::array();
                for (std::size_t i = start; i < end; ++i) values.push_back(records[i]->value);
            }
            if (post({{detail_json_key(kind), std::move(values)}}) == Posted::not_found) {
                mark_full_pass();
                return count;
            }
            with_db([&](db::Connection& conn) {
                db::Transaction tx(conn);  // one commit for the batch's rows
                const std::string stamp = time_text::now_utc_rfc3339();
                // If this step fails after the post was accepted, the old hashes remain and the
                // records are sent again by a later run.
                for (std::size_t i = start; i < end; ++i)
                    db::run(conn,
                            "INSERT INTO connector_detail_sync (kind, ref, hash, pushed_at) "
                            "VALUES (?1, ?2, ?3, ?4) ON CONFLICT(kind, ref) DO UPDATE SET "
                            "hash = excluded.hash, pushed_at = excluded.pushed_at",
                            records[i]->kind, records[i]->ref, records[i]->hash, stamp);
                tx.commit();
            });
            count += end - start;
        }
    }
    // Every kind went out: later runs may be short (two days of items, invoices changed since
    // yesterday) until the table is emptied again.
    if (write_marker)
        with_db([](db::Connection& conn) {
            // Reached only when no post failed or met a 404. A first pass that broke off leaves
            // the marker out, so the next run is full again, though the stored hashes spare it the
            // unchanged records already accepted.
            db::run(conn,
                    "INSERT OR REPLACE INTO connector_detail_sync (kind, ref, hash, pushed_at) "
                    "VALUES ('meta', 'backfill', 'done', ?1)",
                    time_text::now_utc_rfc3339());
        });
    if (full_due) mark_full_pass();
    return count;
}

}  // namespace connector::worker
