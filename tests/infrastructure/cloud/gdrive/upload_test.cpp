// One upload run against the fake Google, with the refresh token in gnome-keyring: which
// requests go out in which order, what the gdrive_settings row holds afterwards.

#include "infrastructure/cloud/gdrive/upload.hpp"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/app_error.hpp"
#include "infrastructure/cloud/gdrive/link.hpp"
#include "support/fake_google.hpp"
#include "support/keyring.hpp"
#include "support/router_harness.hpp"
#include "support/scoped_env.hpp"

namespace {

using test_support::GoogleAnswer;
using Routes = std::vector<std::string>;
namespace fs = std::filesystem;

// A final answer naming a file of this size and checksum.
std::string file_named(std::uint64_t size, const std::string& md5) {
    // The size goes in as quoted text, the form in which Drive's JSON carries 64-bit numbers.
    return R"({"id":"B","size":")" + std::to_string(size) + R"(","md5Checksum":")" + md5 + R"("})";
}

// The text for a failed token, folder lookup or folder creation request, with the cause in
// brackets. Failures of the PUTs have a wording of their own.
std::string no_connection(const std::string& why) {
    return "مفيش اتصال بجوجل درايف دلوقتي (" + why + "). اتأكد من الإنترنت.";
}

// What a run leaves in the database. A missing row and a row of NULLs both read as three empty
// fields, so a test that must tell them apart has to know whether it called link().
struct Row {
    std::optional<std::string> folder_id;
    std::optional<std::string> last_upload_file;
    std::optional<std::string> last_error;
};

class GdriveUpload : public ::testing::Test {
protected:
    void SetUp() override {
        // If this skips the test, the rest of SetUp does not run and settings stays empty, which
        // is why GdriveChunks looks at IsSkipped() before it touches them.
        TALVIK_REQUIRE_KEYRING();
        fake.refresh_token = "refresh-RT-secret";
        fake.access_token = "access-AT-secret";
        fake.client_secret = "client-SECRET";
        settings.emplace(fake);
        platform::vault().set(gdrive::kVaultService, gdrive::vault_account(), fake.refresh_token);
        // The file is 15 + 100 = 115 bytes, small enough to go up in one PUT, and RunsAsScripted
        // compares Drive's copy with exactly these bytes.
        backup = h.home.app_dir() / "talvik-devu-20250301-101500-manual.db";
        std::ofstream(backup, std::ios::binary) << "SQLite format 3" << std::string(100, '\x01');
    }
    // The settings were built on the fake, so they go first, while it still exists. The vault
    // entry is outside the fixture's own objects and would reach the next test if it were not
    // removed here.
    void TearDown() override {
        settings.reset();
        platform::vault().remove(gdrive::kVaultService, gdrive::vault_account());
    }

    // Gives the upload access to the database one piece of work at a time. The lock lasts for a
    // single call of work, so it is free between calls and two runs on two threads can take turns.
    gdrive::WithDb db() {
        return [d = h.state.db](const std::function<void(db::Connection&)>& work) {
            auto conn = d.lock();
            work(*conn);
        };
    }
    // Writes the linked account's row, with no folder when the argument is empty. The id is fixed
    // at 1, so tests that link repeatedly delete the old row first.
    void link(std::optional<std::string> folder) {
        auto conn = h.state.db.lock();
        db::run(*conn,
                "INSERT INTO gdrive_settings (id, email, linked_at, folder_id) VALUES (1, "
                "'owner@example.com', '2025-03-01T10:00:00+00:00', ?1)",
                folder);
    }
    Row row() {
        auto conn = h.state.db.lock();
        auto st = conn->prepare(
            "SELECT folder_id, last_upload_file, last_error FROM gdrive_settings WHERE id = 1");
        if (!st.step()) return {};
        // Keeps SQL NULL apart from an empty text, as a cleared last_error and a blank one are
        // different results.
        const auto opt = [&](int c) {
            return st.is_null(c) ? std::nullopt : std::optional<std::string>(st.get_text(c));
        };
        return {opt(0), opt(1), opt(2)};
    }
    // The run's error text, or "" for an upload.
    std::string run() {
        try {
            // The upload returns false when there is nothing to do, such as no linked account.
            // That gets a text of its own, so a test cannot take it for an upload or for an error.
            return gdrive::upload_and_record(db(), platform::vault(), backup) ? "" : "not uploaded";
        } catch (const core::AppError& e) {
            return e.fmt();
        }
    }

