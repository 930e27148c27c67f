// The CUPS adapter against a private cupsd of the test's own (its own folders, a unix socket,
// run as the current user or, under root, as nobody) with raw queues whose devices are
// socket://127.0.0.1 listeners in the test, as a network receipt printer would be.

#include "infrastructure/platform/printing/cups_adapter.hpp"

#include <cups/cups.h>
#include <fcntl.h>
#include <grp.h>
#include <netinet/in.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "application/printing/auto_jobs.hpp"
#include "application/printing/escpos.hpp"
#include "application/printing/queue.hpp"
#include "application/printing/worker.hpp"
#include "core/app_error.hpp"
#include "support/command_calls.hpp"
#include "support/db_file.hpp"
#include "support/fixture.hpp"
#include "support/missing_program.hpp"
#include "support/printing.hpp"
#include "support/router_harness.hpp"
#include "support/scoped_env.hpp"
#include "support/stock_seed.hpp"
#include "support/temp_dir.hpp"

extern char** environ;

namespace {

using Bytes = std::vector<std::uint8_t>;
using Clock = std::chrono::steady_clock;

constexpr const char* kReceiptQueue = "talvik_receipt";
constexpr const char* kHungQueue = "talvik_hung";

// No test waits on the clock for its outcome: a wait that should end does so as soon as its
// event happens, and this bound only turns a fault that would hang a test into a failure.
constexpr auto kHangGuard = std::chrono::seconds{60};
// An adapter for prints that must succeed: it answers as soon as the job has printed, and
// waits out even a heavily loaded machine.
constexpr platform::CupsWaits kPatient{.print = kHangGuard,
                                       .job = kHangGuard - std::chrono::seconds{1}};

// A listening socket that takes connections in a thread of its own. A reading listener takes
// each connection's bytes until the sender is done, keeps them and hangs up, as a printer does;
// a silent one accepts and then holds the connection open without reading or answering.
class Listener {
public:
    enum class Mode { reads, silent };

    Listener(Mode mode, int fd) : mode_(mode), fd_(fd) {
        thread_ = std::thread([this] { run(); });
    }
    ~Listener() {
        stop_ = true;
        thread_.join();
        for (int fd : held_) ::close(fd);
        ::close(fd_);
    }

    // One on 127.0.0.1, any free port.
    static std::unique_ptr<Listener> tcp(Mode mode) {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
            ::listen(fd, 8) != 0) {
            throw std::runtime_error("cannot listen on 127.0.0.1");
        }
        return std::make_unique<Listener>(mode, fd);
    }
    static std::unique_ptr<Listener> unix_socket(Mode mode, const std::string& path) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
        if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
            ::listen(fd, 8) != 0) {
            throw std::runtime_error("cannot listen on " + path);
        }
        return std::make_unique<Listener>(mode, fd);
    }

    int port() const {
        sockaddr_in addr{};
        socklen_t len = sizeof addr;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
        return ntohs(addr.sin_port);
    }
    // The bytes of every finished connection, in order.
    std::vector<Bytes> received() const {
        std::lock_guard lock(mutex_);
        return received_;
    }
    // Until `n` connections have finished; false only past the hang guard.
    bool wait_for_documents(std::size_t n) const {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, kHangGuard, [&] { return received_.size() >= n; });
    }
    // Until `n` connections have been accepted; false only past the hang guard.
    bool wait_for_connections(int n) const {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, kHangGuard, [&] { return connections_ >= n; });
    }
    int connections() const {
        std::lock_guard lock(mutex_);
        return connections_;
    }

