// The Google Drive commands through the router: the fake Google plays Google, a launcher that
// follows its authorization redirect plays the browser, gnome-keyring holds the token.

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <iostream>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include "application/backup/create.hpp"
#include "application/backup/files.hpp"
#include "commands/backup.hpp"
#include "core/time_text.hpp"
#include "infrastructure/cloud/gdrive/link.hpp"
#include "infrastructure/cloud/gdrive/upload.hpp"
#include "infrastructure/persistence/sqlite.hpp"
#include "infrastructure/platform/launcher.hpp"
#include "main/daily_backup.hpp"
#include "support/command_calls.hpp"
#include "support/fake_google.hpp"
#include "support/keyring.hpp"
#include "support/router_harness.hpp"
#include "support/scoped_env.hpp"
#include "support/texts.hpp"

namespace {

using nlohmann::json;
namespace fs = std::filesystem;

// The IPv4 addresses of this machine other than the listener's 127.0.0.1: its network
// addresses, if it has any, and 127.0.0.2, which every machine's loopback answers.
std::vector<std::string> other_addresses() {
    std::vector<std::string> out{"127.0.0.2"};
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return out;
    for (auto* a = list; a != nullptr; a = a->ifa_next) {
        if (a->ifa_addr == nullptr || a->ifa_addr->sa_family != AF_INET) continue;
        char text[INET_ADDRSTRLEN] = {};
        const auto* in = reinterpret_cast<const sockaddr_in*>(a->ifa_addr);
        inet_ntop(AF_INET, &in->sin_addr, text, sizeof text);
        if (!std::string(text).starts_with("127.")) out.emplace_back(text);
    }
    freeifaddrs(list);
    return out;
}

// The owner's browser: opens the authorization page on a thread of its own, as a browser
// would, and follows its redirect back to the program; before that it may knock with a wrong
// state, and it may also just do nothing (the owner walked away).
class Browser : public platform::Launcher {
public:
    enum class Acts { signs_in, wrong_state_first, walks_away };
    explicit Browser(Acts acts = Acts::signs_in) : acts_(acts) {}
    ~Browser() override {
        for (auto& t : threads_) t.join();
    }

    std::expected<void, std::string> open(const std::string& target) override {
        std::lock_guard g(mutex_);
        opened.push_back(target);
        if (acts_ == Acts::walks_away) return {};
        threads_.emplace_back([this, target] { visit(target); });
        return {};
    }

    std::vector<std::string> opened;
    std::vector<int> statuses;                 // of each visit to the program's listener
    std::string page;                          // what the program showed at the end
    std::vector<std::string> reached_through;  // other addresses that reached the listener
    int other_tries = 0;

private:
    static std::pair<std::string, std::string> split(const std::string& url) {
        const auto slash = url.find('/', url.find("://") + 3);
        return {url.substr(0, slash), url.substr(slash)};
    }
    void visit(const std::string& target) {
        const auto [host, path] = split(target);
        httplib::Client google(host);
        const auto redirect = google.Get(path);
        if (!redirect || redirect->status != 302) return;
        const std::string location = redirect->get_header_value("Location");
        const auto [back_host, back_path] = split(location);
        httplib::Client program(back_host);
        if (acts_ == Acts::wrong_state_first) {
            // Nobody reaches the listener through another address of this machine, as
            // nobody off it would.
            const auto port = std::stoi(back_host.substr(back_host.rfind(':') + 1));
            for (const auto& other : other_addresses()) {
                httplib::Client remote(other, port);
                remote.set_connection_timeout(2);
                const auto r = remote.Get(back_path);
                std::lock_guard g(mutex_);
                if (r) reached_through.push_back(other);
                ++other_tries;
            }
            auto forged = back_path;
            const auto at = forged.find("state=") + 6;
            forged[at] = forged[at] == 'x' ? 'y' : 'x';
            const auto r = program.Get(forged);
            record(r ? r->status : -1, "");
            const auto other = program.Get("/elsewhere" + back_path.substr(back_path.find('?')));
            record(other ? other->status : -1, "");
        }
        const auto r = program.Get(back_path);
        record(r ? r->status : -1, r ? r->body : "");
    }
    void record(int status, std::string body) {
        std::lock_guard g(mutex_);
        statuses.push_back(status);
        page = std::move(body);
    }

    Acts acts_;
    std::mutex mutex_;
    std::vector<std::thread> threads_;
};

class GdriveCommands : public test_support::CommandCalls {
protected:
    void SetUp() override {
        TALVIK_REQUIRE_KEYRING();
        platform::vault().remove(gdrive::kVaultService, gdrive::vault_account());
        owner = h.session("OWNER");
        settings.emplace(fake);
    }
    void TearDown() override {
        settings.reset();
        platform::vault().remove(gdrive::kVaultService, gdrive::vault_account());
    }

