#pragma once
// The state every command shares: the process's one database connection behind its lock,
// the desktop launcher, and the token of the display windows.

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "infrastructure/persistence/sqlite.hpp"
#include "infrastructure/platform/launcher.hpp"

namespace app {

// The one connection of the process behind its mutex. Copies share the connection; whoever
// works on the database holds the lock for the whole of its operation. std::mutex does not
// poison: a holder that throws releases it through its lock guard.
class DbHandle {
    struct Shared;

public:
    DbHandle() = default;
    explicit DbHandle(std::unique_ptr<db::Connection> conn);

    class Lock {
    public:
        db::Connection& operator*() const { return *conn_; }
        db::Connection* operator->() const { return conn_; }

    private:
        friend class DbHandle;
        explicit Lock(Shared& shared);
        std::unique_lock<std::mutex> guard_;
        db::Connection* conn_;
    };

    Lock lock() const;
    // Each piece of work under its own hold of the lock.
    db::WithDb with_lock() const;
    // The same, for a long job in many short pieces beside the sales (a copy of the file): when
    // someone asked for the lock during a piece, the lock is theirs before the next piece. The
    // mutex is not fair, and would hand it straight back to the job.
    db::WithDb with_lock_giving_way() const;
    // How many threads wait for the lock now.
    int waiting() const;
    explicit operator bool() const { return shared_ != nullptr; }

private:
    std::shared_ptr<Shared> shared_;
};

struct AppState {
    DbHandle db;
    // The desktop's handler for links and folders; none in tests that do not set one, and
    // then nothing is opened.
    std::shared_ptr<platform::Launcher> launcher{};
};

// The token that the bar screen and the call board present instead of a user session.
class BarDisplay {
public:
    std::optional<std::string> token() const {
        std::lock_guard g(mutex_);
        return token_;
    }
    void set_token(std::optional<std::string> t) {
        std::lock_guard g(mutex_);
        token_ = std::move(t);
    }
    // The token, made by `make` under the lock the first time, so that every window and every
    // concurrent opening gets the same one; it never changes afterwards.
    template <class Make>
    std::string token_or_make(Make make) {
        std::lock_guard g(mutex_);
        if (!token_) token_ = make();
        return *token_;
    }

private:
    mutable std::mutex mutex_;
    std::optional<std::string> token_;
};

}  // namespace app