private:
    void run() {
        while (!stop_) {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0) continue;
            const int client = ::accept(fd_, nullptr, nullptr);
            if (client < 0) continue;
            {
                std::lock_guard lock(mutex_);
                ++connections_;
            }
            changed_.notify_all();
            if (mode_ == Mode::silent) {
                held_.push_back(client);
                continue;
            }
            Bytes bytes;
            char buf[4096];
            while (!stop_) {
                pollfd c{client, POLLIN, 0};
                if (::poll(&c, 1, 20) <= 0) continue;
                const ssize_t n = ::read(client, buf, sizeof buf);
                if (n <= 0) break;
                bytes.insert(bytes.end(), buf, buf + n);
            }
            ::close(client);
            {
                std::lock_guard lock(mutex_);
                received_.push_back(std::move(bytes));
            }
            changed_.notify_all();
        }
    }

    Mode mode_;
    int fd_;
    std::atomic<bool> stop_{false};
    std::vector<int> held_;
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    int connections_ = 0;
    std::vector<Bytes> received_;
    std::thread thread_;
};

// cupsd refuses to run its backends as root; under root they run as nobody, whose group must
// then reach the spool folder.
struct RunAs {
    std::string user, group;
};

RunAs run_as() {
    const passwd* pw = ::geteuid() == 0 ? ::getpwnam("nobody") : ::getpwuid(::geteuid());
    if (pw == nullptr) throw std::runtime_error("no account to run cupsd's backends as");
    const group* gr = ::getgrgid(pw->pw_gid);
    return {pw->pw_name, gr != nullptr ? gr->gr_name : std::to_string(pw->pw_gid)};
}

// One private server per suite. Without job history the server forgets a job the moment it
// has printed it, as a server set up to keep no history does.
template <bool kKeepHistory>
class PrivateCupsServer : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        cupsd_ = test_support::find_program("cupsd");
        if (!cupsd_) return;
        root_ = std::make_unique<test_support::TempDir>();
        const auto& dir = root_->path();
        // The backends run as another account under root: they must reach the spooled files.
        ::chmod(dir.c_str(), 0755);
        for (const char* sub : {"spool", "tmp", "cache", "state", "log"}) {
            std::filesystem::create_directories(dir / sub);
            ::chmod((dir / sub).c_str(), 0755);
        }
        printer_ = Listener::tcp(Listener::Mode::reads);
        hung_ = Listener::tcp(Listener::Mode::silent);
        socket_ = (dir / "cups.sock").string();

        std::ofstream(dir / "cupsd.conf") << fmt::format(R"(Listen {}
PreserveJobHistory {}
LogLevel warn
Browsing No
WebInterface No
DefaultAuthType None
<Location />
  Order allow,deny
  Allow all
</Location>
<Policy default>
  <Limit All>
    Order deny,allow
    Allow all
  </Limit>
</Policy>
)",
                                                         socket_, kKeepHistory ? "Yes" : "No");
        const RunAs as = run_as();
        std::ofstream(dir / "cups-files.conf") << fmt::format(R"(ServerRoot {0}
RequestRoot {0}/spool
TempDir {0}/tmp
CacheDir {0}/cache
StateDir {0}/state
ErrorLog {0}/log/error_log
AccessLog {0}/log/access_log
PageLog {0}/log/page_log
Printcap {0}/printcap
User {1}
Group {2}
SystemGroup root
)",
                                                              dir.string(), as.user, as.group);
        std::ofstream(dir / "printers.conf")
            << fmt::format(R"(<Printer {}>
DeviceURI socket://127.0.0.1:{}
State Idle
Accepting Yes
Shared No
</Printer>
<Printer {}>
DeviceURI socket://127.0.0.1:{}
State Idle
Accepting Yes
Shared No
</Printer>
)",
                           kReceiptQueue, printer_->port(), kHungQueue, hung_->port());

        const std::string conf = (dir / "cupsd.conf").string();
        const std::string files = (dir / "cups-files.conf").string();
        std::vector<std::string> args{*cupsd_, "-f", "-c", conf, "-s", files};
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        const std::string out = (dir / "log" / "cupsd.out").string();
        posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        const int rc = posix_spawn(&pid_, cupsd_->c_str(), &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (rc != 0) {
            pid_ = 0;
            start_error_ = fmt::format("cannot start {}: {}", *cupsd_, std::strerror(rc));
            return;
        }
        if (!wait_until_listening()) {
            std::ifstream log(dir / "log" / "error_log");
            std::ifstream said(out);
            start_error_ = fmt::format("cupsd did not come up: {} {}",
                                       std::string(std::istreambuf_iterator<char>(said), {}),
                                       std::string(std::istreambuf_iterator<char>(log), {}));
        }
    }

    static void TearDownTestSuite() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            int status = 0;
            ::waitpid(pid_, &status, 0);
            pid_ = 0;
        }
        printer_.reset();
        hung_.reset();
        root_.reset();
    }

    void SetUp() override {
        if (!cupsd_)
            TALVIK_SKIP_MISSING_PROGRAM(test_support::not_installed("cupsd", "package cups") +
                                        ": no print server to test against");
        ASSERT_TRUE(start_error_.empty()) << start_error_;
    }

    static bool wait_until_listening() {
        const auto until = Clock::now() + kHangGuard;
        while (Clock::now() < until) {
            const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un addr{};
            addr.sun_family = AF_UNIX;
            std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", socket_.c_str());
            const bool up = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
            ::close(fd);
            if (up) return true;
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = 0;
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds{20});
        }
        return false;
    }

    // The client finds the private server through CUPS_SERVER; nothing else may pick a default.
    test_support::ScopedEnv server_{"CUPS_SERVER", socket_};
    test_support::ScopedEnv printer_env_{"PRINTER", std::nullopt};
    test_support::ScopedEnv lpdest_{"LPDEST", std::nullopt};
    platform::CupsAdapter cups_{kPatient};

    static inline std::optional<std::string> cupsd_;
    static inline std::unique_ptr<test_support::TempDir> root_;
    static inline std::unique_ptr<Listener> printer_;
    static inline std::unique_ptr<Listener> hung_;
    static inline std::string socket_;
    static inline pid_t pid_ = 0;
    static inline std::string start_error_;
};

