/*
 * Moves queued events to the platform in batches and keeps the state of each in its table row. A
 * flush loads the access, lists the due rows, posts them as one body between two database steps,
 * and marks the rows by the answer. A rejected event is retried after a growing delay until it
 * becomes FAILED; when the whole request fails, the batch is only put off. Each UPDATE requires
 * status PENDING, so a row already SENT or FAILED is not changed here.
 */
#include "application/connector/outbox.hpp"

#include <algorithm>
#include <mutex>
#include <utility>

#include <fmt/format.h>

#include "application/connector/worker.hpp"
#include "core/app_error.hpp"
#include "core/time_text.hpp"
#include "infrastructure/connector/transport.hpp"
#include "infrastructure/persistence/columns.hpp"
#include "infrastructure/persistence/sqlite.hpp"

namespace integration {

namespace {

// One UPDATE per id; a row that cannot be marked is left for the next flush.
template <class... A>
void mark_each(db::Connection& conn, std::string_view sql, const std::vector<std::int64_t>& ids,
               const A&... args) {
    // The id is bound after args, so it takes the last parameter number in sql: ?2 for the sent
    // mark, ?3 for the failed one.
    for (const auto id : ids) {
        try {
            db::run(conn, sql, args..., id);
        } catch (const core::AppError&) {
        }
    }
}

}  // namespace

std::vector<OutboxEventDto> list_pending_outbox(db::Connection& conn, std::int64_t limit) {
    // A row without next_attempt_at is due at once. The times are compared as texts, which works
    // because the delays set below also come from SQLite's datetime() and share its format.
    auto st = conn.cached(
        "SELECT id, entity_type, entity_id, action, payload_json, status, retry_count, "
        "last_error, created_at, updated_at FROM cloud_sync_outbox WHERE status = 'PENDING' "
        "AND (next_attempt_at IS NULL OR next_attempt_at <= datetime('now')) "
        "ORDER BY id ASC LIMIT ?1");
    st.bind_all(limit);
    std::vector<OutboxEventDto> rows;
    while (st.step())
        rows.push_back({db::column_int64(st, 0), db::column_text(st, 1), db::column_text(st, 2),
                        db::column_text(st, 3), db::column_text(st, 4), db::column_text(st, 5),
                        db::column_int64(st, 6), db::column_opt_text(st, 7), db::column_text(st, 8),
                        db::column_text(st, 9)});
    return rows;
}

void mark_outbox_sent(db::Connection& conn, const std::vector<std::int64_t>& ids) {
    if (ids.empty()) return;
    mark_each(conn,
              "UPDATE cloud_sync_outbox SET status = 'SENT', sent_at = ?1, updated_at = ?1, "
              "last_error = NULL WHERE id = ?2 AND status = 'PENDING'",
              ids, time_text::now_utc_rfc3339());
}

void mark_outbox_failed(db::Connection& conn, const std::vector<std::int64_t>& ids,
                        std::string_view error) {
    // SQLite evaluates the right-hand sides with the row's old values, so retry_count + 1 is the
    // number of this failure in all three places. The first four rejections wait 2, 4, 6 and 8
    // seconds; the fifth finds retry_count 4 and sets FAILED, after which the row is no longer
    // listed.
    mark_each(conn,
              "UPDATE cloud_sync_outbox SET retry_count = retry_count + 1, last_error = ?1, "
              "next_attempt_at = datetime('now', '+' || ((retry_count + 1) * 2) || ' seconds'), "
              "status = CASE WHEN retry_count + 1 >= 5 THEN 'FAILED' ELSE 'PENDING' END, "
              "updated_at = ?2 WHERE id = ?3 AND status = 'PENDING'",
              ids, error, time_text::now_utc_rfc3339());
}

// Leaves retry_count alone, so a network outage does not use up the tries that lead to FAILED.
void defer_outbox(db::Connection& conn, const std::vector<std::int64_t>& ids,
                  std::string_view error) {
    const std::string now = time_text::now_utc_rfc3339();
    for (const auto id : ids)
        db::run(conn,
                "UPDATE cloud_sync_outbox SET last_error = ?1, next_attempt_at = "
                "datetime('now', '+30 seconds'), updated_at = ?2 WHERE id = ?3 AND status = "
                "'PENDING'",
                error, now, id);
}

}  // namespace integration

