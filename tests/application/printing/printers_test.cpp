/*
 * Checks what printer setup refuses, in which order, and that a refusal leaves the stored data
 * alone. Creation is tried with blank endpoints, and updates with a table of inputs that each
 * differ from a valid one by a small change. The stored row is read before and after as one text,
 * so a change to any column it joins is noticed. A last valid update shows that the same starting
 * input is accepted.
 */
#include "application/printing/printers.hpp"

#include <cstdint>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "application/auth/session_user.hpp"
#include "support/fixture.hpp"

namespace {

using printing::CreatePrinterDto;
using printing::UpdatePrinterDto;
using test_support::error_text;

using test_support::kScreenDenied;

// Sets only the fields creation is tested on; the others keep the defaults of the type.
CreatePrinterDto new_printer(const std::string& name, const std::string& role,
                             const std::string& endpoint) {
    CreatePrinterDto d;
    d.name = name;
    d.role = role;
    d.endpoint = endpoint;
    return d;
}

class Printers : public test_support::MigratedFile {
protected:
    auth::SessionUser owner = caller(add_user("owner", "OWNER"));
    auth::SessionUser cashier = caller(add_user("cashier", "CASHIER"));

    // The row as stored, every column the setup writes.
    std::string row(std::int64_t id) {
        // The four flags are joined without separators and read as one group of digits. Including
        // updated_at means that even a write of unchanged values would show.
        return text(fmt::format(
            "SELECT name || '|' || role || '|' || connection_type || '|' || endpoint || '|' || "
            "paper_width_mm || '|' || is_enabled || auto_print_on_sale || auto_print_on_accept || "
            "drawer_kick || '|' || image_mode || '|' || updated_at FROM printers WHERE id = {}",
            id));
    }
};

// White space alone counts as blank, including a tab and a no-break space. The count at the end
// shows that none of the attempts left a row.
TEST_F(Printers, CreationRefusesABlankEndpoint) {
    for (const std::string endpoint : {"", "   ", "\t\u00A0"}) {
        EXPECT_EQ(error_text([&] {
                      printing::create_printer(*conn, owner,
                                               new_printer("Counter", "RECEIPT", endpoint));
                  }),
                  "Printer endpoint cannot be empty")
            << "[" << endpoint << "]";
    }
    EXPECT_EQ(count("printers"), 0);
}

TEST_F(Printers, UpdateRefusesInItsOwnOrderAndChangesNothing) {
    auto input = new_printer("Counter", "RECEIPT", "Q1");
    // Stored here so the final update, which sends no image mode, has a known value to keep.
    input.image_mode = "ESC_STAR";
    const auto counter = printing::create_printer(*conn, owner, input).id;
    printing::create_printer(*conn, owner, new_printer("Bar", "BAR", "Q2"));
    // Moves the time to a fixed past date. Otherwise an update within the same second could write
    // the same time and go unnoticed.
    db::run(*conn, "UPDATE printers SET updated_at = '2026-01-01 00:00:00'");
    UpdatePrinterDto good;
    good.id = counter;
    good.name = "Counter";
    good.role = "RECEIPT";
    good.endpoint = "Q1";
    good.paper_width_mm = 80;
    good.is_enabled = true;
    // Changes a copy of the valid input, so each case is wrong only in what it names.
    const auto with = [&](auto change) {
        UpdatePrinterDto d = good;
        change(d);
        return d;
    };
    struct Case {
        const char* what;
        const auth::SessionUser* user;
        UpdatePrinterDto input;
        std::string text;
    };
    // Several inputs break two or more rules at once, and the expected message tells which check
    // comes first. For example, the cashier with id 404 gets the screen refusal and not the
    // unknown printer, and a bad role with width 57 gets the role message.
    const std::vector<Case> cases = {
        {"the screen first, even for an unknown printer", &cashier,
         with([](UpdatePrinterDto& d) { d.id = 404; }), kScreenDenied},
        {"an unknown printer before a blank name", &owner, with([](UpdatePrinterDto& d) {
             d.id = 404;
             d.name = " ";
         }),
         "Printer with ID 404 was not found"},
        {"a blank name before a blank endpoint", &owner, with([](UpdatePrinterDto& d) {
             d.name = "\u00A0";
             d.endpoint = "";
         }),
         "Printer name cannot be empty"},
        {"a blank endpoint", &owner, with([](UpdatePrinterDto& d) { d.endpoint = "  "; }),
         "Printer endpoint cannot be empty"},
        {"another printer's name, trimmed, before a bad role and width", &owner,
         with([](UpdatePrinterDto& d) {
             // Compared after trimming: " Bar " clashes with the stored Bar, and the message shows
             // the trimmed name.
             d.name = " Bar ";
             d.role = "bar";
             d.paper_width_mm = 57;
         }),
         "Printer with name 'Bar' already exists"},
        {"a role not exactly one of the three", &owner, with([](UpdatePrinterDto& d) {
             // Roles are matched exactly, so a lower-case one is refused and not converted.
             d.role = "receipt";
             d.paper_width_mm = 57;
         }),
         "Invalid printer role: 'receipt'"},
        {"a paper width other than 58 or 80", &owner,
         with([](UpdatePrinterDto& d) { d.paper_width_mm = 0; }),
         "Paper width must be 58 or 80 mm"},
    };
    const auto before = row(counter);
    for (const auto& c : cases) {
        EXPECT_EQ(error_text([&] { printing::update_printer(*conn, *c.user, c.input); }), c.text)
            << c.what;
        EXPECT_EQ(row(counter), before) << c.what;
    }

    // Its own name is no clash; an absent image mode keeps the stored one.
    const auto updated = printing::update_printer(
        *conn, owner, with([](UpdatePrinterDto& d) { d.endpoint = " Q9 "; }));
    // The endpoint is trimmed before it is stored, so " Q9 " comes back without its spaces.
    EXPECT_EQ(updated.endpoint, "Q9");
    EXPECT_EQ(updated.image_mode, "ESC_STAR");
}

}  // namespace