    test_support::RouterHarness h;
    test_support::FakeGoogle fake;
    // Optional so that SetUp can build it after the keyring check and the fake's values, and
    // TearDown can drop it early.
    std::optional<test_support::GoogleSettings> settings;
    fs::path backup;
};

// Each case puts the row and the fake into a starting state, scripts the answers that differ from
// the fake's usual ones, and runs once. The order of requests, the row and Drive's content are
// then compared, so a request too many fails a case even if the upload succeeds.
TEST_F(GdriveUpload, RunsAsScripted) {
    const std::string base = fake.base_url();
    // What the saved id in the row points at: nothing saved, a usable folder, one in the trash, or
    // one that Drive no longer has.
    enum class Folder { none, saved, trashed, gone };
    struct Case {
        const char* what;
        Folder folder;
        std::vector<std::pair<std::string, GoogleAnswer>> scripts;
        Routes routes;
        std::string error;  // "" for an upload
        bool keeps_saved_folder;
    };
    // One answer lacks the address of the upload session and the other names a different host.
    // Both must end with the same error and without a PUT, so no bytes of the backup go to that
    // host.
    const GoogleAnswer no_location{200, "{}"};
    const GoogleAnswer foreign{200, "{}", {{"Location", "http://127.0.0.2:9/up?upload_id=X"}}};
    // The usual order: a token, a folder, a session, the bytes, then a listing to find old copies.
    // A saved folder is looked up instead of created, and a trashed or missing one costs both
    // requests.
    const Routes full_new{"refresh", "create_folder", "upload_start", "upload_put", "list"};
    const Routes full_saved{"refresh", "folder", "upload_start", "upload_put", "list"};
    const Routes replaced{"refresh",      "folder",     "create_folder",
                          "upload_start", "upload_put", "list"};
    // A folder is replaced when Drive says it is trashed or gone. A 500 or 429 says nothing about
    // the folder, so the run stops and keeps the saved id; creating one then would spread the
    // backups over several folders. "SAVED" in an expected text stands for an id that exists only
    // once the loop has made the folder. In the last case the second upload_put is the question
    // whether the file arrived, not a second sending.
    const std::vector<Case> cases{
        {"no folder yet", Folder::none, {}, full_new, "", false},
        {"the saved folder answers 200", Folder::saved, {}, full_saved, "", true},
        {"the saved folder is in the trash", Folder::trashed, {}, replaced, "", false},
        {"the saved folder is gone", Folder::gone, {}, replaced, "", false},
        {"the saved folder answers 500",
         Folder::saved,
         {{"folder", {500, "{}"}}},
         {"refresh", "folder"},
         no_connection("HTTP status 500 for url (" + base + "/drive/v3/files/SAVED)"),
         true},
        {"the saved folder answers 429",
         Folder::saved,
         {{"folder", {429, "{}"}}},
         {"refresh", "folder"},
         no_connection("HTTP status 429 for url (" + base + "/drive/v3/files/SAVED)"),
         true},
        {"the refresh grant answers 400",
         Folder::saved,
         {{"refresh", {400, R"({"error":"invalid_grant"})"}}},
         {"refresh"},
         "صلاحية جوجل درايف انتهت أو اتلغت. اربط الحساب تاني.",
         true},
        {"the refresh grant answers 401",
         Folder::saved,
         {{"refresh", {401, "{}"}}},
         {"refresh"},
         "صلاحية جوجل درايف انتهت أو اتلغت. اربط الحساب تاني.",
         true},
        {"the refresh grant answers 500",
         Folder::saved,
         {{"refresh", {500, "{}"}}},
         {"refresh"},
         no_connection("HTTP status 500 for url (" + base + "/token)"),
         true},
        {"the refresh answer has no access token",
         Folder::saved,
         {{"refresh", {200, R"({"token_type":"Bearer"})"}}},
         {"refresh"},
         no_connection("error decoding response body"),
         true},
        {"no Location",
         Folder::none,
         {{"upload_start", no_location}},
         {"refresh", "create_folder", "upload_start"},
         "جوجل درايف مارجعش رابط الرفع.",
         false},
        {"a Location on another host",
         Folder::none,
         {{"upload_start", foreign}},
         {"refresh", "create_folder", "upload_start"},
         "جوجل درايف مارجعش رابط الرفع.",
         false},
        {"the PUT answers 400",
         Folder::saved,
         {{"upload_put", {400, "{}"}}},
         {"refresh", "folder", "upload_start", "upload_put"},
         "فشل رفع النسخة (HTTP status 400 for url (" + base + "/upload/drive/v3/files)).",
         true},
        {"the PUT answers 500 and the file had arrived",
         Folder::saved,
         {{"upload_put", {500, "{}"}}},
         {"refresh", "folder", "upload_start", "upload_put", "upload_put", "list"},
         "",
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        {
            // The inner block gives the lock back before link() asks for it.
            auto conn = h.state.db.lock();
            conn->exec("DELETE FROM gdrive_settings");
        }
        // Made even for Folder::none, where the row does not name it. The later EXPECT_NE then
        // shows that the run made a folder of its own.
        std::string saved = fake.make_folder();
        if (c.folder == Folder::trashed) fake.trash(saved);
        if (c.folder == Folder::gone) fake.remove_folder(saved);
        link(c.folder == Folder::none ? std::nullopt : std::optional(saved));
        for (const auto& [route, answer] : c.scripts) fake.script(route, answer);
        // Drops the log of the setup, so routes() lists the run's requests alone. The scripted
        // answers stay queued.
        fake.clear_log();

        const std::string error = run();
        std::string expected = c.error;
        // 5 is the length of "SAVED". Texts without the marker are compared as they stand.
        if (const auto at = expected.find("SAVED"); at != std::string::npos)
            expected.replace(at, 5, saved);
        EXPECT_EQ(error, expected);
        EXPECT_EQ(fake.routes(), c.routes);
        const Row r = row();
        // A new folder's id must be in the row even when the upload fails later, as in the two
        // Location cases. The next run can then reuse the folder.
        if (c.keeps_saved_folder) {
            EXPECT_EQ(r.folder_id, saved);
        } else {
            ASSERT_TRUE(r.folder_id.has_value());
            EXPECT_NE(*r.folder_id, saved);
        }
        if (c.error.empty()) {
            EXPECT_EQ(r.last_upload_file, backup.filename().string());
            EXPECT_EQ(r.last_error, std::nullopt);
            EXPECT_EQ(fake.content_of(*r.folder_id, backup.filename().string()),
                      "SQLite format 3" + std::string(100, '\x01'));
        } else {
            EXPECT_EQ(r.last_error, expected);
            // The error is stored in the database, so it must carry no token or client secret.
            // "upload_id" checks that the session address is cut back to its path: the text of the
            // failed PUT ends at /upload/drive/v3/files.
            for (const char* secret :
                 {"refresh-RT-secret", "access-AT-secret", "client-SECRET", "upload_id"})
                EXPECT_EQ(r.last_error->find(secret), std::string::npos) << secret;
        }
    }
    EXPECT_EQ(fake.violations(), std::vector<std::string>{});
}

// The new copy counts among the thirty. With 30 old files the listing has 31 and only the oldest
// goes. With 249 there are 250, of which 200 are listed, so positions 30 to 199 go: 170 deletions.
TEST_F(GdriveUpload, PrunesTheFolderToItsThirtyNewest) {
    for (const int before : {30, 249}) {
        SCOPED_TRACE(before);
        {
            auto conn = h.state.db.lock();
            conn->exec("DELETE FROM gdrive_settings");
        }
        const std::string folder = fake.make_folder();
        std::vector<std::string> names;
        for (int i = 0; i < before; ++i) names.push_back("old-" + std::to_string(i) + ".db");
        fake.seed(folder, names);
        const auto ids = fake.file_ids_in(folder);  // newest first
        link(folder);
        // Fails one deletion. The expected list still holds all 170 ids, so the run must carry on
        // with the rest after the refusal.
        if (before == 249) fake.script("delete", {500, "{}"});
        fake.clear_log();

        EXPECT_EQ(run(), "");
        // After the upload: `before` + 1 items; the listing shows the 200 newest.
        std::vector<std::string> deleted;
        // "/drive/v3/files/" has 16 characters, and the file's id follows it.
        for (const auto& r : fake.requests())
            if (r.route == "delete") deleted.push_back(r.path.substr(16));
        // One page of the listing is the limit for a run; older files beyond it are not seen.
        const std::size_t listed = std::min<std::size_t>(before + 1, 200);
        std::vector<std::string> expected;
        // The new copy is the newest: old item k sits at listing position k + 1.
        for (std::size_t pos = 30; pos < listed; ++pos) expected.push_back(ids[pos - 1]);
        EXPECT_EQ(deleted, expected);
        EXPECT_EQ(row().last_error, std::nullopt) << "a failed deletion does not fail the run";
        // The count of 30 holds only when the listing reached the whole folder. In the larger
        // round 50 files lie past the 200 listed and stay.
        if (before == 30) {
            EXPECT_EQ(fake.files_in(folder).size(), 30u);
        }
    }
    EXPECT_EQ(fake.violations(), std::vector<std::string>{});
}

// A run without a folder must stop before a session starts and leave folder_id empty, so that
// nothing unusable is saved. The texts fall into two groups: an answer that parses but has no
// usable id, and a request that failed or did not parse.
TEST_F(GdriveUpload, AFolderThatCannotBeMadeStopsTheRun) {
    const std::string base = fake.base_url();
    struct Case {
        const char* what;
        GoogleAnswer create;
        std::string error;
    };
    const std::vector<Case> cases{
        {"no id in the answer",
         {200, R"({"name":"TALVIK Café Backups"})"},
         "تعذّر إنشاء فولدر النسخ على جوجل درايف."},
        {"an id that is no text", {200, R"({"id":7})"}, "تعذّر إنشاء فولدر النسخ على جوجل درايف."},
        {"an id past the bound of what is stored",
         {200, R"({"id":")" + std::string(201, 'f') + R"("})"},
         "تعذّر إنشاء فولدر النسخ على جوجل درايف."},
        {"an id with a control character",
         {200, R"({"id":"f\u000bf"})"},
         "تعذّر إنشاء فولدر النسخ على جوجل درايف."},
        {"a refusal",
         {403, "{}"},
         no_connection("HTTP status 403 for url (" + base + "/drive/v3/files)")},
        {"an answer that is no JSON",
         {200, "<html>"},
         no_connection("error decoding response body")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        {
            auto conn = h.state.db.lock();
            conn->exec("DELETE FROM gdrive_settings");
        }
        link(std::nullopt);
        fake.script("create_folder", c.create);
        fake.clear_log();
        EXPECT_EQ(run(), c.error);
        EXPECT_EQ(fake.routes(), (Routes{"refresh", "create_folder"}));
        EXPECT_EQ(row().folder_id, std::nullopt);
        EXPECT_EQ(row().last_error, c.error);
    }
}

// An empty backup still needs a session and one PUT, since Drive creates the file from the final
// answer's request. Skipping the PUT because no bytes are left would leave no file.
TEST_F(GdriveUpload, AnnouncesAndSendsAnEmptyFile) {
    std::ofstream(backup, std::ios::binary | std::ios::trunc).close();
    link(std::nullopt);
    EXPECT_EQ(run(), "");
    const auto requests = fake.requests();
    // The order is refresh, create_folder, upload_start, upload_put, list, so index 2 is the start
    // of the session and index 3 the PUT.
    ASSERT_EQ(requests.size(), 5u);
    EXPECT_EQ(requests[2].headers.at("x-upload-content-length"), "0");
    // The final answer is asked to name what Drive holds.
    EXPECT_EQ(requests[2].query,
              (std::vector<std::pair<std::string, std::string>>{
                  {"uploadType", "resumable"}, {"fields", "id,size,md5Checksum"}}));
    EXPECT_EQ(requests[3].body, "");
    EXPECT_EQ(fake.violations(), std::vector<std::string>{});
}

// A missing token is an error that the row records, while a missing link or client is a quiet "not
// uploaded". The token stays removed to the end, so the later two results also show that link and
// client are looked at before the vault.
TEST_F(GdriveUpload, SendsNothingWithoutTokenRowOrClient) {
    // No vault entry: the run fails before any request, and says so in the row.
    link(std::nullopt);
    platform::vault().remove(gdrive::kVaultService, gdrive::vault_account());
    EXPECT_EQ(run(), "اربط جوجل درايف تاني.");
    EXPECT_EQ(row().last_error, "اربط جوجل درايف تاني.");

    // No link: not uploaded, nothing read or sent.
    {
        auto conn = h.state.db.lock();
        conn->exec("DELETE FROM gdrive_settings");
    }
    EXPECT_EQ(run(), "not uploaded");

    // No client settings: not uploaded either, and the row stays as it was.
    link(std::nullopt);
    settings->edit([](gdrive::Settings& s) { s.client.reset(); });
    EXPECT_EQ(run(), "not uploaded");
    EXPECT_EQ(row().last_error, std::nullopt);
    // The log was not cleared in this test, so zero covers all three runs.
    EXPECT_EQ(fake.requests().size(), 0u);
}

// The upload's PUTs as the fake saw them: each one's Content-Range.
std::vector<std::string> put_ranges(const test_support::FakeGoogle& fake) {
    std::vector<std::string> out;
    for (const auto& r : fake.requests())
        if (r.route == "upload_put") out.push_back(r.headers.at("content-range"));
    return out;
}

// The ranges a file of `size` bytes goes up in from `from` on, `chunk` bytes a PUT.
std::vector<std::string> ranges_from(std::uint64_t from, std::uint64_t size, std::uint64_t chunk) {
    // An empty file has no first or last byte to name, so its single PUT carries the form without
    // a range.
    if (size == 0) return {"bytes */0"};
    std::vector<std::string> out;
    // The end of a Content-Range is inclusive, hence the -1. For 786442 bytes in chunks of 262144
    // the fourth range is "bytes 786432-786441/786442", the 10 bytes left over.
    for (std::uint64_t at = from; at < size; at += chunk)
        out.push_back("bytes " + std::to_string(at) + "-" +
                      std::to_string(std::min(at + chunk, size) - 1) + "/" + std::to_string(size));
    return out;
}

// Runs the same upload with a small chunk size, so that a file of under a megabyte goes through
// several PUTs and can fail between them.
class GdriveChunks : public GdriveUpload {
protected:
    // Google takes the chunks of a resumable upload in multiples of 256 KiB, so this is the
    // smallest size that can be used.
    static constexpr std::uint64_t kChunk = 256 * 1024;
    void SetUp() override {
        GdriveUpload::SetUp();
        // A skip in the base SetUp returns to this point, and settings would be empty below.
        if (IsSkipped()) return;
        settings->edit([](gdrive::Settings& s) { s.upload_chunk_bytes = kChunk; });
    }
    // A file of `size` bytes that differ from chunk to chunk, so that a range sent twice or
    // out of place shows in Drive's copy.
    std::string write_backup(std::size_t size) {
        std::string content(size, '\0');
        // i * 131 alone repeats every 256 bytes and would make all chunks alike. The second term
        // adds 7 per chunk: byte 0 of the first three chunks is 0, 7 and 14.
        for (std::size_t i = 0; i < size; ++i)
            content[i] = static_cast<char>((i * 131 + i / kChunk * 7) & 0xFF);
        std::ofstream(backup, std::ios::binary | std::ios::trunc) << content;
        return content;
    }
    // A fresh link without a folder, and an empty log.
    void relink() {
        {
            auto conn = h.state.db.lock();
            conn->exec("DELETE FROM gdrive_settings");
        }
        link(std::nullopt);
        fake.clear_log();
    }
    // Reads the folder id without a check, so it may be called only after a run that stored one.
    std::string uploaded() { return fake.content_of(*row().folder_id, backup.filename().string()); }
    // Stands in for the fake's own answer to a chunk that it took whole.
    static GoogleAnswer holds(std::uint64_t bytes) {
        // The Range is inclusive: holds(262144) gives "bytes=0-262143". It needs at least one
        // byte, as 0 would wrap around; a 308 that holds nothing has no Range at all.
        return {308, "", {{"Range", "bytes=0-" + std::to_string(bytes - 1)}}};
    }
};

// The sizes sit on the edges of the split. A file of exactly one chunk goes up in one PUT with no
// empty one after it, one byte more makes a second PUT of a single byte, and 3 * kChunk + 10 makes
// four.
TEST_F(GdriveChunks, SendsTheFileInChunks) {
    for (const std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{kChunk},
                                   std::size_t{kChunk + 1}, std::size_t{3 * kChunk + 10}}) {
        SCOPED_TRACE(size);
        const std::string content = write_backup(size);
        relink();
        EXPECT_EQ(run(), "");
        EXPECT_EQ(put_ranges(fake), ranges_from(0, size, kChunk));
        EXPECT_EQ(uploaded(), content);
        EXPECT_EQ(row().last_error, std::nullopt);
    }
    EXPECT_EQ(fake.violations(), std::vector<std::string>{});
}

TEST_F(GdriveChunks, GoesOnFromWhatGoogleSaysItHolds) {
    const std::uint64_t size = 3 * kChunk + 10;
    const std::string content = write_backup(size);
    relink();
    // The first chunk arrived only in part: the next starts right after the 100 bytes held.
    fake.script("upload_put", {308, "", {{"Range", "bytes=0-99"}}});
    EXPECT_EQ(run(), "");
    // The first PUT offers the whole chunk, and the next ranges count from byte 100, not from the
    // chunk's edge: "bytes 100-262243/786442" comes second.
    std::vector<std::string> expected{"bytes 0-262143/" + std::to_string(size)};
    for (const auto& r : ranges_from(100, size, kChunk)) expected.push_back(r);
    EXPECT_EQ(put_ranges(fake), expected);
    EXPECT_EQ(uploaded(), content);

    EXPECT_EQ(fake.violations(), std::vector<std::string>{});
}

// Covers the ways in which an upload must give up. A case lists the answers to successive PUTs,
// and the test checks the error, the number of PUTs, the waits between them and the sessions
// opened. After a failure nothing may count as uploaded.
TEST_F(GdriveChunks, AFailingChunkFailsTheRun) {
    const std::string put_url = fake.base_url() + "/upload/drive/v3/files";
    using Waits = std::vector<std::chrono::seconds>;
    const GoogleAnswer unavailable{503, "{}"};
    // A 503 that leaves Drive with none of the chunk. Paired with own, which lets the fake answer
    // from what it really holds, it makes a state query that succeeds but reports no progress.
    const GoogleAnswer lost{503, "{}", {}, {}, 0};
    const GoogleAnswer own{.own = true};
    // puts counts state queries along with chunks, and sessions counts the upload_start requests,
    // so a restart shows as 2.
    struct Case {
        const char* what;
        std::vector<GoogleAnswer> answers;  // to the PUTs, in order
        std::size_t puts;
        std::string error;
        Waits waits;
        int sessions;
    };
    const std::string status_503 = "فشل رفع النسخة (HTTP status 503 for url (" + put_url + ")).";
    const std::string early_done =
        "فشل رفع النسخة (HTTP status 200 for url (" + put_url + ") before the last byte was sent).";
    const auto final_answer = [&](const char* why) {
        return "فشل رفع النسخة (HTTP status 200 for url (" + put_url + ") " + why + ").";
    };
    // Exactly three chunks, so the third PUT is the last one and a 200 before it is too early.
    const std::string content = write_backup(3 * kChunk);
    const std::string whole = file_named(3 * kChunk, test_support::md5_hex(content));
    // The second chunk taken, the third lost with it, back to the first, over and over: each
    // 308 after a loss moves forward again, and the session's third loss ends the run.
    std::vector<GoogleAnswer> back_and_forth{GoogleAnswer{.own = true}};
    // Three rounds after the opening answer make seven PUTs. In a round Drive takes the second
    // chunk, then answers the third by holding the first alone.
    for (int i = 0; i < 3; ++i) {
        back_and_forth.push_back({.own = true});
        back_and_forth.push_back({.holds = kChunk, .own = true});
    }
    // A 503 is followed by a wait and a state query, with waits of 1, 2 and 4 seconds; the fourth
    // failure ends the run. A query that brings no new bytes does not reset that count, as the
    // seven-PUT case shows. A lost session is replaced once, and a second loss is final. Any 308
    // must fit the bytes sent so far, and a closing 200 counts only after the last byte and with
    // the file's own size and checksum.
    const std::vector<Case> cases{
        {"the second chunk answers 400: at once",
         {holds(kChunk), {400, "{}"}},
         2,
         "فشل رفع النسخة (HTTP status 400 for url (" + put_url + ")).",
         {},
         1},
        {"a 403 that names no rate limit: at once",
         {holds(kChunk),
          {403, R"({"error":{"errors":[{"reason":"storageQuotaExceeded"}],"code":403}})"}},
         2,
         "فشل رفع النسخة (HTTP status 403 for url (" + put_url + ")).",
         {},
         1},
        {"the chunk and the three state queries answer 503",
         {unavailable, unavailable, unavailable, unavailable},
         4,
         status_503,
         {std::chrono::seconds(1), std::chrono::seconds(2), std::chrono::seconds(4)},
         1},
        // Each state query finds nothing new, which is no stall: the failures end the run.
        {"the first chunk answers 503 four times, each state query its true Range",
         {lost, own, lost, own, lost, own, unavailable},
         7,
         status_503,
         {std::chrono::seconds(1), std::chrono::seconds(2), std::chrono::seconds(4)},
         1},
        {"the session is gone twice",
         {{404, "{}"}, {410, "{}"}},
         2,
         "فشل رفع النسخة (HTTP status 410 for url (" + put_url + ")).",
         {},
         2},
        {"Google takes nothing, three times over",
         {{308, "", {}}, {308, "", {}}, {308, "", {}}},
         3,
         "فشل رفع النسخة (HTTP status 308 for url (" + put_url + ") took no more bytes).",
         {},
         1},
        {"a Range past the bytes sent",
         {{308, "", {{"Range", "bytes=0-" + std::to_string(kChunk + 99)}}}},
         1,
         "فشل رفع النسخة (HTTP status 308 for url (" + put_url +
             ") with a Range past the bytes sent).",
         {},
         1},
        {"a Range past the file",
         {{308, "", {{"Range", "bytes=0-999999999"}}}},
         1,
         "فشل رفع النسخة (HTTP status 308 for url (" + put_url +
             ") with a Range past the bytes sent).",
         {},
         1},
        {"a state query whose Range is past the bytes sent",
         {holds(kChunk),
          {503, "{}", {}, {}, kChunk},
          {308, "", {{"Range", "bytes=0-" + std::to_string(2 * kChunk)}}}},
         3,
         "فشل رفع النسخة (HTTP status 308 for url (" + put_url +
             ") with a Range past the bytes sent).",
         {std::chrono::seconds(1)},
         1},
        {"a Range that does not read",
         {{308, "", {{"Range", "bytes=5-9"}}}},
         1,
         "فشل رفع النسخة (HTTP status 308 for url (" + put_url + ") with an unusable Range).",
         {},
         1},
        // An early "done": Drive would hold part of the file while the copy counts as uploaded.
        {"200 to a middle chunk",
         {holds(kChunk), {200, R"({"id":"early"})"}},
         2,
         early_done,
         {},
         1},
        {"302 to a middle chunk",
         {holds(kChunk), {302, "", {{"Location", put_url}}}},
         2,
         "فشل رفع النسخة (HTTP status 302 for url (" + put_url + ") in the middle of an upload).",
         {},
         1},
        {"200 to the state query after a 503 on a middle chunk",
         {holds(kChunk), unavailable, {200, "{}"}},
         3,
         early_done,
         {std::chrono::seconds(1)},
         1},
        {"the last chunk's answer gives another size",
         {holds(kChunk),
          holds(2 * kChunk),
          {200, file_named(5, test_support::md5_hex(content)), {}, {}, 3 * kChunk - 1}},
         3,
         final_answer("with a size other than the file's"),
         {},
         1},
        // Drive held the whole copy once, then said it holds the first chunk only: the second
        // goes up again, and a "done" to it leaves the third unsent, whatever its answer says.
        {"the last chunk's 308 goes back, then a 200 to the second again",
         {holds(kChunk), holds(2 * kChunk), {.holds = kChunk, .own = true}, {200, whole}},
         4,
         early_done,
         {},
         1},
        {"a 503 on the last chunk, which Drive lost, then 200 to the state query with less",
         {holds(kChunk),
          holds(2 * kChunk),
          {503, "{}", {}, {}, 2 * kChunk},
          {200, file_named(2 * kChunk, test_support::md5_hex(content.substr(0, 2 * kChunk)))}},
         4,
         final_answer("with a size other than the file's"),
         {std::chrono::seconds(1)},
         1},
        {"the state query's answer has the file's size and another checksum",
         {holds(kChunk),
          holds(2 * kChunk),
          {503, "{}", {}, {}, 2 * kChunk},
          {200, file_named(3 * kChunk, test_support::md5_hex(content.substr(0, 2 * kChunk)))}},
         4,
         final_answer("with a checksum other than the file's"),
         {std::chrono::seconds(1)},
         1},
        {"Drive's default answer, with no size",
         {holds(kChunk),
          holds(2 * kChunk),
          {200,
           R"({"kind":"drive#file","id":"B","name":"x.db","mimeType":"application/x-sqlite3"})",
           {},
           {},
           3 * kChunk - 1}},
         3,
         final_answer("without the file's size"),
         {},
         1},
        {"a size and no checksum",
         {holds(kChunk),
          holds(2 * kChunk),
          {200,
           R"({"id":"B","size":")" + std::to_string(3 * kChunk) + R"("})",
           {},
           {},
           3 * kChunk - 1}},
         3,
         final_answer("without the file's checksum"),
         {},
         1},
        // Last: it leaves no script behind only when the run stops where it should.
        {"a Range that goes back every other chunk",
         back_and_forth,
         back_and_forth.size(),
         "فشل رفع النسخة (HTTP status 308 for url (" + put_url + ") went back too often).",
         {},
         1},
    };
    // pauses() keeps growing over the cases, so this marks where the current case's waits begin.
    std::size_t waited = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        relink();
        for (const auto& a : c.answers) fake.script("upload_put", a);
        EXPECT_EQ(run(), c.error);
        // In this table the number of PUTs equals the number of scripted answers, so a case that
        // passes leaves none queued for the next one.
        EXPECT_EQ(put_ranges(fake).size(), c.puts);
        const auto r = row();
        EXPECT_EQ(r.last_error, c.error);
        EXPECT_EQ(r.last_upload_file, std::nullopt) << "nothing is recorded as uploaded";
        // The folder was created before the chunks failed, so its id is in the row, but it must
        // hold no partial file.
        EXPECT_EQ(fake.files_in(*r.folder_id), std::vector<std::string>{});
        const auto routes = fake.routes();
        EXPECT_EQ(std::count(routes.begin(), routes.end(), "upload_start"), c.sessions);
        const auto pauses = settings->pauses();
        EXPECT_EQ(Waits(pauses.begin() + static_cast<std::ptrdiff_t>(waited), pauses.end()),
                  c.waits);
        waited = pauses.size();
    }
}

// The counterpart of the failing cases: disturbances from which an upload must recover. The exact
// list of ranges is compared, so bytes sent again without need fail a case even when Drive's copy
// comes out right.
TEST_F(GdriveChunks, GoesOnAfterAFailedChunk) {
    const std::uint64_t size = 3 * kChunk + 10;
    const std::string total = "/" + std::to_string(size);
    // The state query: a PUT with "*" in place of a range, which asks how much Drive holds and
    // sends no bytes.
    const std::string query = "bytes *" + total;
    const std::string first = "bytes 0-" + std::to_string(kChunk - 1) + total;
    const std::string second =
        "bytes " + std::to_string(kChunk) + "-" + std::to_string(2 * kChunk - 1) + total;
    // Joins the PUTs up to the disturbance with those after it. The head is taken by value, so
    // appending leaves the caller's list alone.
    const auto then = [](std::vector<std::string> head, const std::vector<std::string>& tail) {
        head.insert(head.end(), tail.begin(), tail.end());
        return head;
    };
    using Waits = std::vector<std::chrono::seconds>;
    struct Case {
        const char* what;
        std::vector<GoogleAnswer> answers;  // to the PUTs, in order; the fake's own after
        std::vector<std::string> ranges;
        Waits waits;
        int sessions;
    };
    const std::string content = write_backup(size);
    const std::string whole = file_named(size, test_support::md5_hex(content));
    constexpr std::uint64_t kStep = 32 * 1024;
    std::vector<GoogleAnswer> slow;
    std::vector<std::string> slow_ranges;
    // Drive keeps 32 KiB of each 256 KiB offered, so 786442 bytes need 25 PUTs where 4 would do.
    // The first two ranges are 0-262143 and 32768-294911. The last PUT gets no script and ends
    // with the fake's own final answer.
    for (std::uint64_t at = 0; at < size; at += kStep) {
        if (at + kStep < size) slow.push_back({.holds = at + kStep, .own = true});
        slow_ranges.push_back(ranges_from(at, size, kChunk).front());
    }
    // After a 503, a broken connection, a 429 or a 403 naming a rate limit, the run waits, asks
    // what Drive holds and goes on from there, not from the chunk's start: with kChunk + 1000
    // bytes kept, the next range begins at 263144. A 308 that goes back is followed without a
    // wait. A 404 or 410 means that the session is gone, so a new one starts at byte 0, as the old
    // one's bytes cannot be carried over.
    const std::vector<Case> cases{
        {"a 503 after Google kept part of the second chunk",
         {holds(kChunk), {503, "{}", {}, {}, kChunk + 1000}},
         then({first, second, query}, ranges_from(kChunk + 1000, size, kChunk)),
         {std::chrono::seconds(1)},
         1},
        {"the network fails in the middle of the second chunk",
         {holds(kChunk), {200, "{}", {}, {}, kChunk + 5000, true}},
         then({first, second, query}, ranges_from(kChunk + 5000, size, kChunk)),
         {std::chrono::seconds(1)},
         1},
        {"the state query answers 503 once too",
         {holds(kChunk), {503, "{}", {}, {}, kChunk}, {503, "{}"}},
         then({first, second, query, query}, ranges_from(kChunk, size, kChunk)),
         {std::chrono::seconds(1), std::chrono::seconds(2)},
         1},
        {"a 503 to the last chunk, which had arrived",
         {holds(kChunk), holds(2 * kChunk), holds(3 * kChunk), {503, "{}"}},
         then(ranges_from(0, size, kChunk), {query}),
         {std::chrono::seconds(1)},
         1},
        {"the last chunk's answer names the file's size and checksum",
         {holds(kChunk), holds(2 * kChunk), holds(3 * kChunk), {200, whole}},
         ranges_from(0, size, kChunk),
         {},
         1},
        // Each PUT leaves Drive 32 KiB further: many more PUTs than chunks, every one of them
        // bringing new bytes.
        {"a slow line that moves a little with every PUT", slow, slow_ranges, {}, 1},
        // Drive went back and said so truthfully: the upload goes on from where it says, and
        // every chunk it then takes counts as taken.
        {"the last chunk's 308 goes back to the first chunk, then every chunk taken",
         {holds(kChunk), holds(2 * kChunk), holds(3 * kChunk), {.holds = kChunk, .own = true}},
         then(ranges_from(0, size, kChunk), ranges_from(kChunk, size, kChunk)),
         {},
         1},
        {"a 308 with no Range, then every chunk from 0",
         {holds(kChunk), holds(2 * kChunk), holds(3 * kChunk), {308, "", {}, {}, 0}},
         then(ranges_from(0, size, kChunk), ranges_from(0, size, kChunk)),
         {},
         1},
        // Drive's word to slow down is a wait and a state query, as a 5xx is.
        {"a 429, then success",
         {holds(kChunk), {429, "{}", {}, {}, kChunk}},
         then({first, second, query}, ranges_from(kChunk, size, kChunk)),
         {std::chrono::seconds(1)},
         1},
        {"a 403 naming a rate limit, then success",
         {holds(kChunk),
          {403,
           R"({"error":{"errors":[{"domain":"usageLimits","reason":"userRateLimitExceeded"}],)"
           R"("code":403,"message":"User Rate Limit Exceeded"}})",
           {},
           {},
           kChunk}},
         then({first, second, query}, ranges_from(kChunk, size, kChunk)),
         {std::chrono::seconds(1)},
         1},
        {"404: a new session from byte 0",
         {holds(kChunk), {404, "{}"}},
         then({first, second}, ranges_from(0, size, kChunk)),
         {},
         2},
        {"410 to a state query: a new session from byte 0",
         {holds(kChunk), {503, "{}"}, {410, "{}"}},
         then({first, second, query}, ranges_from(0, size, kChunk)),
         {std::chrono::seconds(1)},
         2},
    };
    std::size_t waited = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        relink();
        for (const auto& a : c.answers) fake.script("upload_put", a);
        EXPECT_EQ(run(), "");
        EXPECT_EQ(put_ranges(fake), c.ranges);
        EXPECT_EQ(uploaded(), content) << "Drive's bytes are the file's";
        EXPECT_EQ(row().last_error, std::nullopt);
        EXPECT_EQ(row().last_upload_file, backup.filename().string());
        const auto routes = fake.routes();
        // Tells a restart in a new session from a resumed one, which the ranges alone would not: a
        // 308 without a Range also sends everything from 0 again.
        EXPECT_EQ(std::count(routes.begin(), routes.end(), "upload_start"), c.sessions);
        const auto pauses = settings->pauses();
        // Compares just the waits added since the previous case.
        EXPECT_EQ(Waits(pauses.begin() + static_cast<std::ptrdiff_t>(waited), pauses.end()),
                  c.waits);
        waited = pauses.size();
    }
    EXPECT_EQ(fake.violations(), std::vector<std::string>{});
}

