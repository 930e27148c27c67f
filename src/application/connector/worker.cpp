/*
 * Keeps the desk in step with the ordering platform: supervise runs a cycle, waits and starts over
 * until it is stopped. A cycle pulls the new orders, takes each into the local database and
 * answers it, then sends the outbox, the menu and, less often, the owner pushes. The pull goes
 * through send_with_refresh, which falls back on refresh_access_token after a 401. An unpairing
 * can come while a platform call is under way, so those calls run outside with_db, and the pairing
 * is checked again inside it before an answer is stored. The console sink, the token refresh and
 * the owner-push stamp each have their own mutex.
 */
#include "application/connector/worker.hpp"

#include <algorithm>
#include <chrono>
#include <exception>
#include <iostream>
#include <mutex>
#include <thread>

#include <fmt/format.h>

#include "application/connector/catalog.hpp"
#include "application/connector/intake.hpp"
#include "application/connector/outbox.hpp"
#include "application/connector/owner_details_push.hpp"
#include "application/connector/owner_reports.hpp"
#include "application/connector/texts.hpp"
#include "core/app_error.hpp"
#include "core/time_text.hpp"
#include "infrastructure/persistence/columns.hpp"
#include "infrastructure/persistence/sqlite.hpp"
#include "infrastructure/platform/invoke.hpp"
#include "infrastructure/platform/vault/secret_store.hpp"

