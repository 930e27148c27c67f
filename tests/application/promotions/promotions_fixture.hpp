#pragma once
// The migrated file with a small menu for promotion cases: two categories, products at known
// prices, an owner, and promotions saved through the real save from their JSON form.

#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "application/auth/session_user.hpp"
#include "application/promotions/promotions.hpp"
#include "application/promotions/records.hpp"
#include "commands/framework/args.hpp"
#include "support/fixture.hpp"

namespace promotions_test {

using test_support::error_text;

class PromotionsDb : public test_support::MigratedFile {
public:
    PromotionsDb() : owner(caller_with_screens(add_user("owner", "OWNER"), {})) {
        drinks = category("مشروبات");
        food = category("أكل");
    }

    std::int64_t category(const std::string& name) {
        db::run(*conn, "INSERT INTO categories (name) VALUES (?1)", name);
        return conn->last_insert_rowid();
    }

    std::int64_t product(const std::string& name, std::int64_t price, std::int64_t category_id) {
        db::run(*conn,
                "INSERT INTO products (category_id, name, selling_price_cents, search_token) "
                "VALUES (?1, ?2, ?3, ?2)",
                category_id, name, price);
        return conn->last_insert_rowid();
    }

    static promotions::SavePromotionDto form(const nlohmann::json& j) {
        return app::ArgReader<promotions::SavePromotionDto>::read(j);
    }

    promotions::PromotionDto save(const nlohmann::json& j) {
        return promotions::save_promotion(*conn, form(j), owner);
    }

    auth::SessionUser owner;
    std::int64_t drinks = 0, food = 0;
};

}  // namespace promotions_test