namespace connector::worker {

namespace {

std::mutex flush_mutex;

struct BatchRequest {
    std::vector<integration::OutboxEventDto> events;
    static constexpr std::string_view record_name = "PushOutboxBatchRequestDto";
    static constexpr auto wire =
        std::tuple{connector_json::wire("events", "", &BatchRequest::events)};
};

}  // namespace

integration::OutboxFlushResultDto flush_outbox(const integration::WithDb& with_db,
                                               transport::ConnectorTransport& transport,
                                               platform::SecretStore& vault) {
    // Held through the whole flush, the network call included, so that a second flush lists rows
    // only after the first has marked its own.
    std::lock_guard serial(flush_mutex);
    integration::OutboxFlushResultDto result;
    auto access = integration::load_connector_access(
        with_db, vault, "Missing access token in OS credential vault during outbox flush");
    if (!access) return result;
    BatchRequest batch;
    with_db(
        [&](db::Connection& conn) { batch.events = integration::list_pending_outbox(conn, 50); });
    if (batch.events.empty()) return result;
    result.pending_count = batch.events.size();
    std::vector<std::int64_t> ids;
    for (const auto& e : batch.events) ids.push_back(e.id);
    const std::string body = connector_json::write(batch);

    auto answer = send_with_refresh(
        transport, vault, "outbox flush", with_db, *access, [&](const ConnectorAccess& a) {
            return transport.push_events(a.api_base_url, a.access_token, body);
        });
    if (!answer) {
        const auto& error = answer.error();
        // The state of the link is settled before the rows are put off, so a failing deferral
        // cannot prevent the revocation or the offline mark.
        integration::handle_transport_error(with_db, vault, *access, error, "Outbox flush");
        // A failed deferral is swallowed: the rows it did not reach stay PENDING as they were, and
        // the error of the request remains the one reported.
        try {
            with_db(
                [&](db::Connection& conn) { integration::defer_outbox(conn, ids, error.fmt()); });
        } catch (const core::AppError&) {
        }
        // A 403 is thrown to the caller; other failures are returned in the result, with the whole
        // batch counted as failed.
        if (error.is(core::AppError::Kind::ConnectorForbidden)) throw error;
        result.failed_count = result.pending_count;
        result.errors.push_back(error.fmt());
        return result;
    }

    // Only events of this batch are marked: an id the platform names that was not sent now
    // is no answer about it. One named both synced and failed is taken as failed, so that a
    // rejected event never becomes SENT and is never purged unsent.
    const auto failed_ids = answer->failed_event_ids.value_or(std::vector<std::int64_t>{});
    const auto in = [](const std::vector<std::int64_t>& list, std::int64_t id) {
        return std::ranges::find(list, id) != list.end();
    };
    // With ids 4, 5 and 6, synced 4 and 5, and failed 5 and 9, sent becomes 4 and failed becomes
    // 5. Event 6, named in neither list, stays PENDING and goes out again in a later flush.
    std::vector<std::int64_t> sent;
    std::vector<std::int64_t> failed;
    for (const auto id : ids) {
        if (in(failed_ids, id)) {
            failed.push_back(id);
        } else if (in(answer->synced_event_ids, id)) {
            sent.push_back(id);
        }
    }
    with_db([&](db::Connection& conn) {
        integration::mark_outbox_sent(conn, sent);
        if (!failed_ids.empty())
            integration::mark_outbox_failed(conn, failed, "Platform rejected outbox event");
    });
    result.synced_count = answer->synced_event_ids.size();
    result.failed_count = failed_ids.size();
    if (!failed_ids.empty())
        result.errors.push_back(fmt::format("Platform rejected {} events", failed_ids.size()));
    return result;
}

}  // namespace connector::worker