    json call(std::string_view name, const std::string& token) {
        return CommandCalls::call(name, {{"sessionToken", token}});
    }
    json connect_with(Browser::Acts acts) {
        browser = std::make_shared<Browser>(acts);
        h.state.launcher = browser;
        return call("gdrive_connect", owner);
    }
    static json failure(std::string code, std::string_view message) {
        return {{"success", false}, {"error", {{"code", code}, {"message", message}}}};
    }
    json row() {
        auto conn = h.state.db.lock();
        auto st = conn->prepare(
            "SELECT email, linked_at, folder_id, last_upload_at, last_upload_file, last_error "
            "FROM gdrive_settings");
        if (!st.step()) return nullptr;
        json out = json::array();
        for (int c = 0; c < 6; ++c) out.push_back(st.is_null(c) ? json() : json(st.get_text(c)));
        return out;
    }
    void set_row(const std::string& sql) {
        auto conn = h.state.db.lock();
        conn->exec(sql);
    }
    // `gdrive_upload_now` while a copy holds its turn: it must answer without one.
    json upload_now_beside_a_copy() {
        std::optional<::backup::CopyTurn> turn(std::in_place);
        auto answer =
            std::async(std::launch::async, [&] { return call("gdrive_upload_now", owner); });
        // Only a guard against hanging the run: a refusal needs no copy to end.
        if (answer.wait_for(std::chrono::minutes(2)) != std::future_status::ready) {
            ADD_FAILURE() << "the upload waited for the copy";
            turn.reset();
        }
        return answer.get();
    }
    std::size_t copies() {
        const auto folder = ::backup::backups_dir();
        return fs::exists(folder) ? ::backup::list_backups(folder).size() : 0;
    }

