#include "domain/pin_guard.hpp"

#include <fmt/format.h>

#include "core/app_error.hpp"
#include "core/text.hpp"

namespace pin_guard {

std::string guard_key(std::string_view name) {
    return text::to_lower(text::trim_white_space(name));
}

std::string lockout_message(MonotonicClock::duration left) {
    const auto secs = std::chrono::duration_cast<std::chrono::seconds>(left).count();
    const auto minutes = secs / 60 + (secs % 60 != 0 ? 1 : 0);
    return fmt::format("محاولات كتير بـ PIN غلط. جرّب تاني بعد {} دقيقة.", minutes);
}

Guard::Guard(Now now) : now_(std::move(now)) {}

void Guard::check_locked(std::string_view name) const {
    const auto key = guard_key(name);
    std::lock_guard lock(mutex_);
    const auto it = entries_.find(key);
    if (it == entries_.end() || !it->second.locked_until) return;
    const auto now = now_();
    if (now >= *it->second.locked_until) return;
    throw core::AppError::validation(lockout_message(*it->second.locked_until - now));
}

void Guard::register_failure(std::string_view name) {
    auto key = guard_key(name);
    std::lock_guard lock(mutex_);
    auto& entry = entries_[std::move(key)];
    if (entry.failures < UINT32_MAX) ++entry.failures;
    if (entry.failures >= MAX_FAILURES) entry.locked_until = now_() + LOCK_DURATION;
}

void Guard::clear(std::string_view name) {
    const auto key = guard_key(name);
    std::lock_guard lock(mutex_);
    entries_.erase(key);
}

std::optional<PinAttemptState> Guard::state(std::string_view name) const {
    const auto key = guard_key(name);
    std::lock_guard lock(mutex_);
    const auto it = entries_.find(key);
    if (it == entries_.end()) return std::nullopt;
    return it->second;
}

Guard& process_guard() {
    static Guard guard;
    return guard;
}

void check_locked(std::string_view name) { process_guard().check_locked(name); }
void register_failure(std::string_view name) { process_guard().register_failure(name); }
void clear(std::string_view name) { process_guard().clear(name); }

}  // namespace pin_guard