TEST_F(GdriveChunks, AStalledChunkIsAskedAfterAtItsTimeLimit) {
    // Each request has the limit of its own: the chunk that stalls times out, and the state
    // query after it finds the file whole.
    settings->edit([](gdrive::Settings& s) { s.upload_timeout_seconds = 1; });
    // Two chunks make the stalled PUT the last one, so the state query that follows can be
    // answered with the finished file.
    const std::string content = write_backup(2 * kChunk);
    relink();
    fake.script("upload_put", holds(kChunk));
    // 2.5 seconds outlast the limit of 1 second, so the client gives up on an answer to a chunk
    // that the fake has already taken.
    fake.script("upload_put", {200, "{}", {}, std::chrono::milliseconds(2500)});
    EXPECT_EQ(run(), "");
    EXPECT_EQ(put_ranges(fake).back(), "bytes */" + std::to_string(2 * kChunk));
    // Two chunks and one query. A fourth PUT would mean that the stalled chunk was sent again
    // although Drive had it.
    EXPECT_EQ(put_ranges(fake).size(), 3u);
    EXPECT_EQ(uploaded(), content);
    EXPECT_EQ(settings->pauses(), std::vector<std::chrono::seconds>{std::chrono::seconds(1)});
}

TEST_F(GdriveChunks, AFileThatCannotBeReadFailsBeforeTheUpload) {
    // The link must exist, or the run would end as "not uploaded" before it looks at the file.
    relink();
    fs::remove(backup);
    EXPECT_EQ(run(), "تعذّر قراءة النسخة الاحتياطية: No such file or directory");
    // Looks at PUTs alone; whether a token or folder request went out before the file was opened
    // is left open.
    EXPECT_EQ(put_ranges(fake).size(), 0u);
}

