/*
 * Counts wrong PINs per name in memory and refuses a name for a while after too many. Names pass
 * through guard_key, so spellings that differ in case or outer blanks share one entry.
 * check_locked only reads and throws while a lock runs; register_failure counts and sets the lock
 * but does not itself refuse, so a caller has to ask check_locked first. The table and its size
 * limit are guarded by one mutex, and the free functions at the end work on a single guard for the
 * process.
 */
#include "domain/pin_guard.hpp"

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "core/app_error.hpp"
#include "core/text.hpp"
#include "domain/texts.hpp"

namespace pin_guard {

namespace {

constexpr std::uint32_t kMaxFailures = 5;
constexpr std::chrono::seconds kLockDuration{300};

}  // namespace

std::string guard_key(std::string_view name) {
    return text::to_lower(text::trim_white_space(name));
}

core::AppError lockout_refusal(MonotonicClock::duration left) {
    const auto secs = std::chrono::duration_cast<std::chrono::seconds>(left).count();
    // Rounds up to whole minutes: 61 seconds are shown as 2, 120 also as 2.
    const auto minutes = secs / 60 + (secs % 60 != 0 ? 1 : 0);
    return core::AppError::Validation(core::texts::domain::kLockedOut, minutes);
}

// At least one entry, because with a limit of zero the loop in make_room would go on with an empty
// table and erase its end iterator.
Guard::Guard(Now now, std::size_t max_entries)
    : now_(std::move(now)), max_entries_(std::max<std::size_t>(max_entries, 1)) {}

// A running lock keeps an entry however old its last failure is; otherwise the idle time decides.
bool Guard::expired(const Entry& e, MonotonicClock::time_point now) const {
    const bool locked = e.state.locked_until && now < *e.state.locked_until;
    return !locked && now - e.last_failure >= kIdleExpiry;
}

// Called before a new name is added: drops the forgotten names, then, while the table is
// full, the name with the oldest wrong PIN among those not locked. Pushing a locked name out
// this way would take a table's worth of wrong names within its five minutes, and every attempt
// pays for a bcrypt check; even then the locked names go last.
void Guard::make_room(MonotonicClock::time_point now) {
    // The caller must hold the mutex, and must not keep an iterator across this call, as any entry
    // may be erased.
    std::erase_if(entries_, [&](const auto& kv) { return expired(kv.second, now); });
    while (entries_.size() >= max_entries_) {
        auto victim = entries_.end();
        bool victim_locked = true;
        for (auto it = entries_.begin(); it != entries_.end(); ++it) {
            const auto& st = it->second.state;
            const bool locked = st.locked_until && now < *st.locked_until;
            // An unlocked name beats a locked one, and within the same group the older failure
            // wins. With A locked at 10 s, B unlocked at 50 s and C unlocked at 20 s, the choice
            // moves from A to B to C.
            if (victim == entries_.end() || (victim_locked && !locked) ||
                (victim_locked == locked &&
                 it->second.last_failure < victim->second.last_failure)) {
                victim = it;
                victim_locked = locked;
            }
        }
        entries_.erase(victim);
    }
}

void Guard::check_locked(std::string_view name) const {
    const auto key = guard_key(name);
    std::lock_guard lock(mutex_);
    const auto it = entries_.find(key);
    if (it == entries_.end() || !it->second.state.locked_until) return;
    const auto now = now_();
    const auto until = *it->second.state.locked_until;
    // The lock is over at the very moment `until`. The entry and its count stay, since this method
    // changes nothing.
    if (now >= until) return;
    throw lockout_refusal(until - now);
}

void Guard::register_failure(std::string_view name) {
    auto key = guard_key(name);
    std::lock_guard lock(mutex_);
    const auto now = now_();
    auto it = entries_.find(key);
    if (it != entries_.end() && expired(it->second, now)) {
        // A forgotten name starts afresh, so this failure counts as its first.
        it->second = Entry{};
    } else if (it == entries_.end()) {
        make_room(now);
        it = entries_.emplace(std::move(key), Entry{}).first;
    }
    Entry& entry = it->second;
    entry.last_failure = now;
    // Stops at the maximum, since wrapping to zero would put the count below the limit again.
    if (entry.state.failures < UINT32_MAX) ++entry.state.failures;
    // Wrong PINs at 0, 10, 20, 30 and 40 s lock the name until 340 s. Each further failure moves
    // the end on, and one after the lock has run out locks again at once unless the entry has
    // expired.
    if (entry.state.failures >= kMaxFailures) entry.state.locked_until = now + kLockDuration;
}

void Guard::clear(std::string_view name) {
    const auto key = guard_key(name);
    std::lock_guard lock(mutex_);
    // Drops the count and any running lock together; an unknown name is no error.
    entries_.erase(key);
}

std::optional<PinAttemptState> Guard::state(std::string_view name) const {
    const auto key = guard_key(name);
    std::lock_guard lock(mutex_);
    const auto it = entries_.find(key);
    // An expired entry is reported as absent but stays in the table, so size() still counts it
    // until make_room or clear removes it.
    if (it == entries_.end() || expired(it->second, now_())) return std::nullopt;
    return it->second.state;
}

std::size_t Guard::size() const {
    std::lock_guard lock(mutex_);
    return entries_.size();
}

Guard& process_guard() {
    // Built on first use; the language makes that safe when several threads arrive at once.
    static Guard guard;
    return guard;
}

void check_locked(std::string_view name) { process_guard().check_locked(name); }
void register_failure(std::string_view name) { process_guard().register_failure(name); }
void clear(std::string_view name) { process_guard().clear(name); }

}  // namespace pin_guard
