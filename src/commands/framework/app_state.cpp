#include "commands/framework/app_state.hpp"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>

namespace app {

// Kept here, not in the header, so that how the lock is handed on concerns this file alone.
struct DbHandle::Shared {
    explicit Shared(std::unique_ptr<db::Connection> c) : conn(std::move(c)) {}
    std::mutex mutex;
    std::unique_ptr<db::Connection> conn;
    // Threads inside lock() that found the mutex held and wait for it.
    std::atomic<int> waiting{0};
    // Counts the holds begun (wrapping): a job giving way sees from it that the lock changed
    // hands, and sleeps on it until then.
    std::atomic<std::uint32_t> holds{0};
};

DbHandle::DbHandle(std::unique_ptr<db::Connection> conn)
    : shared_(std::make_shared<Shared>(std::move(conn))) {}

DbHandle::Lock::Lock(Shared& shared)
    : guard_(shared.mutex, std::try_to_lock), conn_(shared.conn.get()) {
    if (!guard_.owns_lock()) {
        shared.waiting.fetch_add(1);
        guard_.lock();
        shared.waiting.fetch_sub(1);
    }
    shared.holds.fetch_add(1);
    shared.holds.notify_all();
}

DbHandle::Lock DbHandle::lock() const { return Lock(*shared_); }

int DbHandle::waiting() const { return shared_->waiting.load(); }

db::WithDb DbHandle::with_lock() const {
    return [db = *this](const std::function<void(db::Connection&)>& work) {
        auto conn = db.lock();
        work(*conn);
    };
}

db::WithDb DbHandle::with_lock_giving_way() const {
    return [db = *this](const std::function<void(db::Connection&)>& work) {
        Shared& shared = *db.shared_;
        std::uint32_t mine = 0;
        {
            auto conn = db.lock();
            mine = shared.holds.load();
            work(*conn);
        }
        // Whoever waits is inside lock() with the mutex free, so some thread's hold begins
        // soon: the wait ends then, the copier's next piece waits behind it like anyone else.
        if (shared.waiting.load() > 0) shared.holds.wait(mine);
    };
}

}  // namespace app
