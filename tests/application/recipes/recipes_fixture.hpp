#pragma once
// The migrated file with the recipes screens' callers: an owner, a store keeper who holds the
// raw materials and recipes screens, and a cashier who holds neither; the log is read from the
// point the fixture was ready.

#include <string>

#include "application/auth/session_user.hpp"
#include "support/fixture.hpp"
#include "support/stock_seed.hpp"

namespace recipes_test {

using test_support::error_kind;
using test_support::error_text;

class RecipesDb : public test_support::MigratedFile {
protected:
    RecipesDb()
        : owner(caller_with_screens(add_user("owner", "OWNER"), {})),
          keeper(caller_with_screens(add_user("keeper", "MANAGER"), {"RAW_MATERIALS", "RECIPES"})),
          cashier(caller_with_screens(add_user("cashier", "CASHIER"), {"POS"})) {
        category = test_support::seed_category(*conn);
        mark_log();
    }

    auth::SessionUser owner, keeper, cashier;
    std::int64_t category = 0;
};

using test_support::kScreenDenied;

}  // namespace recipes_test