using PrivateCups = PrivateCupsServer<true>;
using PrivateCupsWithoutHistory = PrivateCupsServer<false>;

// The jobs the server holds for a queue: those not finished, or all it remembers.
std::vector<ipp_jstate_t> jobs_on(const char* queue, int which) {
    cupsSetServer(nullptr);
    cups_job_t* jobs = nullptr;
    const int n = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, queue, 0, which);
    std::vector<ipp_jstate_t> states;
    for (int i = 0; i < n; ++i) states.push_back(jobs[i].state);
    cupsFreeJobs(n, jobs);
    return states;
}

Bytes sample_job() {
    raster::Canvas canvas(576);
    canvas.text("مقهى تالفيك", {40, raster::Align::Center, true});
    canvas.row("قهوة تركي ×2", "90.00", 24, false);
    canvas.rule();
    canvas.qr("https://talvik.cafe/r/1042");
    return raster::frame_job(canvas, printing::ImageMode::GS_V0, true);
}

TEST_F(PrivateCups, ListsTheQueuesOnceAndNoDefault) {
    auto names = cups_.list_printers();
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{kHungQueue, kReceiptQueue}));
    EXPECT_EQ(cups_.default_printer(), std::nullopt);
}

TEST_F(PrivateCups, TheListenerReceivesExactlyTheJobsBytes) {
    const std::size_t before = printer_->received().size();
    const Bytes job = sample_job();
    cups_.print_raw(kReceiptQueue, "TALVIK_RECEIPT_1", job);
    ASSERT_TRUE(printer_->wait_for_documents(before + 1));
    EXPECT_EQ(printer_->received().at(before), job);
}

TEST_F(PrivateCupsWithoutHistory, AJobTheServerForgetsOnceItHasPrintedIsPrinted) {
    const std::size_t before = printer_->received().size();
    const Bytes job = sample_job();
    EXPECT_EQ(
        test_support::error_text([&] { cups_.print_raw(kReceiptQueue, "TALVIK_RECEIPT_1", job); }),
        "no error");
    ASSERT_TRUE(printer_->wait_for_documents(before + 1));
    EXPECT_EQ(printer_->received().at(before), job);
    EXPECT_EQ(jobs_on(kReceiptQueue, CUPS_WHICHJOBS_ALL), std::vector<ipp_jstate_t>{});
}

