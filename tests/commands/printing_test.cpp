// The printing commands through the router: their arguments, where the session and the
// "PRINTERS" screen are checked, the envelopes, and the queue rules they answer by.

#include "commands/printing.hpp"

#include <string>

#include <gtest/gtest.h>

#include "support/command_calls.hpp"
#include "support/printing.hpp"

namespace {

using nlohmann::json;

// Each test gets a fresh fixture object, so the owner's token is opened again before every test
// body and printers are added by the tests themselves.
class PrintingCommands : public test_support::CommandCalls {
protected:
    std::string owner = h.session("OWNER");
    // Goes through create_printer itself rather than SQL, so the row has the defaults a real call
    // gives. The name must be new within the test: a repeated name is refused, and a refusal
    // carries no id to return.
    std::int64_t add(const std::string& name, const std::string& role = "RECEIPT") {
        const auto r = call("create_printer",
                            {{"sessionToken", owner},
                             {"input", {{"name", name}, {"role", role}, {"endpoint", "Q"}}}});
        return r["data"]["id"].get<std::int64_t>();
    }
};

TEST_F(PrintingCommands, CreateListUpdateAndDeleteAPrinter) {
    // Name and endpoint are padded to show trimming of the name, and the paper width and image
    // mode are left out so that the answer shows their defaults, 80 and GS_V0.
    const auto r =
        call("create_printer",
             {{"sessionToken", owner},
              {"input", {{"name", "  Counter  "}, {"role", "RECEIPT"}, {"endpoint", " Q1 "}}}});
    // An assertion rather than an expectation, because all the later steps need the id from this
    // answer.
    ASSERT_TRUE(r["success"]) << r;
    EXPECT_EQ(r["data"]["name"], "Counter");
    EXPECT_EQ(r["data"]["paperWidthMm"], 80);
    EXPECT_EQ(r["data"]["imageMode"], "GS_V0");
    const auto id = r["data"]["id"].get<std::int64_t>();

    // The update keeps the printer's own name, which must not count as a duplicate of itself, and
    // the connection type "x" does not hold the change back.
    const auto up = call("update_printer", {{"sessionToken", owner},
                                            {"input",
                                             {{"id", id},
                                              {"name", "Counter"},
                                              {"role", "RECEIPT"},
                                              {"connectionType", "x"},
                                              {"endpoint", "Q1"},
                                              {"paperWidthMm", 58},
                                              {"isEnabled", true},
                                              {"autoPrintOnSale", false},
                                              {"autoPrintOnAccept", true},
                                              {"drawerKick", true},
                                              {"imageMode", "GS_L"}}}});
    EXPECT_EQ(up["data"]["paperWidthMm"], 58) << up;
    EXPECT_EQ(up["data"]["imageMode"], "GS_L");

    // A cashier may read the list, although the next test shows the same role refused for
    // create_printer and test_print.
    const auto list = call("list_printers", {{"sessionToken", h.session("CASHIER")}});
    EXPECT_EQ(list["data"].size(), 1u);

    // The body is compared as raw text, which pins the key order and the explicit null in "data".
    EXPECT_EQ(h.call("delete_printer", {{"sessionToken", owner}, {"id", id}}).body,
              R"({"success":true,"data":null})");
    // Deleting the same id again shows that the row is gone and that a missing printer is an
    // error, not a silent success.
    EXPECT_EQ(call("delete_printer", {{"sessionToken", owner}, {"id", id}})["error"]["message"],
              "Printer with ID " + std::to_string(id) + " was not found");
}

TEST_F(PrintingCommands, RefusalsAnswerUnderTheCommandsOwnCode) {
    // This row serves two purposes: its name is the one already taken in the duplicate case, and
    // its id is the printer in the test_print case.
    const auto id = add("Counter");
    const std::string cashier = h.session("CASHIER");
    // Some rows break two rules at once to fix the order of the checks. A blank name with role
    // "bad" answers about the name, and role 'receipt' with the taken name Counter answers about
    // the role, so the duplicate check comes last of the three. Roles are case-sensitive, and a
    // name is taken whatever the role: Counter is RECEIPT, yet BAR is refused too. A screen
    // refusal carries the command's code, while the session refusal of list_printers carries
    // AUTH_ERROR.
    const struct {
        std::string command;
        json args;
        std::string code;
        std::string message;
    } cases[] = {
        {"create_printer",
         {{"sessionToken", cashier},
          {"input", {{"name", "X"}, {"role", "BAR"}, {"endpoint", "Q"}}}},
         "CREATE_PRINTER_ERROR",
         "Access denied: الشاشة دي مش مفتوحة لدورك. المالك يقدر يفتحها من «المستخدمين ← الصلاحيات»."},
        {"create_printer",
         {{"sessionToken", owner}, {"input", {{"name", " "}, {"role", "bad"}, {"endpoint", "Q"}}}},
         "CREATE_PRINTER_ERROR",
         "Printer name cannot be empty"},
        {"create_printer",
         {{"sessionToken", owner},
          {"input", {{"name", "Counter"}, {"role", "receipt"}, {"endpoint", "Q"}}}},
         "CREATE_PRINTER_ERROR",
         "Invalid printer role: 'receipt'"},
        {"create_printer",
         {{"sessionToken", owner},
          {"input", {{"name", "Counter"}, {"role", "BAR"}, {"endpoint", "Q"}}}},
         "CREATE_PRINTER_ERROR",
         "Printer with name 'Counter' already exists"},
        {"create_printer",
         {{"sessionToken", owner},
          {"input", {{"name", "N"}, {"role", "BAR"}, {"endpoint", "Q"}, {"paperWidthMm", 57}}}},
         "CREATE_PRINTER_ERROR",
         "Paper width must be 58 or 80 mm"},
        {"test_print",
         {{"sessionToken", cashier}, {"input", {{"printerId", id}}}},
         "TEST_PRINT_ERROR",
         "Access denied: الشاشة دي مش مفتوحة لدورك. المالك يقدر يفتحها من «المستخدمين ← الصلاحيات»."},
        {"list_printers",
         {{"sessionToken", ""}},
         "AUTH_ERROR",
         "Session is invalid or has expired"},
        {"cancel_print_job",
         {{"sessionToken", owner}, {"input", {{"jobId", 404}}}},
         "CANCEL_PRINT_ERROR",
         "Print job with ID 404 was not found"},
    };
    for (const auto& c : cases) {
        const auto r = call(c.command, c.args);
        EXPECT_EQ(r["error"]["code"], c.code) << c.command << c.args;
        EXPECT_EQ(r["error"]["message"], c.message) << c.command << c.args;
    }
    // An id of the wrong type never becomes an error envelope: the call is flagged as rejected and
    // its body is plain text, so it is searched for the argument and command names.
    const auto rejected = h.call("delete_printer", {{"sessionToken", owner}, {"id", "7"}});
    EXPECT_TRUE(rejected.rejected);
    EXPECT_NE(rejected.body.find("invalid args `id` for command `delete_printer`"),
              std::string::npos);
}

TEST_F(PrintingCommands, DeletingAPrinterTakesItsJobsAndAuditRowsAllOrNothing) {
    const auto id = add("Counter");
    const auto other = add("Bar", "BAR");
    // One job in each of four states, set directly by SQL, so that the final delete is shown to
    // ignore the status, even PRINTING.
    for (const char* s : {"QUEUED", "PRINTING", "FAILED", "COMPLETED"}) {
        const auto job = test_support::queue_job(*h.conn, id, {1});
        db::run(*h.conn, "UPDATE print_jobs SET status = ?2 WHERE id = ?1", job, s);
    }
    // The test print adds a fifth job and one audit row for this printer; the counts below rely on
    // both.
    call("test_print", {{"sessionToken", owner}, {"input", {{"printerId", id}}}});
    // An audit row of another printer pointing at one of these jobs holds the delete back:
    // nothing of the printer may go.
    db::run(*h.conn,
            "INSERT INTO print_audit_logs (print_job_id, printer_id, action) "
            "VALUES ((SELECT MIN(id) FROM print_jobs), ?1, 'CANCEL')",
            other);
    const auto refused = call("delete_printer", {{"sessionToken", owner}, {"id", id}});
    EXPECT_EQ(refused["error"]["code"], "DELETE_PRINTER_ERROR");
    // Four queued jobs plus the test print make five. All must survive the refusal, otherwise the
    // delete would have removed part of the printer's data.
    EXPECT_EQ(h.count("SELECT COUNT(*) FROM print_jobs WHERE printer_id = " + std::to_string(id)),
              5);
    // The test print's own audit row and the inserted CANCEL row: the refused delete must leave
    // the first in place as well.
    EXPECT_EQ(h.count("print_audit_logs"), 2);

    // With the blocking row gone the same call succeeds, which shows that this row alone held it
    // back.
    db::run(*h.conn, "DELETE FROM print_audit_logs WHERE printer_id = ?1", other);
    EXPECT_TRUE(call("delete_printer", {{"sessionToken", owner}, {"id", id}})["success"]);
    EXPECT_EQ(h.count("print_jobs"), 0);
    EXPECT_EQ(h.count("print_audit_logs"), 0);
}

TEST_F(PrintingCommands, CancelAndRetryFollowTheJobsState) {
    const auto id = add("Counter");
    // Sets the status straight in the table, so a case can start from a state without walking the
    // job there. The default single byte gives a retry something to print, and the attempt count
    // of 3 shows that earlier attempts do not stop a retry.
    const auto job = [&](const char* status, std::vector<std::uint8_t> bytes = {1}) {
        const auto j = test_support::queue_job(*h.conn, id, bytes);
        db::run(*h.conn, "UPDATE print_jobs SET status = ?2, attempt_count = 3 WHERE id = ?1", j,
                status);
        return j;
    };
    // Each row queues its own job while the table is built, before the first command runs, so one
    // case cannot change the state another starts from.
    const struct {
        std::string command;
        std::int64_t job;
        std::string answer;  // the status after, or the refusal
    } cases[] = {
        {"cancel_print_job", job("QUEUED"), "CANCELLED"},
        {"cancel_print_job", job("FAILED"), "CANCELLED"},
        {"cancel_print_job", job("PRINTING"),
         "Invalid print job transition from 'PRINTING' to 'CANCELLED'"},
        {"cancel_print_job", job("CANCELLED"),
         "Invalid print job transition from 'CANCELLED' to 'CANCELLED'"},
        {"retry_print_job", job("FAILED"), "QUEUED"},
        {"retry_print_job", job("QUEUED"),
         "Invalid print job transition from 'QUEUED' to 'QUEUED'"},
        {"retry_print_job", job("COMPLETED"),
         "Invalid print job transition from 'COMPLETED' to 'QUEUED'"},
    };
    for (const auto& c : cases) {
        const auto r = call(c.command, {{"sessionToken", owner}, {"input", {{"jobId", c.job}}}});
        // One column holds both outcomes: on success it is compared with the new status, otherwise
        // with the refusal message.
        EXPECT_EQ(r["success"] ? r["data"]["status"] : r["error"]["message"], c.answer)
            << c.command << " " << c.job;
    }
    // A failed job whose bytes were cleared cannot print again: refused, left as it was.
    const auto emptied = job("FAILED", {});
    const auto r =
        call("retry_print_job", {{"sessionToken", owner}, {"input", {{"jobId", emptied}}}});
    EXPECT_EQ(r["error"]["message"],
              "Print job " + std::to_string(emptied) +
                  " no longer holds its printout; reprint the order instead");
    // Read from the table, because the refusal itself does not show whether the job was moved to
    // QUEUED before the bytes were checked.
    EXPECT_EQ(h.text("SELECT status FROM print_jobs WHERE id = " + std::to_string(emptied)),
              "FAILED");
}

TEST_F(PrintingCommands, ListFiltersLimitsAndCounts) {
    const auto id = add("Counter");
    // 210 jobs exceed both the default page of 50 and the cap of 200, so each limit can be seen at
    // work.
    for (int i = 0; i < 210; ++i) test_support::queue_job(*h.conn, id, {1});
    // Relies on job ids starting at 1 in a new database, as does the expected first id of 210
    // below, which shows the newest job listed first.
    db::run(*h.conn, "UPDATE print_jobs SET status = 'FAILED' WHERE id <= 3");
    const auto list = [&](json filter) {
        return call("list_print_jobs", {{"sessionToken", owner}, {"filter", filter}})["data"];
    };
    EXPECT_EQ(list(json::object()).size(), 50u);
    EXPECT_EQ(list(json::object())[0]["id"], 210);
    // A limit above the cap is lowered to 200 rather than refused, and a limit of 0 gives no rows
    // instead of falling back to 50.
    EXPECT_EQ(list({{"limit", 1000}}).size(), 200u);
    EXPECT_EQ(list({{"limit", 0}}).size(), 0u);
    EXPECT_EQ(list({{"status", "FAILED"}}).size(), 3u);
    // The status filter is case-sensitive, so "failed" finds none of the three FAILED jobs, while
    // a blank status counts as no filter and gives the default 50.
    EXPECT_EQ(list({{"status", "failed"}}).size(), 0u);
    EXPECT_EQ(list({{"status", "  "}}).size(), 50u);
    // A negative limit fails while the arguments are read, so it is rejected outright instead of
    // being raised to 0.
    EXPECT_TRUE(
        h.call("list_print_jobs", {{"sessionToken", owner}, {"filter", {{"limit", -1}}}}).rejected);
    // The counts cover the whole queue, not a page: 210 jobs less the 3 failed leave 207 queued.
    EXPECT_EQ(h.call("get_print_queue_status", {{"sessionToken", owner}}).body,
              R"({"success":true,"data":{"queuedCount":207,"printingCount":0,"failedCount":3,)"
              R"("completedTodayCount":0}})");
}

}  // namespace