namespace connector::worker {

namespace {

using core::AppError;
using texts = core::texts::connector;
using K = AppError::Kind;

// Guards console_sink and stays locked while the sink runs, so lines from different threads do not
// mix. The mutex is not recursive: a sink that calls print or set_console would block itself.
std::mutex console_mutex;
Console console_sink;

// One refresh at a time in the whole process: two tasks that were both refused with the same
// single-use refresh token would otherwise spend it twice, and the second would revoke a
// desk that the first had just renewed.
std::mutex refresh_mutex;

// When the cycle last ran the owner pushes; only the cycle reads and writes it.
Instant owner_push_stamp;

// What the acknowledgement and the order notice take from the stored order row rather than from
// the platform's copy of the order.
struct LocalOrder {
    std::int64_t total_cents = 0;
    std::string order_status;
    std::string payment_status;
    std::optional<std::string> customer_name;
};

}  // namespace

void set_console(Console console) {
    std::lock_guard g(console_mutex);
    console_sink = std::move(console);
}

void print(std::string_view line) {
    std::lock_guard g(console_mutex);
    if (console_sink) {
        console_sink(line);
    } else {
        std::cerr << line << '\n' << std::flush;
    }
}

OrderNotifier emit_inbound_order_event(platform::EventSink* sink) {
    // An empty notifier is tested by pull_orders, which then builds no notice at all. Otherwise
    // the lambda keeps the bare pointer, so the sink must outlive every copy of the notifier.
    if (sink == nullptr) return {};
    return [sink](const connector_json::ExternalOrderNoticeDto& notice) {
        sink->emit_text("inbound-order-received", connector_json::serialize_order_notice(notice));
    };
}

void refresh_access_token(ConnectorTransport& transport, platform::SecretStore& vault,
                          std::string_view label, const WithDb& with_db, ConnectorAccess& access) {
    // Held through the platform call and the vault writes, so a waiting task sees their result in
    // the check below. The database lock is taken while this one is held; calling this function
    // from inside a with_db callback would take the two in the opposite order and could deadlock.
    std::lock_guard serial(refresh_mutex);
    // Two tasks refused with token A: the first stores B, the second then finds B in the vault,
    // takes it and spends no refresh token. An empty vault entry does not count as renewed and
    // goes on to the refresh.
    if (auto stored = vault.get(integration::kVaultService, access.access_account);
        stored && *stored != access.access_token) {
        access.access_token = std::move(*stored);
        return;
    }
    const auto refresh = vault.get(integration::kVaultService, access.refresh_account);
    const auto revoke = [&](std::string reason) {
        with_db([&](db::Connection& conn) {
            integration::revoke_connection(conn, access.pairing(), vault, reason);
        });
    };
    // With nothing to trade the platform is not asked; the link is revoked before the error
    // leaves.
    if (!refresh) {
        revoke(fmt::format("Missing refresh token on 401 during {}", label));
        throw AppError::ConnectorUnauthorized(texts::kNoRefreshToken);
    }
    connector_json::RefreshTokenResponseDto answer;
    try {
        answer = transport.refresh_token(
            access.api_base_url,
            connector_json::RefreshTokenRequestDto{*refresh, access.device_id});
    } catch (const AppError& e) {
        // Only these two kinds mean that the platform refused the refresh token itself, and both
        // leave as ConnectorForbidden. Any other failure, such as an unreachable platform, marks
        // the desk offline and is thrown on unchanged, with the tokens kept for a later try.
        if (e.is(K::ConnectorUnauthorized) || e.is(K::ConnectorForbidden)) {
            revoke(fmt::format("Refresh token rejected on 401 during {}", label));
            throw AppError::ConnectorForbidden(texts::kRevoked);
        }
        with_db([](db::Connection& conn) { integration::mark_offline(conn); });
        throw;
    }
    // Stored only while the desk is still paired with this device and still holds the refresh
    // token just spent, under the lock an unpairing or a new pairing takes: one that came
    // during the wait ended this link, and its tokens must not come back.
    bool stored = false;
    with_db([&](db::Connection& conn) {
        if (!integration::paired_with(conn, access.pairing())) return;
        // A refresh token missing from the vault compares unequal too, so an emptied vault also
        // keeps the new tokens out.
        if (vault.get(integration::kVaultService, access.refresh_account) != refresh) return;
        // The new refresh token first: once the platform has issued it the old one is spent,
        // and losing it would revoke the desk at the next 401.
        if (answer.refresh_token)
            vault.set(integration::kVaultService, access.refresh_account, *answer.refresh_token);
        // An answer without a new refresh token leaves the stored one in place; the access token
        // is replaced either way.
        vault.set(integration::kVaultService, access.access_account, answer.access_token);
        stored = true;
    });
    // The caller's copy changes only once the vault holds the token. Otherwise the throw keeps
    // send_with_refresh from sending its second call for a link that has ended.
    if (stored) access.access_token = std::move(answer.access_token);
    if (!stored) throw AppError::ConnectorUnauthorized(texts::kPairingEnded);
}

// Each fetched order ends in one of three ways: refused by the intake and rejected, taken in and
// acknowledged, or taken in but unreadable and left unanswered. A failed answer is noted in the
// summary's errors and the loop goes on, while an ended pairing stops the pull. Replayed orders
// count only as pulled: of 5 fetched with 1 refused and 1 replayed, the summary says pulled 5,
// ingested 3, rejected 1.
PullOrdersSummary pull_orders(const WithDb& with_db, ConnectorTransport& transport,
                              platform::SecretStore& vault, const OrderNotifier& notifier) {
    PullOrdersSummary summary;
    auto access = integration::load_connector_access(
        with_db, vault, "Missing access token in OS credential vault during pull");
    // No access gives an all-zero summary, not an error, so run_cycle treats it like a good pull.
    if (!access) return summary;
    // A refresh replaces the token inside access, so the answers sent further down carry the new
    // one. Those are single sends without a refresh of their own: a 401 there ends in the
    // summary's errors.
    auto pulled = send_with_refresh(
        transport, vault, "order pull", with_db, *access, [&](const ConnectorAccess& a) {
            return transport.pull_orders(a.api_base_url, a.access_token, 20);
        });
    if (!pulled) {
        // Reached only by failures of the call itself. A failed refresh is thrown past this point,
        // as refresh_access_token has already dealt with the state of the pairing.
        integration::handle_transport_error(with_db, vault, *access, pulled.error(), "Order pull");
        throw pulled.error();
    }
    const auto fetched = std::move(*pulled);
    // An unpairing or a pairing with another device during the fetch ended the link it was made
    // for: nothing of its answer is taken in or answered (the platform offers the orders again
    // to whoever is paired now). Checked under the lock before the mark and before each intake.
    bool still_paired = true;
    with_db([&](db::Connection& conn) {
        still_paired = integration::paired_with(conn, access->pairing());
        if (still_paired) integration::mark_online(conn);
    });
    if (!still_paired) throw AppError::ConnectorUnauthorized(texts::kNotPaired);
    summary.pulled = fetched.size();
    for (const auto& order : fetched) {
        const std::string text = connector_json::serialize_inbound_order(order);
        const auto& id = order.external_order_id;
        std::optional<integration::InboundIngestResult> result;
        std::optional<AppError> refusal;
        with_db([&](db::Connection& conn) {
            still_paired = integration::paired_with(conn, access->pairing());
            if (!still_paired) return;
            // Caught inside the callback, so that only the intake's own refusal becomes a
            // rejection. An error from with_db or from the pairing check leaves the pull and
            // rejects nothing.
            try {
                result = integration::ingest_inbound_order(conn, text);
            } catch (const AppError& e) {
                refusal = e;
            }
        });
        // Orders handled earlier in the loop stay taken in; this one and those after it get no
        // answer.
        if (!still_paired) throw AppError::ConnectorUnauthorized(texts::kNotPaired);
        bool answered = false;
        if (refusal) {
            ++summary.rejected;
            const auto code = integration::rejection_code_for(*refusal);
            try {
                transport.reject_order(access->api_base_url, access->access_token, id,
                                       connector_json::OrderRejectRequestDto{
                                           std::string(code.code), refusal->fmt(), code.retryable});
                answered = true;
            } catch (const AppError& f) {
                print(fmt::format("Failed to reject order {}: {}", id, f.fmt()));
                summary.errors.push_back(fmt::format("Reject failed for {}: {}", id, f.fmt()));
            }
        } else {
            // An order whose local row cannot be read is not acknowledged: the platform offers
            // it again on the next pull, and acknowledging guessed values would tell the
            // customer a total the desk never agreed to.
            std::optional<LocalOrder> local;
            // Stands when the query runs but finds no row; an exception puts its own text here.
            std::string read_failure = "no local order row";
            try {
                with_db([&](db::Connection& conn) {
                    auto st = conn.cached(
                        "SELECT total_cents, order_status, payment_status, customer_name "
                        "FROM orders WHERE id = ?1");
                    st.bind_all(result->order_id);
                    if (st.step())
                        local = LocalOrder{db::column_int64(st, 0), db::column_text(st, 1),
                                           db::column_text(st, 2), db::column_opt_text(st, 3)};
                });
            } catch (const std::exception& e) {
                read_failure = e.what();
            }
            if (local) {
                try {
                    transport.ack_order(
                        access->api_base_url, access->access_token, id,
                        connector_json::OrderAckRequestDto{result->order_id, result->order_number,
                                                           local->total_cents, local->order_status,
                                                           local->payment_status});
                    answered = true;
                } catch (const AppError& f) {
                    // The order stays in the local database with its acked_at unset, and a new one
                    // is still announced below.
                    print(fmt::format("Failed to ACK order {}: {}", id, f.fmt()));
                    summary.errors.push_back(fmt::format("ACK failed for {}: {}", id, f.fmt()));
                }
            } else {
                print(fmt::format("Failed to read local order {} of {}: {}", result->order_id, id,
                                  read_failure));
                summary.errors.push_back(fmt::format("ACK failed for {}: {}", id, read_failure));
                // These values serve only the notice below. They never reach the platform, because
                // answered stays false; an order without an expected total is announced with 0.
                local = LocalOrder{order.expected_total_cents.value_or(0), "COMPLETED", "PAID",
                                   order.customer_name};
            }
            // An order that an earlier pull already took in is acknowledged again above, but
            // neither counted nor announced a second time.
            if (!result->replayed) {
                ++summary.ingested;
                if (notifier) {
                    // The order is already stored, so a failing notifier must not keep the
                    // remaining orders from being taken in and answered.
                    try {
                        notifier(connector_json::ExternalOrderNoticeDto{
                            id, result->order_id, result->order_number, local->customer_name,
                            local->total_cents, order.order_type, time_text::now_utc_rfc3339()});
                    } catch (const std::exception&) {
                    }
                }
            }
        }
        // Holds after a rejection as well as after an acknowledgement; where no row has the id,
        // the update changes nothing. A failure is dropped because the platform already has its
        // answer.
        if (answered) {
            try {
                with_db([&](db::Connection& conn) {
                    db::run(conn,
                            "UPDATE integration_inbound_orders SET acked_at = ?1 "
                            "WHERE external_order_id = ?2",
                            time_text::now_utc_rfc3339(), id);
                });
            } catch (const std::exception&) {
            }
        }
    }
    return summary;
}

// A pull error is kept aside until the outbox and the catalog have had their turn, and only then
// thrown. Just AppError is held back this way: any other exception leaves at once, skips the
// remaining steps and ends in the supervisor's catch-all.
PullOrdersSummary run_cycle(const OrderNotifier& notifier, ConnectorTransport& transport,
                            platform::SecretStore& vault, const WithDb& with_db) {
    std::optional<PullOrdersSummary> summary;
    std::optional<AppError> pull_failure;
    try {
        summary = pull_orders(with_db, transport, vault, notifier);
    } catch (const AppError& e) {
        print(fmt::format("Connector worker poll error: {}", e.fmt()));
        pull_failure = e;
    }
    // The order events and the menu go out whatever the pull did.
    try {
        flush_outbox(with_db, transport, vault);
    } catch (const AppError& e) {
        print(fmt::format("Connector worker outbox flush error: {}", e.fmt()));
    }
    try {
        sync_catalog(transport, vault, with_db, false);
    } catch (const AppError& e) {
        print(fmt::format("Connector worker catalog sync error: {}", e.fmt()));
    }
    // Past this line the pull succeeded, so summary holds a value for both returns below.
    if (pull_failure) throw *pull_failure;
    {
        std::lock_guard g(owner_push_stamp.mutex);
        const auto now = monotonic_now();
        // The age is cut to whole seconds: 299.9 s counts as 299 and skips the pushes, 300.0 s
        // runs them. An empty stamp, as at the start of the process, runs them at once.
        if (owner_push_stamp.at &&
            std::chrono::floor<std::chrono::seconds>(now - *owner_push_stamp.at).count() <= 299)
            return *summary;
        // Stamped before the pushes, so the mutex need not be held during their platform calls; a
        // failed reports push empties the stamp again.
        owner_push_stamp.at = now;
    }
    const auto offset = static_cast<std::int32_t>(time_text::local_utc_offset_seconds());
    try {
        push_owner_reports(with_db, transport, vault, offset);
    } catch (const AppError& e) {
        print(fmt::format("Connector worker owner reports error: {}", e.fmt()));
        // The next cycle with a good pull tries both owner pushes again.
        std::lock_guard g(owner_push_stamp.mutex);
        owner_push_stamp.at.reset();
    }
    // Runs even when the reports push has failed. A failure here leaves the stamp alone, so after
    // good reports the next try comes once the 300 s have passed.
    try {
        push_owner_details(with_db, transport, vault, offset);
    } catch (const AppError& e) {
        print(fmt::format("Connector worker owner details error: {}", e.fmt()));
    }
    return *summary;
}

void forget_owner_push() {
    std::lock_guard g(owner_push_stamp.mutex);
    owner_push_stamp.at.reset();
}

// Called outside the supervisor's try, where an exception would end the loop. A missing row and a
// failed read therefore both give nothing, which wait_seconds turns into 5.
std::optional<std::int64_t> read_poll_interval(const WithDb& with_db) noexcept {
    try {
        std::optional<std::int64_t> interval;
        with_db([&](db::Connection& conn) {
            interval = db::query_value<std::int64_t>(
                conn, "SELECT poll_interval_seconds FROM integration_connection WHERE id = 1");
        });
        return interval;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::uint64_t wait_seconds(std::optional<std::int64_t> interval,
                           std::optional<std::uint64_t> hint) {
    // Clamped while still signed, as a negative interval cast first would become a huge wait.
    // Stored 0 gives 1 and stored 300 gives 60. The hint can only lengthen the wait and is not
    // clamped: with 5 stored, a hint of 3 gives 5 and a hint of 90 gives 90.
    const std::int64_t clamped = std::clamp<std::int64_t>(interval.value_or(5), 1, 60);
    const auto base = static_cast<std::uint64_t>(clamped);
    return hint && *hint > base ? *hint : base;
}

// Blocks the calling thread. The default cycle uses with_db, vault and notifier by reference, so
// they must live until this returns, not just until stop is set: a running cycle is finished
// first, and a wait ends after the current tick.
void supervise(const WithDb& with_db, const std::shared_ptr<std::atomic<bool>>& stop,
               const std::shared_ptr<ConnectorTransport>& transport, platform::SecretStore& vault,
               const OrderNotifier& notifier, SupervisorHooks hooks) {
    const auto cycle = hooks.cycle ? hooks.cycle : std::function<void()>([&] {
        run_cycle(notifier, *transport, vault, with_db);
    });
    // A second a tick: a process that sits idle wakes for its connector once a second at most.
    const auto tick = hooks.tick ? hooks.tick : std::function<void()>([] {
        std::this_thread::sleep_for(std::chrono::seconds(1));
    });
    while (!stop->load()) {
        // Read before the cycle, so an interval changed during it counts from the next one; the
        // platform's hint is read after the cycle.
        const auto interval = read_poll_interval(with_db);
        try {
            cycle();
        } catch (const AppError& e) {
            // A failed pull shows twice on the console, since run_cycle prints it as a poll error
            // before throwing it.
            print(fmt::format("Connector worker cycle error: {}", e.fmt()));
        } catch (...) {
            print("Connector worker task panicked; supervisor recovered loop.");
        }
        const std::uint64_t ticks = wait_seconds(interval, transport->next_poll_hint());
        for (std::uint64_t i = 0; i < ticks && !stop->load(); ++i) tick();
    }
}

}  // namespace connector::worker