TEST_F(PrivateCups, AnUnknownQueueIsUnavailable) {
    EXPECT_EQ(test_support::error_text([&] {
                  cups_.print_raw("no_such_queue", "TALVIK_RECEIPT_2", {0x1B, 0x40});
              }),
              "Printer 'no_such_queue' is currently unavailable or offline");
}

// A printer that is off: the server keeps the job and would print it once the printer is back.
// When the job's wait runs out the job is cancelled at the server before the caller hears of
// the time-out, so a job reported as failed never prints later.
TEST_F(PrivateCups, AJobThatDoesNotPrintInTimeIsCancelledAtTheServer) {
    platform::CupsAdapter quick({.print = kHangGuard, .job = std::chrono::milliseconds{300}});
    for (int attempt = 1; attempt <= 2; ++attempt) {
        EXPECT_EQ(test_support::error_kind(
                      [&] { quick.print_raw(kHungQueue, "TALVIK_RECEIPT_3", sample_job()); }),
                  core::AppError::Kind::PrintTimeout)
            << attempt;
        EXPECT_EQ(jobs_on(kHungQueue, CUPS_WHICHJOBS_ACTIVE), std::vector<ipp_jstate_t>{})
            << attempt;
    }
    const auto kept = jobs_on(kHungQueue, CUPS_WHICHJOBS_ALL);
    EXPECT_EQ(kept, std::vector<ipp_jstate_t>(2, IPP_JSTATE_CANCELED));
}

TEST_F(PrivateCups, AQueuedJobReachesThePrinterThroughTheWorker) {
    test_support::DbFile file;
    const auto printer = test_support::add_printer(*file.conn, "Counter", kReceiptQueue);
    const Bytes job = sample_job();
    const auto id = test_support::queue_job(*file.conn, printer, job);
    const std::size_t before = printer_->received().size();

    std::mutex mutex;
    const worker::WithDatabase with_db = [&](const auto& step) {
        std::lock_guard lock(mutex);
        step(*file.conn);
    };
    test_support::RunningPrintWorker running(
        with_db, std::make_shared<platform::CupsAdapter>(kPatient), {std::chrono::milliseconds{5}});
    // The printer has the bytes a moment before the worker records the outcome.
    ASSERT_TRUE(printer_->wait_for_documents(before + 1));
    std::string status;
    const auto until = Clock::now() + kHangGuard;
    while (Clock::now() < until && status != "COMPLETED" && status != "FAILED") {
        std::this_thread::sleep_for(std::chrono::milliseconds{5});  // pace only: the loop waits
                                                                    // for the status
        std::lock_guard lock(mutex);
        status = file.text("SELECT status FROM print_jobs WHERE id = " + std::to_string(id));
    }
    running.stop();
    EXPECT_EQ(status, "COMPLETED") << file.text("SELECT last_error FROM print_jobs");
    ASSERT_EQ(printer_->received().size(), before + 1);
    EXPECT_EQ(printer_->received().at(before), job);
}

TEST(CupsAdapter, RefusesBlankNamesAndEmptyJobsWithoutAServer) {
    platform::CupsAdapter cups;
    EXPECT_EQ(test_support::error_text([&] { cups.print_raw("   ", "TALVIK_RECEIPT_1", {0x1B}); }),
              "Printer 'Empty printer name' is currently unavailable or offline");
    EXPECT_EQ(test_support::error_text([&] { cups.print_raw("receipt", "TALVIK_RECEIPT_1", {}); }),
              "Spooler error: Print job has no data to send");
}

