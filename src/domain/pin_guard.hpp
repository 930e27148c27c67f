#pragma once
// The PIN lockout guard: the checks around every PIN verification, one guard table per process.
//
// After five wrong PINs in a row for one name, every attempt for that name is refused for five
// minutes; once a lock has run out, each further wrong PIN locks again at once until a right
// PIN clears the name. The state is in memory only, so a restart forgets every count and lock.
// The table is bounded: a name whose last wrong PIN lies a day back, and which is not locked,
// is forgotten, and past kMaxEntries names the one with the oldest wrong PIN goes (a locked
// name only when every name is locked), so wrong names cannot grow it without end.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "core/app_error.hpp"

namespace pin_guard {

using MonotonicClock = std::chrono::steady_clock;
using Now = std::function<MonotonicClock::time_point()>;

inline constexpr std::chrono::hours kIdleExpiry{24};
inline constexpr std::size_t kMaxEntries = 10'000;

struct PinAttemptState {
    std::uint32_t failures = 0;  // wrong PINs since the key was last cleared
    std::optional<MonotonicClock::time_point> locked_until;
};

// The guard key of a name: trimmed of Unicode white space, fully lower-cased, so that names
// differing only in case or surrounding spaces share one state.
std::string guard_key(std::string_view name);

// One guard table. The process uses one (process_guard); tests make their own with a clock
// they move by hand, and a smaller bound where they fill the table.
class Guard {
public:
    explicit Guard(
        Now now = [] { return MonotonicClock::now(); }, std::size_t max_entries = kMaxEntries);

    // Throws core::AppError::Validation with the lockout message while the name is locked.
    void check_locked(std::string_view name) const;
    // Counts one wrong PIN; from the fifth on, (re)locks the name for five minutes.
    void register_failure(std::string_view name);
    // Forgets the name.
    void clear(std::string_view name);

    std::optional<PinAttemptState> state(std::string_view name) const;
    // Names the table holds, forgotten ones not yet dropped included.
    std::size_t size() const;

private:
    struct Entry {
        PinAttemptState state;
        MonotonicClock::time_point last_failure;
    };
    bool expired(const Entry& e, MonotonicClock::time_point now) const;
    void make_room(MonotonicClock::time_point now);

    Now now_;
    std::size_t max_entries_;
    mutable std::mutex mutex_;
    std::unordered_map<std::string, Entry> entries_;
};

// The lockout's refusal for the whole minutes left, rounded up from the whole seconds left.
core::AppError lockout_refusal(MonotonicClock::duration left);

// The process-wide guard, created at first use.
Guard& process_guard();

void check_locked(std::string_view name);
void register_failure(std::string_view name);
void clear(std::string_view name);

}  // namespace pin_guard
