/*
 * Gives tests private D-Bus session buses: one with gnome-keyring's Secret Service, one with no
 * such service. keyring_state() starts the first once per process and points this process's
 * DBUS_SESSION_BUS_ADDRESS at it. on_bare_bus() leaves the own environment alone and instead runs
 * the current test case again in a child process whose environment names the second bus, then
 * judges the child by its exit status and its JSON report. Both buses come from start_bus(), and
 * the daemons go through spawn(), which notes their ids so that they are ended with the test
 * process.
 */
#include "support/keyring.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "core/app_error.hpp"
#include "infrastructure/platform/vault/secret_store.hpp"
#include "support/missing_program.hpp"
#include "support/temp_dir.hpp"

// POSIX leaves it to the program to declare this variable.
extern char** environ;

namespace test_support {

namespace {

// Child processes this file started, ended by their ids when the test process ends.
struct Children {
    std::vector<pid_t> pids;
    // SIGTERM asks the daemon to end, and waitpid() then collects it so that no zombie is left.
    // The test child of on_bare_bus() is not in this list, as it is waited for there.
    ~Children() {
        for (const pid_t pid : pids) {
            ::kill(pid, SIGTERM);
            ::waitpid(pid, nullptr, 0);
        }
    }
};
Children& children() {
    static Children c;
    return c;
}

// Returns the new process id, or 0 if it could not be started. The first argument must be a path,
// since posix_spawn() does not search PATH. A negative stdin_fd leaves the standard input as
// inherited.
pid_t spawn(const std::vector<std::string>& args, const std::vector<std::string>& extra_env,
            int stdin_fd) {
    std::vector<std::string> env_text;
    // A variable given in `extra_env` replaces the process's own: the C library reads the
    // first of two, and the test's data home (which it removes) must not become the keyring's.
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string_view entry(*e);
        bool replaced = false;
        // Names are compared with their '=' included, so "HOME=" replaces "HOME=/x" but not
        // "HOMEDIR=/x".
        for (const auto& x : extra_env)
            replaced = replaced || entry.substr(0, entry.find('=') + 1) ==
                                       std::string_view(x).substr(0, x.find('=') + 1);
        if (!replaced) env_text.emplace_back(entry);
    }
    for (const auto& e : extra_env) env_text.push_back(e);
    // The arrays hold pointers into the strings of env_text and args_copy, so both vectors must be
    // complete before this and stay untouched until the spawn; growing one could move its strings.
    // Each array ends with a null pointer, as exec requires.
    std::vector<char*> envp, argv;
    for (auto& e : env_text) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> args_copy = args;
    for (auto& a : args_copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The duplicate on descriptor 0 does not carry the close-on-exec flag, so the child keeps it
    // even though the pipe itself was opened with O_CLOEXEC.
    if (stdin_fd >= 0) posix_spawn_file_actions_adddup2(&actions, stdin_fd, 0);
    // Keeps the daemon's messages out of the test output.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn() returns the error number itself, and 0 for success.
    if (rc != 0) return 0;
    children().pids.push_back(pid);
    return pid;
}

// How long a service may take to come up. A loaded machine can take several seconds over
// gnome-keyring's start; only a service that never comes up is a failure.
constexpr auto kStartLimit = std::chrono::seconds(60);

// Tries every 10 ms until the bus accepts a connection or, with a name given, until some process
// on the bus owns that name. False means the limit passed.
bool wait_for(const std::string& address, const char* name) {
    for (const auto end = std::chrono::steady_clock::now() + kStartLimit;
         std::chrono::steady_clock::now() < end;) {
        GError* error = nullptr;
        // Opens a fresh connection for each try instead of using GLib's shared one. The message
        // bus flag makes it register with the bus, which must happen before other calls are
        // accepted.
        GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
            address.c_str(),
            static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                              G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, &error);
        if (bus != nullptr) {
            bool owned = name == nullptr;
            if (!owned) {
                GVariant* reply = g_dbus_connection_call_sync(
                    bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                    "NameHasOwner", g_variant_new("(s)", name), G_VARIANT_TYPE("(b)"),
                    G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
                // No reply counts as not owned yet, and the next round asks again.
                if (reply != nullptr) {
                    gboolean has = FALSE;
                    g_variant_get(reply, "(b)", &has);
                    owned = has;
                    g_variant_unref(reply);
                }
            }
            g_dbus_connection_close_sync(bus, nullptr, nullptr);
            g_object_unref(bus);
            if (owned) return true;
        } else {
            // A refused connection is expected while the daemon is still starting.
            g_error_free(error);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// A session bus of our own, without service activation, listening in `dir`.
std::optional<std::string> start_bus(const std::filesystem::path& dir, std::string& error) {
    const auto daemon = find_program("dbus-daemon");
    if (!daemon) {
        error = not_installed("dbus-daemon", "package dbus");
        return std::nullopt;
    }
    const std::string socket = (dir / "bus").string();
    // The unnamed stream is closed at the end of this statement, so the file is complete before
    // the daemon reads it.
    std::ofstream(dir / "bus.conf") << fmt::format(
        "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-BUS Bus Configuration 1.0//EN\" "
        "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
        "<busconfig><type>session</type><listen>unix:path={}</listen>"
        "<auth>EXTERNAL</auth><policy context=\"default\"><allow send_destination=\"*\"/>"
        "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n",
        socket);
    // With --nofork the daemon keeps the id that spawn() noted, so the SIGTERM at the end reaches
    // it. A nonzero id only says that the process was started; wait_for() below finds out whether
    // it listens.
    if (spawn({*daemon, "--nofork", "--config-file=" + (dir / "bus.conf").string()}, {}, -1) == 0) {
        error = "cannot start dbus-daemon";
        return std::nullopt;
    }
    const std::string address = "unix:path=" + socket;
    if (!wait_for(address, nullptr)) {
        error = "the private session bus did not come up";
        return std::nullopt;
    }
    return address;
}

// dir holds the bus socket and the keyring's home, so it has to live as long as the daemons are in
// use. An empty error means the keyring can be used.
struct Keyring {
    std::unique_ptr<TempDir> dir = std::make_unique<TempDir>();
    std::optional<std::string> error;
    // The error is a program that is not installed, not one that failed.
    bool missing = false;
};

Keyring start_keyring() {
    Keyring k;
    std::string error;
    // Both programs are looked for before anything is started, so a missing one is told apart from
    // a failed start. The message names dbus-daemon first if both are missing.
    if (!find_program("dbus-daemon") || !find_program("gnome-keyring-daemon")) {
        k.error =
            not_installed(find_program("dbus-daemon") ? "gnome-keyring-daemon" : "dbus-daemon",
                          "packages dbus, gnome-keyring");
        k.missing = true;
        return k;
    }
    const auto address = start_bus(k.dir->path(), error);
    if (!address) {
        k.error = error;
        return k;
    }
    const auto daemon = find_program("gnome-keyring-daemon");
    const auto home = k.dir->path() / "home";
    const auto runtime = k.dir->path() / "run";
    std::filesystem::create_directories(home / "data");
    std::filesystem::create_directories(runtime);
    // The XDG base directory specification wants the runtime directory open to its owner alone.
    std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
    int pipe_fds[2];
    // Close-on-exec keeps the daemon from inheriting the write end. If it held one itself, it
    // would not see the end of its input after this process closes its own.
    if (::pipe2(pipe_fds, O_CLOEXEC) != 0) {
        k.error = "pipe failed";
        return k;
    }
    // --unlock makes the daemon read the keyring password from its standard input, here the read
    // end of the pipe.
    const pid_t pid =
        spawn({*daemon, "--foreground", "--unlock", "--components=secrets"},
              {"DBUS_SESSION_BUS_ADDRESS=" + *address, "HOME=" + home.string(),
               "XDG_DATA_HOME=" + (home / "data").string(), "XDG_RUNTIME_DIR=" + runtime.string()},
              pipe_fds[0]);
    ::close(pipe_fds[0]);
    const std::string password = "talvik-test";
    // The few bytes fit into the pipe's buffer, so the write does not wait for the daemon to read.
    // Closing the write end afterwards marks the end of the password.
    [[maybe_unused]] const auto written = ::write(pipe_fds[1], password.data(), password.size());
    ::close(pipe_fds[1]);
    if (pid == 0 || !wait_for(*address, "org.freedesktop.secrets")) {
        k.error = "gnome-keyring's Secret Service did not come up";
        return k;
    }
    ::setenv("DBUS_SESSION_BUS_ADDRESS", address->c_str(), 1);
    // The service answers before its login collection exists: a store made at once fails
    // with "collection/login does not exist". Wait until one goes through.
    for (const auto end = std::chrono::steady_clock::now() + kStartLimit;
         std::chrono::steady_clock::now() < end;) {
        // Only a core::AppError means "not ready yet"; another exception leaves start_keyring().
        // The probe removes its own entry again, so tests find the keyring without it.
        try {
            platform::VaultSecretStore store;
            store.set("talvik_test_keyring", "ready", "1");
            store.remove("talvik_test_keyring", "ready");
            return k;
        } catch (const core::AppError&) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    k.error = "gnome-keyring's login collection did not come up";
    return k;
}

// Set in the child that on_bare_bus() starts.
constexpr const char* kBareBusChild = "TALVIK_TEST_BARE_BUS";

// The bus without a Secret Service, started once per test process.
struct BareBus {
    std::unique_ptr<TempDir> dir = std::make_unique<TempDir>();
    std::optional<std::string> address;
    std::string error;
    bool missing = false;  // the error is a program that is not installed
};
BareBus& bare_bus() {
    // The static keeps a failed start as well, so later calls report the same error without trying
    // again.
    static BareBus bus = [] {
        BareBus b;
        b.address = start_bus(b.dir->path(), b.error);
        // start_bus() gives only a text, so the program is looked up again to tell "not installed"
        // from "did not come up".
        b.missing = !b.address && !find_program("dbus-daemon");
        return b;
    }();
    return bus;
}

// Why the child's JSON report does not show `name` run and passed as its one case, or nothing.
std::optional<std::string> bare_bus_child_report(const std::string& path, const std::string& name) {
    std::ifstream in(path);
    // Parsing without exceptions turns a missing or broken file into a discarded value, which the
    // next line reports.
    const auto report = nlohmann::json::parse(in, nullptr, false);
    if (report.is_discarded()) return "the child on the bare bus wrote no report of its run";
    std::vector<std::string> ran;
    for (const auto& suite : report.value("testsuites", nlohmann::json::array())) {
        for (const auto& test : suite.value("testsuite", nlohmann::json::array())) {
            // GoogleTest also lists cases that the filter left out, with another status.
            if (test.value("status", "") != "RUN") continue;
            ran.push_back(suite.value("name", "") + "." + test.value("name", "") + " " +
                          test.value("result", ""));
        }
    }
    // "COMPLETED" says that the case ran to its end, not that it passed; failures are caught
    // earlier by the exit status. A skipped case has another result, so it ends up in the message
    // below.
    if (ran == std::vector<std::string>{name + " COMPLETED"}) return std::nullopt;
    std::string seen;
    for (const auto& r : ran) seen += (seen.empty() ? "" : ", ") + r;
    return fmt::format("the child on the bare bus ran {} case(s) instead of {} alone: [{}]",
                       ran.size(), name, seen);
}

}  // namespace

// The first call may take as long as the start does; later calls return the same result. The
// daemons then run until the process ends.
KeyringState keyring_state() {
    static Keyring keyring = start_keyring();
    return {keyring.error, keyring.missing};
}

// The caller runs its test body only if `here` is true. Otherwise the work is done, and `missing`
// or `failure` says what went wrong; both empty means the child passed.
BareBusRun on_bare_bus() {
    // The child calls this function too. Without the marker it would start a child of its own, and
    // so on without end.
    if (std::getenv(kBareBusChild) != nullptr)
        return {.here = true, .missing = std::nullopt, .failure = std::nullopt};
    const auto ended = [](std::optional<std::string> why) {
        return BareBusRun{.here = false, .missing = std::nullopt, .failure = std::move(why)};
    };
    BareBus& bus = bare_bus();
    if (!bus.address) {
        if (bus.missing) return {.here = false, .missing = bus.error, .failure = std::nullopt};
        return ended(bus.error);
    }
    // Must be called from a running test, as there is no current test info outside one.
    const ::testing::TestInfo& test = *::testing::UnitTest::GetInstance()->current_test_info();
    const std::string name = std::string(test.test_suite_name()) + "." + test.name();
    const TempDir out;
    const std::string report = (out.path() / "child.json").string();
    // On Linux this link leads to the running executable, so the child is the same test program
    // wherever it lies.
    const std::string self = "/proc/self/exe";
    std::vector<std::string> args{self, "--gtest_filter=" + name, "--gtest_output=json:" + report};
    // The child runs this one case whatever the parent's run was told through GoogleTest's
    // variables: a shard index of the parent would leave the child nothing to run.
    std::vector<std::string> env_text;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string_view entry(*e);
        if (!entry.starts_with("DBUS_SESSION_BUS_ADDRESS=") && !entry.starts_with("GTEST_"))
            env_text.emplace_back(entry);
    }
    env_text.push_back("DBUS_SESSION_BUS_ADDRESS=" + *bus.address);
    env_text.push_back(std::string(kBareBusChild) + "=1");
    std::vector<char*> argv, envp;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto& e : env_text) envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_t pid = 0;
    // No file actions are given, so the child writes to the parent's output and its failure
    // messages show up there.
    if (posix_spawn(&pid, self.c_str(), nullptr, nullptr, argv.data(), envp.data()) != 0)
        return ended("cannot start the child on the bare bus");
    int status = 0;
    // A child ended by a signal counts as failed, just like one with a nonzero exit status.
    if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return ended("the child's case failed on the bare bus");
    // Exit status 0 is not enough: GoogleTest also returns it when the case was skipped, so the
    // report has to show that it ran.
    return ended(bare_bus_child_report(report, name));
}

}  // namespace test_support
