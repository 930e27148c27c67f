/*
 * Drives the store settings commands through a router and checks their replies: the read, the
 * update, refused roles and tokens, unreadable input and a failed validation. The fixture pairs
 * the harness with a recording application, which only routers given the slot can reach. Plain
 * calls use the harness's own router, while call_with_window builds a second one over the same
 * state, so a session opened on the harness is valid in both. Two kinds of failure are kept apart
 * throughout: a rejected call, whose body is bare text, and an answered call whose envelope says
 * success false.
 */
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "commands/store.hpp"
#include "infrastructure/platform/app_handle.hpp"
#include "support/router_harness.hpp"

namespace {

using nlohmann::json;

std::vector<app::CommandRow> store_rows() {
    const auto rows = commands::store::rows();
    return {rows.begin(), rows.end()};
}

// Records the retitles that commands ask of the running application.
class RecordingApp : public platform::AppHandle {
public:
    // Events are dropped, since these tests look at titles only.
    void emit(const std::string&, const nlohmann::json&) override {}
    void set_window_title(const std::string& label, const std::string& title) override {
        // A command may retitle from a thread other than the test's, so this write and the tests'
        // reads of titles take the same mutex.
        std::lock_guard g(mutex);
        titles.emplace_back(label, title);
    }
    std::mutex mutex;
    std::vector<std::pair<std::string, std::string>> titles;
};

// The base record for the update tests, which add businessType or erase a key before sending it.
// It is built anew on each call, so such edits stay within one test.
json input(std::string name = "My Café") {
    return {{"storeName", std::move(name)},
            {"storePhone", "0100"},
            {"storeAddress", "Main St"},
            {"receiptHeader", ""},
            {"receiptFooter", ""}};
}

class StoreCommandsTest : public ::testing::Test {
protected:
    // The body runs once all members are built, so window exists when its address is taken. slot
    // is declared after window and therefore destroyed before it.
    StoreCommandsTest() : h(store_rows()) { slot.set(&window); }

    // A router like the harness's, but with a running application to retitle.
    platform::InvokeResult call_with_window(std::string_view name, json args) {
        // Sharing h.state is what makes tokens from h.session known to this router; &slot is what
        // lets a command reach window.
        app::Router router(store_rows(), app::Shared{h.state, h.display, h.runtime, &slot});
        // The callback fills this local promise by reference, which is why the function waits on
        // the future before it returns.
        std::promise<platform::InvokeResult> answer;
        auto future = answer.get_future();
        router.invoke(std::string(name), std::move(args),
                      [&answer](platform::InvokeResult r) { answer.set_value(std::move(r)); });
        return test_support::RouterHarness::wait(future);
    }

    std::int64_t audit_rows() {
        auto conn = h.state.db.lock();
        // A query that yields no value gives -1, so it cannot pass for a count of zero.
        return db::query_value<std::int64_t>(*conn, "SELECT COUNT(*) FROM audit_logs").value_or(-1);
    }

