#pragma once
// The owner's daily reports on the platform: the notice of a practice-data reset that every
// owner push delivers first, the push of each recent or changed day's profit report whose
// content the platform does not hold yet, and the day functions the owner pushes share. The
// instants of the owner pushes run on one monotonic clock that tests can move.

#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "application/connector/connection.hpp"

namespace connector::transport {
class ConnectorTransport;
}

namespace connector::worker {

using MonotonicClock = std::chrono::steady_clock;

// The steady clock plus what tests moved it by.
MonotonicClock::time_point monotonic_now();
void move_monotonic_clock(std::chrono::seconds by);
// For tests whose steps must fall within a span of that clock however long the machine takes
// over them: while held, it stands still but for what they move it by.
void hold_monotonic_clock(bool held);

// A process-wide optional instant behind its own mutex, empty at start and never stored.
struct Instant {
    std::mutex mutex;
    std::optional<MonotonicClock::time_point> at;
};

// The last full pass of the reports push.
extern Instant LAST_FULL_REPORT_SCAN;

// True when the instant is empty or at least 6 h old.
bool full_rescan_due(Instant& last);

// The UTC offset in force at local noon of the day, when `offset` is the machine's offset now
// (a summer day seen in winter gets its summer offset); any other offset comes back unchanged,
// as does a day that is no date.
long local_offset_on_day(std::string_view day, long offset);

// "%Y-%m-%d" of the date n days before.
std::string days_ago_key(std::chrono::year_month_day date, std::int64_t n);

// Tells the platform of a practice-data reset while its marker is pending; a 404 counts as
// told. Touches no connection state; a token refreshed here stays in `access`.
void push_owner_data_reset(const integration::WithDb& with_db,
                           transport::ConnectorTransport& transport, platform::SecretStore& vault,
                           integration::ConnectorAccess& access);

// The reports of today and yesterday (90 days on a full pass, or when every stored day is
// dirty) and of every dirty day, sent 31 a request when their hash changed. Returns the days
// the platform accepted; 0 when not paired.
std::uint64_t push_owner_reports(const integration::WithDb& with_db,
                                 transport::ConnectorTransport& transport,
                                 platform::SecretStore& vault, std::int32_t utc_offset_seconds);

}  // namespace connector::worker
