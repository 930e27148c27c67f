// The relay that jobs hold instead of the shell itself: it forwards while the shell is there,
// drops what comes after the shell has gone, and lets the shell go only once a call being
// forwarded has finished.

#include "infrastructure/platform/app_handle.hpp"

#include <sys/types.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <future>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

// A shell that notes what reaches it and whether it was already gone by then.
class NotingShell : public platform::AppHandle {
public:
    void set_window_title(const std::string& label, const std::string& title) override {
        note("title " + label + " " + title);
    }
    void emit(const std::string& name, const nlohmann::json& payload) override {
        note("event " + name + " " + payload.dump());
    }
    void note(std::string what) {
        std::lock_guard lock(mutex);
        if (gone) what += " (after the shell was gone)";
        seen.push_back(std::move(what));
    }
    std::mutex mutex;
    bool gone = false;
    std::vector<std::string> seen;
};

TEST(HandleRelay, ForwardsWhileAttachedAndDropsWhatComesAfter) {
    NotingShell shell;
    platform::HandleRelay relay;
    relay.set_window_title("main", "before the shell");
    relay.attach(shell);
    relay.set_window_title("main", "TALVIK");
    relay.emit("stock-changed", {{"id", 1}});
    relay.detach();
    {
        std::lock_guard lock(shell.mutex);
        shell.gone = true;
    }
    relay.set_window_title("main", "too late");
    relay.emit("stock-changed", {{"id", 2}});
    EXPECT_EQ(shell.seen,
              (std::vector<std::string>{"title main TALVIK", R"(event stock-changed {"id":1})"}));
}

// A shell whose title call is held inside until the test lets it go.
class HeldShell : public platform::AppHandle {
public:
    void set_window_title(const std::string&, const std::string&) override {
        entered.set_value();
        release.get_future().wait();
    }
    void emit(const std::string&, const nlohmann::json&) override {}
    std::promise<void> entered, release;
};

// Whether the thread of kernel id `tid` in this process sleeps in the kernel, as one waiting
// for a lock does ("S" in its stat line, after the name in parentheses).
bool asleep(pid_t tid) {
    std::ifstream file("/proc/self/task/" + std::to_string(tid) + "/stat");
    const std::string stat((std::istreambuf_iterator<char>(file)),
                           std::istreambuf_iterator<char>());
    const auto name_end = stat.rfind(')');
    return name_end != std::string::npos && name_end + 2 < stat.size() && stat[name_end + 2] == 'S';
}

TEST(HandleRelay, DetachWaitsForACallBeingForwarded) {
    HeldShell shell;
    platform::HandleRelay relay;
    relay.attach(shell);
    std::thread job([&] { relay.set_window_title("main", "late"); });
    shell.entered.get_future().wait();

    std::atomic<bool> detached{false};
    std::atomic<pid_t> closing_id{0};
    std::thread closing([&] {
        closing_id = ::gettid();
        relay.detach();
        detached = true;
    });
    // The sign: the closing thread asleep inside detach(), or detach() already returned.
    while (!detached && !(closing_id != 0 && asleep(closing_id))) std::this_thread::yield();
    EXPECT_FALSE(detached) << "detach returned while the shell was still being called";
    shell.release.set_value();
    job.join();
    closing.join();
    EXPECT_TRUE(detached);
}

}  // namespace