    test_support::RouterHarness h;
    RecordingApp window;
    app::AppSlot slot;
};

TEST_F(StoreCommandsTest, CashierReadsTheWholeRecord) {
    const auto r = h.call("get_store_settings", {{"sessionToken", h.session("CASHIER")}});
    ASSERT_FALSE(r.rejected) << r.body;
    const auto reply = json::parse(r.body);
    EXPECT_EQ(reply["success"], true);
    EXPECT_EQ(reply["data"].size(), 19u);
    EXPECT_EQ(reply["data"]["storeName"], "TALVIK Café");
    EXPECT_EQ(reply["data"]["businessType"], "DEVU");
    EXPECT_FALSE(reply.contains("error"));
    // Checked on the text because parsed JSON compares 15 and 15.0 as equal; only the text shows
    // that the decimal point is written.
    EXPECT_NE(r.body.find(R"("cashierMaxDiscountPercent":15.0,)"), std::string::npos);
}

TEST_F(StoreCommandsTest, ReadRefusesMissingAndBadTokens) {
    auto r = h.call("get_store_settings", json::object());
    EXPECT_TRUE(r.rejected);
    EXPECT_EQ(r.body,
              "invalid args `sessionToken` for command `get_store_settings`: command "
              "get_store_settings missing required key sessionToken");
    // A token that is present but unknown gets past argument reading, so the call is answered with
    // an error envelope instead of being rejected.
    r = h.call("get_store_settings", {{"sessionToken", "nope"}});
    ASSERT_FALSE(r.rejected);
    EXPECT_EQ(
        r.body,
        R"({"success":false,"error":{"code":"AUTH_ERROR","message":"Session is invalid or has expired"}})");
}

TEST_F(StoreCommandsTest, ManagerIsRefusedTheUpdateWithTheOwnerText) {
    const auto r = h.call("update_store_settings",
                          {{"sessionToken", h.session("MANAGER")}, {"input", input()}});
    ASSERT_FALSE(r.rejected) << r.body;
    EXPECT_EQ(r.body,
              R"({"success":false,"error":{"code":"UPDATE_STORE_SETTINGS_ERROR",)"
              R"("message":"Access denied: Owner privilege required for this operation"}})");
    // The refused update must leave no audit entry behind.
    EXPECT_EQ(audit_rows(), 0);
}

TEST_F(StoreCommandsTest, UnreadableInputIsRejectedBeforeTheSession) {
    auto bad = input();
    bad.erase("storeAddress");
    // The token is bad as well, so getting the message about the input proves that the arguments
    // are read before the session is looked up.
    const auto r = h.call("update_store_settings", {{"sessionToken", "expired"}, {"input", bad}});
    EXPECT_TRUE(r.rejected);
    EXPECT_EQ(r.body,
              "invalid args `input` for command `update_store_settings`: missing field "
              "`storeAddress`");
    // A key given twice inside the record refuses it too.
    const auto dup = h.call_text(
        "update_store_settings",
        R"({"sessionToken":"x","input":{"storeName":"A","storeName":"B","storePhone":"",)"
        R"("storeAddress":"","receiptHeader":"","receiptFooter":""}})");
    // This call goes through call_text because a json object holds one value per key and could not
    // carry storeName twice.
    EXPECT_TRUE(dup.rejected);
    EXPECT_NE(dup.body.find("invalid args `input`"), std::string::npos) << dup.body;
}

TEST_F(StoreCommandsTest, OwnerUpdateAnswersTheSavedRecordAndRetitlesTheWindow) {
    // This is the name a fresh store reports. Sent along with the switch from DEVU to RESTAURANT,
    // it comes back as "TALVIK Restaurant", and the window gets that saved name, not the one sent.
    auto in = input("TALVIK Café");
    in["businessType"] = "RESTAURANT";
    const auto r = call_with_window("update_store_settings",
                                    {{"sessionToken", h.session("OWNER")}, {"input", in}});
    ASSERT_FALSE(r.rejected) << r.body;
    const auto reply = json::parse(r.body);
    ASSERT_EQ(reply["success"], true) << r.body;
    EXPECT_EQ(reply["data"]["businessType"], "RESTAURANT");
    EXPECT_EQ(reply["data"]["storeName"], "TALVIK Restaurant");
    std::lock_guard g(window.mutex);
    // Comparing the whole vector also proves that the window was retitled exactly once.
    EXPECT_EQ(window.titles,
              (std::vector<std::pair<std::string, std::string>>{{"main", "TALVIK Restaurant"}}));
}

TEST_F(StoreCommandsTest, ValidationFailureAnswersTheArabicTextAlone) {
    auto in = input();
    in["businessType"] = "CAFE";
    const auto r = call_with_window("update_store_settings",
                                    {{"sessionToken", h.session("OWNER")}, {"input", in}});
    ASSERT_FALSE(r.rejected) << r.body;
    EXPECT_EQ(r.body, R"({"success":false,"error":{"code":"UPDATE_STORE_SETTINGS_ERROR",)"
                      R"("message":"نوع المحل لازم يكون كافيه أو مطعم."}})");
    std::lock_guard g(window.mutex);
    // The slot was connected here, so an empty list means the failed update asked for no retitle.
    EXPECT_TRUE(window.titles.empty());
}

}  // namespace
