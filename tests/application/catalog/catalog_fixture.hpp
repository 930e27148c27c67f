#pragma once
// The migrated file with the catalog's callers: an owner and two cashiers, one allowed the
// catalog screen and one not; the log is read from the point the fixture was ready. Also the
// refusal texts that many catalog cases share.

#include <string>

#include "application/auth/session_user.hpp"
#include "support/fixture.hpp"

namespace catalog_test {

using test_support::error_kind;
using test_support::error_text;

class CatalogDb : public test_support::MigratedFile {
protected:
    CatalogDb()
        : owner(caller_with_screens(add_user("owner", "OWNER"), {})),
          clerk(caller_with_screens(add_user("clerk", "CASHIER"), {"POS", "CATALOG"})),
          cashier(caller_with_screens(add_user("cashier", "CASHIER"), {"POS", "BAR"})) {
        mark_log();
    }

    auth::SessionUser owner, clerk, cashier;
};

using test_support::kScreenDenied;
inline const std::string kPriceTooHigh =
    "السعر أكبر من المسموح (أقصى سعر 1,000,000 ج). غالباً اتكتب بأصفار زيادة.";

}  // namespace catalog_test