    test_support::FakeGoogle fake;
    std::optional<test_support::GoogleSettings> settings;
    std::shared_ptr<Browser> browser;
    std::string owner;
};

TEST_F(GdriveCommands, OwnerLinksTheDrive) {
    const auto status = connect_with(Browser::Acts::signs_in);
    ASSERT_EQ(status["success"], true) << status.dump();
    EXPECT_EQ(fake.violations(), std::vector<std::string>{});

    // The browser was sent to the authorization page, with the loopback redirect.
    ASSERT_EQ(browser->opened.size(), 1u);
    EXPECT_TRUE(browser->opened[0].starts_with(fake.auth_url() + "?response_type=code&"));
    const auto auth = fake.requests().front();
    std::string redirect;
    for (const auto& [k, v] : auth.query)
        if (k == "redirect_uri") redirect = v;
    EXPECT_TRUE(redirect.starts_with("http://127.0.0.1:")) << redirect;
    EXPECT_EQ(browser->page, "تقدر تقفل الصفحة دي وترجع للبرنامج.");

    // Tokens, e-mail, then the forced upload of today's automatic copy.
    EXPECT_EQ(fake.routes(),
              (std::vector<std::string>{"auth", "token", "about", "refresh", "create_folder",
                                        "upload_start", "upload_put", "list"}));
    EXPECT_EQ(platform::vault().get(gdrive::kVaultService, gdrive::vault_account()), "RT");
    const json r = row();
    EXPECT_EQ(r[0], "owner@example.com");
    EXPECT_TRUE(r[1].get<std::string>().ends_with("+00:00")) << r[1];
    const auto& data = status["data"];
    EXPECT_EQ(data["available"], true);
    EXPECT_EQ(data["connected"], true);
    EXPECT_EQ(data["email"], "owner@example.com");
    EXPECT_TRUE(data["lastUploadFile"].get<std::string>().ends_with("-auto.db"))
        << data["lastUploadFile"];
    EXPECT_EQ(data["lastError"], nullptr);
    EXPECT_EQ(call("gdrive_status", owner)["data"], data);
}

TEST_F(GdriveCommands, RefusedLinksStoreNothing) {
    struct Case {
        const char* what;
        test_support::GoogleAnswer token;
        std::string message;
    };
    const std::string no_connection_undecodable =
        "مفيش اتصال بجوجل درايف دلوقتي (error decoding response body). اتأكد من الإنترنت.";
    const std::vector<Case> cases{
        {"refresh_token null",
         {200, R"({"access_token":"AT","refresh_token":null})"},
         "جوجل مارجعش صلاحية دائمة. جرب الربط تاني."},
        {"no refresh_token",
         {200, R"({"access_token":"AT"})"},
         "جوجل مارجعش صلاحية دائمة. جرب الربط تاني."},
        {"token 400",
         {400, R"({"error":"invalid_grant"})"},
         "جوجل رفض الربط (HTTP status 400 for url (" + fake.base_url() + "/token))."},
        {"a repeated key",
         {200, R"({"access_token":"AT","refresh_token":"RT","access_token":"X"})"},
         no_connection_undecodable},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fake.script("token", c.token);
        EXPECT_EQ(connect_with(Browser::Acts::signs_in), failure("GDRIVE_ERROR", c.message));
        EXPECT_EQ(row(), nullptr);
        EXPECT_EQ(platform::vault().get(gdrive::kVaultService, gdrive::vault_account()),
                  std::nullopt);
    }

    // Google refusing at its own page: its code, letters and underscores only.
    fake.deny_next("access_denied");
    EXPECT_EQ(connect_with(Browser::Acts::signs_in),
              failure("GDRIVE_ERROR", "جوجل رفض الربط (access_denied)."));
    fake.deny_next("bad%3Cscript%3E");
    EXPECT_EQ(connect_with(Browser::Acts::signs_in),
              failure("GDRIVE_ERROR", "جوجل رفض الربط (error)."));
    EXPECT_EQ(row(), nullptr);
    EXPECT_EQ(fake.violations(), std::vector<std::string>{});
}

TEST_F(GdriveCommands, AnyAboutAnswerLinks) {
    struct Case {
        const char* what;
        test_support::GoogleAnswer about;
        std::string email;
    };
    const std::vector<Case> cases{
        {"an error answer",
         {403, R"({"error":{"code":403,"message":"forbidden"}})"},
         "Google Drive"},
        {"a repeated key",
         {200,
          R"({"user":{"emailAddress":"a@example.com"},"user":{"emailAddress":"b@example.com"}})"},
         "b@example.com"},
        // The address is stored and shown: one no address could be reads as none.
        {"an address past an address's length",
         {200, R"({"user":{"emailAddress":")" + std::string(250, 'a') + R"(@example.com"}})"},
         "Google Drive"},
        {"an address with a control character",
         {200, R"({"user":{"emailAddress":"a@example.com\u0085"}})"},
         "Google Drive"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fake.script("about", c.about);
        const auto status = connect_with(Browser::Acts::signs_in);
        EXPECT_EQ(status["data"]["email"], c.email) << status.dump();
    }
}

// What a machine may throw while the file is read, at every place an upload starts from: the
// program lives on, the failure is the row's last error and the caller's words.
TEST_F(GdriveCommands, AFailureOfAnyTypeInTheUploadIsReported) {
    struct Case {
        const char* what;
        std::function<void()> thrower;
        std::string text;
    };
    const std::vector<Case> cases{
        {"out of memory", [] { throw std::bad_alloc(); }, "فشل رفع النسخة (std::bad_alloc)."},
        {"a library's fault", [] { throw std::runtime_error("disk on fire"); },
         "فشل رفع النسخة (disk on fire)."},
    };
    // The after-backup upload writes to the process's error stream.
    std::ostringstream background_err;
    struct Restore {
        std::streambuf* cerr;
        ~Restore() {
            std::cerr.rdbuf(cerr);
            gdrive::set_read_hook({});
        }
    } restore{std::cerr.rdbuf(background_err.rdbuf())};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        gdrive::set_read_hook(c.thrower);
        // The link: its forced upload fails, the link stands.
        const auto linked = connect_with(Browser::Acts::signs_in);
        EXPECT_EQ(linked["success"], true) << linked.dump();
        EXPECT_EQ(linked["data"]["lastError"], c.text);

        EXPECT_EQ(call("gdrive_upload_now", owner), failure("GDRIVE_ERROR", c.text));

        background_err.str("");
        ASSERT_EQ(call("backup_create", owner)["success"], true);
        commands::backup::wait_for_background_uploads();
        EXPECT_EQ(background_err.str(), "Google Drive upload failed: " + c.text + "\n");

        std::ostringstream err;
        set_row("UPDATE gdrive_settings SET last_upload_at = '2000-01-01T10:00:00+00:00'");
        commands::backup::gdrive_daily_check(h.state.db, err);
        EXPECT_EQ(err.str(), "Google Drive daily upload failed: " + c.text + "\n");
        EXPECT_EQ(row()[5], c.text);
    }
}

TEST_F(GdriveCommands, RelinkKeepsTheLastUploadAndClearsTheFolder) {
    ASSERT_EQ(connect_with(Browser::Acts::signs_in)["success"], true);
    set_row(
        "UPDATE gdrive_settings SET last_upload_at = '2025-01-01T10:00:00+00:00', "
        "last_upload_file = 'kept.db', last_error = 'old failure'");
    fake.email = "second@example.com";
    // The forced upload fails, so the row shows what the relink itself kept and cleared.
    fake.script("refresh", {500, "{}"});
    const auto status = connect_with(Browser::Acts::signs_in);
    ASSERT_EQ(status["success"], true) << status.dump();
    const json r = row();
    EXPECT_EQ(r[0], "second@example.com");
    EXPECT_EQ(r[2], nullptr) << "folder_id is cleared by a link";
    EXPECT_EQ(r[3], "2025-01-01T10:00:00+00:00");
    EXPECT_EQ(r[4], "kept.db");
    EXPECT_EQ(status["data"]["lastError"],
              "مفيش اتصال بجوجل درايف دلوقتي (HTTP status 500 for url (" + fake.base_url() +
                  "/token)). اتأكد من الإنترنت.");
}

TEST_F(GdriveCommands, OnlyTheRightStateEndsTheWait) {
    const auto status = connect_with(Browser::Acts::wrong_state_first);
    ASSERT_EQ(status["success"], true) << status.dump();
    EXPECT_EQ(browser->statuses, (std::vector<int>{400, 404, 200}));
    EXPECT_GE(browser->other_tries, 1);
    EXPECT_EQ(browser->reached_through, std::vector<std::string>{});
}

TEST_F(GdriveCommands, ASignInLeftOpenTimesOut) {
    settings->edit([](gdrive::Settings& s) { s.sign_in_wait = std::chrono::milliseconds(50); });
    EXPECT_EQ(connect_with(Browser::Acts::walks_away),
              failure("GDRIVE_ERROR", "تسجيل الدخول في جوجل ماكملش في وقته. جرب الربط تاني."));
    EXPECT_EQ(row(), nullptr);
    // The listener is closed: the redirect finds nobody.
    const std::string url = browser->opened.at(0);
    const auto at = url.find("redirect_uri=") + 13;
    const std::string redirect = url.substr(at, url.find('&', at) - at);
    const auto port = std::stoi(redirect.substr(redirect.find("%3A", 10) + 3));
    httplib::Client program("127.0.0.1", port);
    EXPECT_FALSE(program.Get("/oauth2/callback"));
}

TEST_F(GdriveCommands, GuardsAndUnavailable) {
    const auto cashier = h.session("CASHIER");
    const json forbidden =
        failure("AUTH_FORBIDDEN", "Access denied: Owner privilege required for this operation");
    for (const char* command : {"gdrive_connect", "gdrive_disconnect", "gdrive_upload_now"})
        EXPECT_EQ(call(command, cashier), forbidden) << command;
    EXPECT_EQ(call("gdrive_status", "nope")["error"]["code"], "AUTH_ERROR");

    settings->edit([](gdrive::Settings& s) { s.client.reset(); });
    EXPECT_EQ(call("gdrive_connect", cashier), forbidden) << "the guard comes first";
    EXPECT_EQ(call("gdrive_connect", owner),
              failure("GDRIVE_UNAVAILABLE", "النسخة دي من البرنامج مش متجهزة لجوجل درايف."));
    EXPECT_EQ(call("gdrive_status", cashier)["data"], json({{"available", false},
                                                            {"connected", false},
                                                            {"email", nullptr},
                                                            {"lastUploadAt", nullptr},
                                                            {"lastUploadFile", nullptr},
                                                            {"lastError", nullptr}}));
    // Refused before a copy is made for it, or waited for.
    EXPECT_EQ(upload_now_beside_a_copy(), failure("GDRIVE_NOT_LINKED", "اربط جوجل درايف الأول."));
    EXPECT_EQ(copies(), 0u);
    EXPECT_EQ(fake.requests().size(), 0u);
}

TEST_F(GdriveCommands, UploadNowAndUnlink) {
    // Not linked: refused before a copy is made or waited for, and nothing is sent.
    EXPECT_EQ(upload_now_beside_a_copy(), failure("GDRIVE_NOT_LINKED", "اربط جوجل درايف الأول."));
    EXPECT_EQ(copies(), 0u);
    EXPECT_EQ(fake.requests().size(), 0u);

    ASSERT_EQ(connect_with(Browser::Acts::signs_in)["success"], true);
    fake.clear_log();
    const auto now = call("gdrive_upload_now", owner);
    ASSERT_EQ(now["success"], true) << now.dump();
    EXPECT_TRUE(now["data"]["lastUploadFile"].get<std::string>().ends_with("-manual.db"));
    EXPECT_EQ(fake.routes(), (std::vector<std::string>{"refresh", "folder", "upload_start",
                                                       "upload_put", "list"}));

    fake.script("upload_put", {400, "{}"});
    const auto failed = call("gdrive_upload_now", owner);
    EXPECT_EQ(failed["error"]["code"], "GDRIVE_ERROR");
    EXPECT_EQ(call("gdrive_status", owner)["data"]["lastError"], failed["error"]["message"]);

    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(call("gdrive_disconnect", owner), json({{"success", true}, {"data", nullptr}}));
    EXPECT_EQ(row(), nullptr);
    EXPECT_EQ(platform::vault().get(gdrive::kVaultService, gdrive::vault_account()), std::nullopt);

    // After the unlink a manual backup sends nothing.
    fake.clear_log();
    ASSERT_EQ(call("backup_create", owner)["success"], true);
    commands::backup::wait_for_background_uploads();
    EXPECT_EQ(fake.requests().size(), 0u);
}

// A vault that refuses: the unlink keeps the row and reports it.
class RefusingVault : public platform::SecretStore {
public:
    std::optional<platform::SecretText> get(std::string_view, std::string_view) override {
        throw core::AppError::CredentialStore(core::texts::testing::kAnyVaultWords, "locked");
    }
    void set(std::string_view, std::string_view, std::string_view) override {
        throw core::AppError::CredentialStore(core::texts::testing::kAnyVaultWords, "locked");
    }
    void remove(std::string_view, std::string_view) override {
        throw core::AppError::CredentialStore(core::texts::testing::kAnyVaultWords, "locked");
    }
};

TEST_F(GdriveCommands, UnlinkKeepsTheRowWhenTheVaultRefuses) {
    set_row("INSERT INTO gdrive_settings (id, email, linked_at) VALUES (1, 'e', 't')");
    RefusingVault vault;
    auto conn = h.state.db.lock();
    try {
        gdrive::disconnect(*conn, vault);
        ADD_FAILURE() << "no failure";
    } catch (const core::AppError& e) {
        EXPECT_EQ(e.fmt(), "Credential store error: locked");
    }
    EXPECT_TRUE(db::query_value<std::string>(*conn, "SELECT email FROM gdrive_settings"));
}

TEST_F(GdriveCommands, ABackupByHandGoesUpInTheBackground) {
    ASSERT_EQ(connect_with(Browser::Acts::signs_in)["success"], true);
    fake.clear_log();
    const auto made = call("backup_create", owner);
    ASSERT_EQ(made["success"], true);
    commands::backup::wait_for_background_uploads();
    EXPECT_EQ(row()[4], made["data"]["fileName"]);
    EXPECT_EQ(fake.routes().size(), 5u);

    // Its failure is one line on the error stream, and in the row.
    fake.script("refresh", {500, "{}"});
    std::ostringstream err;
    commands::backup::drive_upload_after_backup(h.state.db, made["data"]["path"], err);
    const std::string text = "مفيش اتصال بجوجل درايف دلوقتي (HTTP status 500 for url (" +
                             fake.base_url() + "/token)). اتأكد من الإنترنت.";
    EXPECT_EQ(err.str(), "Google Drive upload failed: " + text + "\n");
    EXPECT_EQ(row()[5], text);
}

// Holds the first copy that reaches a step, until released, and sees another copy come to
// wait for its turn meanwhile.
class CopyGate {
public:
    CopyGate() {
        ::backup::between_steps([this] {
            std::unique_lock g(mutex_);
            if (held_) return;
            held_ = true;
            changed_.notify_all();
            changed_.wait(g, [this] { return released_; });
        });
        ::backup::when_a_copy_waits([this] {
            std::lock_guard g(mutex_);
            waiting_ = true;
            changed_.notify_all();
        });
    }
    // The copies it held have ended.
    ~CopyGate() {
        ::backup::between_steps({});
        ::backup::when_a_copy_waits({});
    }
    void wait_until_held() {
        std::unique_lock g(mutex_);
        changed_.wait(g, [this] { return held_; });
    }
    void wait_until_another_waits() {
        std::unique_lock g(mutex_);
        changed_.wait(g, [this] { return waiting_; });
    }
    void release() {
        {
            std::lock_guard g(mutex_);
            released_ = true;
        }
        changed_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool held_ = false;
    bool waiting_ = false;
    bool released_ = false;
};

std::string integrity_of(const std::string& path) {
    auto copy = db::Connection::open(path, SQLITE_OPEN_READONLY);
    return db::query_value<std::string>(*copy, "PRAGMA integrity_check").value_or("");
}

// Two copies asked for together, within one second of the clock: the second waits for the
// first and makes its own, and both answer success with whole copies under two names.
TEST_F(GdriveCommands, TwoCopiesAskedForTogetherBothSucceed) {
    using namespace std::chrono;
    time_text::FixedClock clock(sys_days{2026y / March / 10} + 10h + 15min);
    ASSERT_EQ(connect_with(Browser::Acts::signs_in)["success"], true);
    const fs::path folder = h.home.documents() / "TALVIK Backups";
    // Each copier answers nothing when it succeeded, else what it said.
    const auto command = [this](const char* name) {
        return std::function<std::string()>([this, name] {
            const auto reply = call(name, owner);
            return reply["success"] == true ? std::string() : reply.dump();
        });
    };
    const std::function<std::string()> daily_copy = [this] {
        std::ostringstream err;
        app::daily_backup_check(h.state.db, err);
        return err.str().starts_with("Automatic backup saved: ") ? std::string() : err.str();
    };
    struct Case {
        const char* what;
        std::function<std::string()> second;
        std::vector<std::string> kinds;  // newest first
    };
    const std::vector<Case> cases{
        {"two manual copies", command("backup_create"), {"MANUAL", "MANUAL"}},
        {"a manual copy and the upload now", command("gdrive_upload_now"), {"MANUAL", "MANUAL"}},
        {"a manual copy and the daily copy", daily_copy, {"MANUAL", "AUTO"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (const auto& entry : fs::directory_iterator(folder)) fs::remove(entry.path());
        std::string first_said, second_said;
        {
            CopyGate gate;
            std::thread first([&] { first_said = command("backup_create")(); });
            gate.wait_until_held();
            std::thread second([&] { second_said = c.second(); });
            gate.wait_until_another_waits();
            gate.release();
            first.join();
            second.join();
        }
        commands::backup::wait_for_background_uploads();
        EXPECT_EQ(first_said, "");
        EXPECT_EQ(second_said, "");
        std::vector<std::string> kinds;
        std::set<std::string> names;
        for (const auto& entry : ::backup::list_backups(folder)) {
            kinds.push_back(entry.kind);
            names.insert(entry.file_name);
            EXPECT_EQ(integrity_of(entry.path), "ok") << entry.file_name;
        }
        std::sort(kinds.begin(), kinds.end());
        auto expected = c.kinds;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(kinds, expected);
        EXPECT_EQ(names.size(), 2u);
        for (const auto& entry : fs::directory_iterator(folder))
            EXPECT_FALSE(entry.path().filename().string().starts_with(".")) << entry.path();
    }
    EXPECT_EQ(fake.violations(), std::vector<std::string>{});
}

// The Drive's copy of the day, when the folder has none, takes the lock a step at a time:
// another command's write gets through while the copy is held between two steps.
TEST_F(GdriveCommands, TheDrivesCopyOfTheDayLetsOtherCommandsThrough) {
    ASSERT_EQ(connect_with(Browser::Acts::signs_in)["success"], true);
    const fs::path folder = h.home.documents() / "TALVIK Backups";
    struct Case {
        const char* what;
        std::function<bool()> run;  // true when it uploaded
    };
    const std::vector<Case> cases{
        {"the daily Drive check",
         [this] {
             std::ostringstream err;
             set_row("UPDATE gdrive_settings SET last_upload_at = '2000-01-01T10:00:00+00:00'");
             commands::backup::gdrive_daily_check(h.state.db, err);
             return err.str().empty();
         }},
        // Linked again, through the browser of the first link.
        {"a link", [this] { return call("gdrive_connect", owner)["success"] == true; }},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (const auto& entry : fs::directory_iterator(folder)) fs::remove(entry.path());
        const std::string name = "during the copy " + std::to_string(++n);
        bool ran = false;
        json written;
        {
            CopyGate gate;
            std::thread copier([&] { ran = c.run(); });
            gate.wait_until_held();
            written = CommandCalls::call("create_category",
                                         {{"sessionToken", owner}, {"input", {{"name", name}}}});
            gate.release();
            copier.join();
        }
        EXPECT_EQ(written["success"], true) << written.dump();
        EXPECT_TRUE(ran);
        const auto listed = ::backup::list_backups(folder);
        ASSERT_EQ(listed.size(), 1u);
        EXPECT_EQ(listed[0].kind, "AUTO");
        EXPECT_EQ(integrity_of(listed[0].path), "ok");
        EXPECT_EQ(row()[4], listed[0].file_name) << "today's copy went up";
        EXPECT_EQ(h.count("SELECT COUNT(*) FROM categories WHERE name = '" + name + "'"), 1);
    }
}

TEST_F(GdriveCommands, TheDailyCheckUploadsOncePerDay) {
    std::ostringstream err;
    // Not linked: nothing.
    EXPECT_FALSE(commands::backup::gdrive_auto_upload_check(h.state.db, false));
    ASSERT_EQ(connect_with(Browser::Acts::signs_in)["success"], true);
    fake.clear_log();
    // Linking uploaded today's copy: the unforced check is done for the day.
    EXPECT_FALSE(commands::backup::gdrive_auto_upload_check(h.state.db, false));
    EXPECT_EQ(fake.requests().size(), 0u);
    // Forced, it uploads again, the same automatic copy of the day.
    EXPECT_TRUE(commands::backup::gdrive_auto_upload_check(h.state.db, true));
    EXPECT_TRUE(row()[4].get<std::string>().ends_with("-auto.db"));
    // An upload of another day is not today's: the daily turn uploads, and reports a failure.
    set_row("UPDATE gdrive_settings SET last_upload_at = '2000-01-01T10:00:00+00:00'");
    fake.script("refresh", {401, "{}"});
    commands::backup::gdrive_daily_check(h.state.db, err);
    EXPECT_EQ(err.str(),
              "Google Drive daily upload failed: صلاحية جوجل درايف انتهت أو اتلغت. اربط الحساب "
              "تاني.\n");
    fake.clear_log();
    // No automatic copy in the folder yet: the check makes one.
    for (const auto& entry : fs::directory_iterator(h.home.documents() / "TALVIK Backups"))
        fs::remove(entry.path());
    EXPECT_TRUE(commands::backup::gdrive_auto_upload_check(h.state.db, false));
    bool made_auto = false;
    for (const auto& entry : fs::directory_iterator(h.home.documents() / "TALVIK Backups"))
        made_auto = made_auto || entry.path().filename().string().ends_with("-auto.db");
    EXPECT_TRUE(made_auto);
    EXPECT_EQ(fake.violations(), std::vector<std::string>{});
}

// With no Secret Service on the bus, the link fails at the vault and leaves no row behind.
TEST(GdriveWithoutVault, ALinkStoresNothing) {
    TALVIK_ON_BARE_BUS();
    test_support::RouterHarness h;
    test_support::FakeGoogle fake;
    test_support::GoogleSettings settings(fake);
    h.state.launcher = std::make_shared<Browser>();
    const auto r = h.call("gdrive_connect", {{"sessionToken", h.session("OWNER")}});
    const auto reply = json::parse(r.body);
    EXPECT_EQ(reply["error"]["code"], "GDRIVE_ERROR");
    EXPECT_TRUE(reply["error"]["message"].get<std::string>().starts_with(
        "Credential store error: Couldn't access platform secure storage: "))
        << reply.dump();
    auto conn = h.state.db.lock();
    EXPECT_EQ(db::query_value<std::int64_t>(*conn, "SELECT COUNT(*) FROM gdrive_settings"), 0);
}

}  // namespace

// Two data folders of one user, on one Documents folder and one vault, each linked to a Drive
// of its own: each keeps its own copies, its own copy of the day, its list, its restore, its
// upload and its token. The first to use the shared folder keeps its copies there.
TEST(GdriveTwoDataFolders, EachKeepsItsOwnCopiesUploadAndLink) {
    TALVIK_REQUIRE_KEYRING();
    struct Desk {
        explicit Desk(const char* n) : name(n) {}
        const char* name;
        test_support::RouterHarness h;
        test_support::FakeGoogle fake;
        std::shared_ptr<Browser> browser = std::make_shared<Browser>();
        std::string owner;
    };
    Desk first("first"), second("second");
    const fs::path documents = first.h.home.documents();
    // What runs for one desk runs with its own data folder, the shared Documents folder and its
    // own Google account.
    const auto as = [&](Desk& d, const std::function<void()>& work) {
        test_support::ScopedEnv data("XDG_DATA_HOME", d.h.home.data_home().string());
        test_support::ScopedEnv docs("XDG_DOCUMENTS_DIR", documents.string());
        test_support::GoogleSettings google(d.fake);
        work();
    };
    const auto call = [](Desk& d, std::string_view name, json args = json::object()) {
        args["sessionToken"] = d.owner;
        return test_support::reply(d.h, name, std::move(args));
    };
    for (Desk* d : {&first, &second}) {
        d->fake.refresh_token = std::string("RT-") + d->name;
        d->fake.email = std::string(d->name) + "@example.com";
        d->h.state.launcher = d->browser;
        d->owner = d->h.session("OWNER");
        auto conn = d->h.state.db.lock();
        db::run(*conn, "INSERT INTO store_settings (key, value) VALUES ('desk', ?1)", d->name);
    }
    // The desk a copy was taken of.
    const auto desk_of = [](const std::string& path) {
        auto copy = db::Connection::open(path, SQLITE_OPEN_READONLY);
        return db::query_value<std::string>(*copy,
                                            "SELECT value FROM store_settings WHERE key = 'desk'")
            .value_or("none");
    };
    // The desk's automatic copy of the day: its name, and its path.
    std::map<std::string, std::string> copy_of, path_of;
    for (Desk* d : {&first, &second}) {
        as(*d, [&] {
            std::ostringstream out;
            app::daily_backup_check(d->h.state.db, out);
            const auto list = call(*d, "backup_list");
            ASSERT_EQ(list["success"], true) << list.dump();
            const auto& backups = list["data"]["backups"];
            ASSERT_EQ(backups.size(), 1u) << d->name << ": the other's copy is not this one's";
            EXPECT_EQ(backups[0]["kind"], "AUTO");
            EXPECT_EQ(desk_of(backups[0]["path"]), d->name);
            copy_of[d->name] = backups[0]["fileName"];
            path_of[d->name] = backups[0]["path"];
            EXPECT_TRUE(fs::path(list["data"]["folder"].get<std::string>())
                            .string()
                            .starts_with((documents / "TALVIK Backups").string()));
        });
    }
    as(first, [&] { EXPECT_EQ(::backup::backups_dir(), documents / "TALVIK Backups"); });
    as(second,
       [&] { EXPECT_EQ(::backup::backups_dir().parent_path(), documents / "TALVIK Backups"); });

    // Each links its own Google account; the link's upload is its own copy of the day.
    for (Desk* d : {&first, &second}) {
        as(*d, [&] {
            const auto linked = call(*d, "gdrive_connect");
            ASSERT_EQ(linked["success"], true) << linked.dump();
            EXPECT_EQ(linked["data"]["email"], std::string(d->name) + "@example.com");
            EXPECT_EQ(linked["data"]["lastUploadFile"], copy_of[d->name]);
            // Its own copy's bytes, though both copies of the day may bear one name.
            std::string folder;
            {
                auto conn = d->h.state.db.lock();
                folder = db::query_value<std::string>(
                             *conn, "SELECT folder_id FROM gdrive_settings WHERE id = 1")
                             .value_or("");
            }
            std::ifstream in(path_of[d->name], std::ios::binary);
            const std::string bytes((std::istreambuf_iterator<char>(in)),
                                    std::istreambuf_iterator<char>());
            EXPECT_EQ(d->fake.content_of(folder, copy_of[d->name]), bytes) << d->name;
            EXPECT_EQ(platform::vault().get(gdrive::kVaultService, gdrive::vault_account()),
                      std::string("RT-") + d->name);
            EXPECT_EQ(d->fake.violations(), std::vector<std::string>{});
        });
    }
    // One's unlink leaves the other's token and link.
    as(first, [&] {
        EXPECT_EQ(call(first, "gdrive_disconnect")["success"], true);
        EXPECT_EQ(platform::vault().get(gdrive::kVaultService, gdrive::vault_account()),
                  std::nullopt);
    });
    as(second, [&] {
        second.fake.clear_log();
        const auto now = call(second, "gdrive_upload_now");
        ASSERT_EQ(now["success"], true) << now.dump();
        EXPECT_EQ(second.fake.routes().front(), "refresh");
        EXPECT_EQ(call(second, "backup_list")["data"]["backups"].size(), 2u);
        EXPECT_EQ(second.fake.violations(), std::vector<std::string>{});
    });
    as(first, [&] { EXPECT_EQ(call(first, "backup_list")["data"]["backups"].size(), 1u); });
    // A restore of a name in its list takes its own copy, though the other's copy of the same
    // second bears the same name.
    as(second, [&] {
        const auto restored = call(second, "backup_restore", {{"fileName", copy_of["second"]}});
        ASSERT_EQ(restored["success"], true) << restored.dump();
        auto conn = second.h.state.db.lock();
        EXPECT_EQ(db::query_value<std::string>(
                      *conn, "SELECT value FROM store_settings WHERE key = 'desk'"),
                  "second");
    });

    // A token stored before entries named their data folder goes to the first that asks.
    as(first, [&] {
        platform::vault().set(gdrive::kVaultService, gdrive::kSharedVaultAccount, "RT-before");
        const auto token = gdrive::read_refresh_token(platform::vault());
        ASSERT_TRUE(token.has_value());
        EXPECT_EQ(token->view(), "RT-before");
        EXPECT_EQ(platform::vault().get(gdrive::kVaultService, gdrive::vault_account()),
                  "RT-before");
        EXPECT_EQ(platform::vault().get(gdrive::kVaultService, gdrive::kSharedVaultAccount),
                  std::nullopt);
        platform::vault().remove(gdrive::kVaultService, gdrive::vault_account());
    });
    as(second, [&] { platform::vault().remove(gdrive::kVaultService, gdrive::vault_account()); });
    commands::backup::wait_for_background_uploads();
}