// The caller's own wait: a server that accepts and never answers gets no further.
TEST(CupsAdapter, AHungServerIsBoundedByTimeOuts) {
    test_support::TempDir dir;
    const std::string path = (dir.path() / "hung.sock").string();
    const auto server = Listener::unix_socket(Listener::Mode::silent, path);
    test_support::ScopedEnv env("CUPS_SERVER", path);
    platform::CupsAdapter cups({.print = std::chrono::milliseconds{200},
                                .job = std::chrono::milliseconds{100},
                                .list = std::chrono::milliseconds{200}});

    auto listing = std::async(std::launch::async, [&] { return cups.list_printers(); });
    EXPECT_EQ(test_support::error_kind([&] {
                  cups.print_raw("receipt", "TALVIK_RECEIPT_1", {0x1B, 0x40});
              }),
              core::AppError::Kind::PrintTimeout);
    // The listing waits for the server only as long as its read time-out allows.
    EXPECT_EQ(listing.get(), std::vector<std::string>{});
    EXPECT_TRUE(server->wait_for_connections(2));
}

}  // namespace

namespace {

// The whole road through the router: the owner sets up a receipt and a kitchen printer on a
// queue of the private server, a test page reaches the printer, and an order's receipt and
// ticket are queued once however often they are asked for, and printed.
TEST_F(PrivateCups, TheOwnerSetsUpPrintersAndAnOrderIsPrinted) {
    test_support::RouterHarness h;
    const std::string owner = h.session("OWNER");
    const auto call = [&](std::string_view name, nlohmann::json args) {
        return test_support::reply(h, name, std::move(args));
    };
    const auto system = call("get_system_printers", {{"sessionToken", owner}});
    EXPECT_NE(system["data"]["installedPrinters"].dump().find(kReceiptQueue), std::string::npos)
        << system;
    std::int64_t receipt = 0;
    for (const char* role : {"RECEIPT", "KITCHEN"}) {
        const auto r =
            call("create_printer",
                 {{"sessionToken", owner},
                  {"input", {{"name", role}, {"role", role}, {"endpoint", kReceiptQueue}}}});
        ASSERT_TRUE(r["success"]) << r;
        if (receipt == 0) receipt = r["data"]["id"].get<std::int64_t>();
    }

    const auto worker_db = h.state.db;
    const worker::WithDatabase with_db = [worker_db](const auto& step) {
        auto conn = worker_db.lock();
        step(*conn);
    };
    const test_support::RunningPrintWorker running(
        with_db, std::make_shared<platform::CupsAdapter>(kPatient), {std::chrono::milliseconds{5}});
    const auto wait_for = [&](std::size_t n) {
        printer_->wait_for_documents(n);
        return printer_->received().size();
    };
    const std::size_t before = printer_->received().size();

    const auto test =
        call("test_print", {{"sessionToken", owner}, {"input", {{"printerId", receipt}}}});
    ASSERT_EQ(test["data"]["status"], "QUEUED") << test;
    EXPECT_EQ(wait_for(before + 1), before + 1);
    const auto received = printer_->received();
    ASSERT_FALSE(received.empty());
    const std::string page(received.back().begin(), received.back().end());
    EXPECT_NE(page.find("TALVIK DEVU - PRINTER TEST"), std::string::npos);

    std::int64_t order = 0;
    {
        auto conn = h.state.db.lock();
        const auto cat = test_support::seed_category(*conn);
        const auto product = test_support::seed_product(*conn, cat, {});
        order = test_support::seed_order(*conn, "ORD-1001", {{product, 2, {}}});
        for (int round = 0; round < 2; ++round) {
            printing::enqueue_auto_receipt(*conn, order);
            printing::enqueue_auto_tickets(*conn, order);
        }
    }
    EXPECT_EQ(wait_for(before + 3), before + 3);
    // The printer has the bytes a moment before the worker records the outcome.
    nlohmann::json jobs;
    const auto until = Clock::now() + kHangGuard;
    do {
        jobs = call("list_print_jobs", {{"sessionToken", owner},
                                        {"filter", {{"orderId", order}, {"status", "COMPLETED"}}}});
        if (jobs["data"].size() == 2u) break;
        std::this_thread::sleep_for(std::chrono::milliseconds{5});  // pace only
    } while (Clock::now() < until);
    EXPECT_EQ(jobs["data"].size(), 2u) << jobs;
    EXPECT_EQ(h.count("SELECT COUNT(*) FROM print_jobs WHERE order_id = " + std::to_string(order)),
              2);
}

}  // namespace