// Both runs start from a row without a folder. One of them has to find the id that the other
// saved, so looking for a folder, creating it and saving its id must not interleave between runs.
TEST_F(GdriveUpload, TwoRunsAtOnceMakeOneFolder) {
    link(std::nullopt);
    std::string first, second;
    // Each thread writes a string of its own, and both are read only after the joins.
    std::thread a([&] { first = run(); });
    std::thread b([&] { second = run(); });
    a.join();
    b.join();
    EXPECT_EQ(first, "");
    EXPECT_EQ(second, "");
    int created = 0;
    for (const auto& r : fake.routes()) created += r == "create_folder";
    EXPECT_EQ(created, 1);
    // Drive allows two files of one name in a folder, so both copies are there.
    EXPECT_EQ(fake.files_in(*row().folder_id).size(), 2u);
}

// The day is the shop's local one, here two hours east of UTC: 23:30 UTC on 31 January is already
// 1 February. The change falls at 22:00 UTC, which the 22:00:00.123456 and 21:59:59.5 cases
// bracket. Text that is no time and NULL both give no day.
TEST(GdriveUploadDay, ReadsTheLocalDayOfTheLastUpload) {
    test_support::ScopedEnv tz("TZ", "EET-2");
    test_support::RouterHarness h;
    struct Case {
        std::optional<std::string> stored;
        std::optional<std::string> day;
    };
    const std::vector<Case> cases{
        {"2025-01-31T23:30:00+00:00", "2025-02-01"},
        {"2025-01-31t21:30:00+00:00", "2025-01-31"},
        {"2025-01-31 22:00:00.123456+00:00", "2025-02-01"},
        {"2025-01-31T21:59:59.5Z", "2025-01-31"},
        {"2016-12-31T23:59:60+00:00", "2017-01-01"},
        {"yesterday", std::nullopt},
        {std::nullopt, std::nullopt},
    };
    // Held through the whole loop, which works because last_upload_day is handed this connection
    // and the row is written through it too.
    auto conn = h.state.db.lock();
    EXPECT_EQ(gdrive::last_upload_day(*conn), std::nullopt) << "no row";
    for (const auto& c : cases) {
        conn->exec("DELETE FROM gdrive_settings");
        db::run(*conn,
                "INSERT INTO gdrive_settings (id, email, linked_at, last_upload_at) VALUES (1, "
                "'e', 't', ?1)",
                c.stored);
        EXPECT_EQ(gdrive::last_upload_day(*conn), c.day) << c.stored.value_or("NULL");
    }
}

}  // namespace
