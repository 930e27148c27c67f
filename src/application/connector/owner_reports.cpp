#define USE_OS_TZDB 1
#include "application/connector/owner_reports.hpp"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <ctime>
#include <map>
#include <optional>
#include <set>
#include <thread>
#include <utility>
#include <vector>

#include <date/tz.h>
#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "application/common/helpers.hpp"
#include "application/common/sums.hpp"
#include "application/connector/worker.hpp"
#include "application/owner_details/report_value.hpp"
#include "application/reports/period.hpp"
#include "application/reports/profit.hpp"
#include "core/app_error.hpp"
#include "core/time_text.hpp"
#include "infrastructure/connector/transport.hpp"
#include "infrastructure/persistence/columns.hpp"
#include "infrastructure/persistence/sqlite.hpp"

namespace connector::worker {

namespace {

using core::AppError;

std::atomic<std::int64_t> clock_moved_seconds{0};
// The steady clock's reading while held, in its own ticks; 0 while it runs.
std::atomic<MonotonicClock::rep> clock_held_at{0};

constexpr std::int64_t kFullWindowDays = 90;
constexpr std::int64_t kShortWindowDays = 2;
constexpr std::size_t kDaysPerRequest = 31;

// A day's row as the read found it: its hash when both it and the stamp are text, and what
// each held, byte for byte, for the write to compare against.
struct StoredDay {
    std::optional<std::string> hash;
    std::string hash_held;
    std::string stamp_held;
};

struct PendingDay {
    std::string day;
    std::string hash;
    nlohmann::json report;
    std::optional<StoredDay> read;  // the row as it stood before the build
};

// What a column of a report row holds, byte for byte and with its storage class, as text that
// is always readable: a damaged value compares equal to itself.
#define REPORT_ROW_HELD(column) "typeof(" column ") || ':' || hex(" column ")"

std::chrono::year_month_day today_at(std::int32_t offset) {
    const auto now = std::chrono::system_clock::now() + std::chrono::seconds(offset);
    return std::chrono::year_month_day{std::chrono::floor<std::chrono::days>(now)};
}

// A day a report can be built for at the offset it is built with.
bool report_day(const std::string& day, std::int32_t utc_offset_seconds) {
    const auto offset = static_cast<std::int32_t>(local_offset_on_day(day, utc_offset_seconds));
    return reports::read_date_range(day, day, offset).has_value();
}

bool idle(const reports::ProfitReportDto& r) {
    return r.orders_count == 0 && r.refunds_cents == 0 && r.expenses_cents == 0 &&
           r.payroll_cents == 0 && r.waste_cents == 0 && r.shifts.empty();
}

}  // namespace

Instant LAST_FULL_REPORT_SCAN;

MonotonicClock::time_point monotonic_now() {
    const auto held = clock_held_at.load();
    const auto base = held != 0 ? MonotonicClock::time_point(MonotonicClock::duration(held))
                                : MonotonicClock::now();
    return base + std::chrono::seconds(clock_moved_seconds.load());
}

void move_monotonic_clock(std::chrono::seconds by) { clock_moved_seconds += by.count(); }

void hold_monotonic_clock(bool held) {
    clock_held_at = held ? MonotonicClock::now().time_since_epoch().count() : 0;
}

bool full_rescan_due(Instant& last) {
    std::lock_guard g(last.mutex);
    return !last.at || monotonic_now() - *last.at >= std::chrono::seconds(21600);
}

long local_offset_on_day(std::string_view day, long offset) {
    if (offset != time_text::local_utc_offset_seconds()) return offset;
    const auto days = time_text::parse_iso_date(day);
    if (!days) return offset;
    const std::chrono::year_month_day ymd{std::chrono::sys_days{std::chrono::days{*days}}};
    const int y = static_cast<int>(ymd.year());
    const unsigned m = static_cast<unsigned>(ymd.month());
    const unsigned d = static_cast<unsigned>(ymd.day());
    try {
        const auto noon = date::local_days{date::year{y} / date::month{m} / date::day{d}} +
                          std::chrono::hours(12);
        // The zone the C library uses: TZ when set, else the system's.
        const char* tz = std::getenv("TZ");
        const auto* zone = tz != nullptr && *tz != '\0'
                               ? date::locate_zone(*tz == ':' ? tz + 1 : tz)
                               : date::current_zone();
        const auto info = zone->get_info(noon);
        if (info.result != date::local_info::unique) return offset;
        return static_cast<long>(info.first.offset.count());
    } catch (const std::exception&) {
        return offset;
    }
}

std::string days_ago_key(std::chrono::year_month_day date, std::int64_t n) {
    return reports::day_text(std::chrono::sys_days{date} - std::chrono::days{n});
}

void push_owner_data_reset(const integration::WithDb& with_db,
                           transport::ConnectorTransport& transport, platform::SecretStore& vault,
                           integration::ConnectorAccess& access) {
    std::int64_t pending = 0;
    with_db([&](db::Connection& conn) {
        pending = db::query_value<std::int64_t>(
                      conn,
                      "SELECT COUNT(*) FROM connector_detail_sync WHERE kind = 'meta' AND "
                      "ref = 'reset_pending'")
                      .value_or(0);
    });
    if (pending <= 0) return;
    auto told = send_with_refresh(
        transport, vault, "owner data reset", with_db, access, [&](const ConnectorAccess& a) {
            return transport.post_json(a.api_base_url, a.access_token, "owner-data/reset", "{}");
        });
    if (!told && !(told.error().is(AppError::Kind::ConnectorNetwork) &&
                   told.error().message().starts_with("HTTP 404")))
        throw told.error();
    with_db([](db::Connection& conn) {
        db::run(conn,
                "DELETE FROM connector_detail_sync WHERE kind = 'meta' AND ref = 'reset_pending'");
    });
}

std::uint64_t push_owner_reports(const integration::WithDb& with_db,
                                 transport::ConnectorTransport& transport,
                                 platform::SecretStore& vault, std::int32_t utc_offset_seconds) {
    auto access = integration::load_connector_access(
        with_db, vault, "Missing access token during owner reports push");
    if (!access) return 0;
    push_owner_data_reset(with_db, transport, vault, *access);
    const bool full = full_rescan_due(LAST_FULL_REPORT_SCAN);

    // Which days, and what each stored row held: read once, before any build. Each day is then
    // built under its own hold of the lock, so a counter sale waits for one day's report at
    // most, never for the whole window; what a row held at this read is what the reply's write
    // compares against (a mark since then changed it, and the day goes out again later).
    // A row whose day is no date a report can be built for names no day and is passed over; a
    // row of a day whose hash or stamp is not well-formed text holds nothing to compare with,
    // so its day is built and sent and the row overwritten. A day whose stored rows cannot be
    // totalled is passed over with its refusal printed, naming the row to correct. So one
    // damaged row never stops the owner's reports. A failing step still ends the push.
    std::map<std::string, std::optional<StoredDay>> stored;
    std::set<std::string> days;
    with_db([&](db::Connection& conn) {
        bool all_dirty = true;
        {
            auto st = conn.cached("SELECT day, hash, pushed_at, " REPORT_ROW_HELD(
                "hash") ", " REPORT_ROW_HELD("pushed_at") " FROM connector_report_sync");
            while (st.step()) {
                auto day = db::column_text_if_readable(st, 0);
                if (!day || !report_day(*day, utc_offset_seconds)) continue;
                auto hash = db::column_text_if_readable(st, 1);
                const auto pushed_at = db::column_text_if_readable(st, 2);
                if (hash == "dirty") {
                    days.insert(*day);
                } else if (hash) {
                    all_dirty = false;
                }
                if (!pushed_at) hash.reset();
                stored.insert_or_assign(
                    std::move(*day),
                    StoredDay{std::move(hash), db::column_text(st, 3), db::column_text(st, 4)});
            }
        }
        const std::int64_t window = all_dirty || full ? kFullWindowDays : kShortWindowDays;
        const auto today = today_at(utc_offset_seconds);
        for (std::int64_t i = 0; i < window; ++i) days.insert(days_ago_key(today, i));
    });

    std::vector<PendingDay> pending;
    for (const auto& day : days) {
        with_db([&](db::Connection& conn) {
            std::optional<StoredDay> read;
            if (const auto it = stored.find(day); it != stored.end()) read = it->second;
            const auto offset =
                static_cast<std::int32_t>(local_offset_on_day(day, utc_offset_seconds));
            reports::ProfitReportDto report;
            const auto passed_over = [](std::string_view of, const AppError& refusal) {
                print(fmt::format("Connector worker owner report of {} passed over: {}", of,
                                  refusal.fmt()));
            };
            if (!sums::or_skip(passed_over, day, [&] {
                    report = reports::build_profit_report(conn, day, day, offset);
                }))
                return;
            if (idle(report) && !read) return;
            nlohmann::json value;
            std::string text;
            try {
                value = connector_json::serialize_profit_report(report);
                text = value.dump();
            } catch (const nlohmann::json::exception& e) {
                throw AppError::from_json(e);
            }
            std::string hash = helpers::sha256_text_hex(text);
            if (read && read->hash == hash) return;
            pending.push_back({day, std::move(hash), std::move(value), std::move(read)});
        });
        // The lock does not queue its waiters: without a pause here this thread takes it back
        // for the next day before a waiting sale has woken up, day after day.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }

    std::uint64_t count = 0;
    for (std::size_t start = 0; start < pending.size(); start += kDaysPerRequest) {
        const std::size_t end = std::min(pending.size(), start + kDaysPerRequest);
        nlohmann::json days = nlohmann::json::array();
        for (std::size_t i = start; i < end; ++i)
            days.push_back({{"date", pending[i].day}, {"report", pending[i].report}});
        const std::string body = nlohmann::json{{"days", std::move(days)}}.dump();
        auto sent = send_with_refresh(transport, vault, "owner reports push", with_db, *access,
                                      [&](const ConnectorAccess& a) {
                                          return transport.post_json(a.api_base_url, a.access_token,
                                                                     "reports", body);
                                      });
        if (!sent) {
            integration::handle_transport_error(with_db, vault, *access, sent.error(),
                                                "Owner reports push");
            throw sent.error();
        }
        // A day marked again while the request travelled keeps its mark: its row is replaced
        // only while it still holds what was read before the build.
        // One transaction for the batch's rows: one commit, not one per day, while the lock is
        // held.
        with_db([&](db::Connection& conn) {
            db::Transaction tx(conn);
            const std::string stamp = time_text::now_utc_rfc3339();
            for (std::size_t i = start; i < end; ++i) {
                const auto& p = pending[i];
                if (p.read) {
                    db::run(conn,
                            "UPDATE connector_report_sync SET hash = ?2, pushed_at = ?3 "
                            "WHERE day = ?1 AND " REPORT_ROW_HELD("hash") " = ?4 "
                            "AND " REPORT_ROW_HELD("pushed_at") " = ?5",
                            p.day, p.hash, stamp, p.read->hash_held, p.read->stamp_held);
                } else {
                    // No row: one a mark wrote meanwhile is kept.
                    db::run(conn,
                            "INSERT INTO connector_report_sync (day, hash, pushed_at) "
                            "VALUES (?1, ?2, ?3) ON CONFLICT(day) DO NOTHING",
                            p.day, p.hash, stamp);
                }
            }
            tx.commit();
        });
        count += end - start;
    }
    if (full) {
        std::lock_guard g(LAST_FULL_REPORT_SCAN.mutex);
        LAST_FULL_REPORT_SCAN.at = monotonic_now();
    }
    return count;
}

}  // namespace connector::worker

#undef REPORT_ROW_HELD
