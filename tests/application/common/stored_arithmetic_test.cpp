// A stored column is never added to in SQL, where a sum past 64 bits silently becomes a REAL
// that every later read of the column refuses: the services add in C++, checked, and write the
// result. The two stock writers that also guard their update in SQL add there only what they
// have already added, checked, to the value read under the same lock.

#include <regex>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/source_tree.hpp"

namespace stored_arithmetic {

// A column set to itself plus or minus something, in any form SQL writes it: "col = col + ?1",
// "col = col - 1", an upsert's "col = col + excluded.col", "col = ?1 + col", "col = t.col + …".
const std::regex kAddedInSql(
    R"(\b([a-z_]+)\s*=\s*(?:[a-z_]+\.)?\1\s*[-+]|\b([a-z_]+)\s*=\s*[^,;=]*[-+]\s*(?:[a-z_]+\.)?\2\b)");

// A counter stepped by one ("attempts = attempts + 1"): it counts events one at a time, and no
// desk meets 2^63 of them.
const std::regex kCounted(R"(\b([a-z_]+)\s*=\s*\1\s*\+\s*1\b)");

// The texts of a source's string literals, adjacent ones joined as the compiler joins them: the
// SQL a service runs, and nothing of the C++ around it.
std::vector<std::string> literals(const std::string& source) {
    const std::string joined = std::regex_replace(source, std::regex(R"("\s*")"), "");
    static const std::regex literal(R"re("((?:[^"\\\n]|\\.)*)")re");
    std::vector<std::string> out;
    for (auto it = std::sregex_iterator(joined.begin(), joined.end(), literal);
         it != std::sregex_iterator(); ++it)
        out.push_back((*it)[1].str());
    return out;
}

// The checked writers named above, and the sale's taking of finished goods, whose subtraction
// is guarded by "stock >= ?1" and so cannot leave the column's range.
const std::set<std::string> kChecked{
    "src/application/inventory/movements.cpp",
    "src/application/recipes/material_stock.cpp",
    "src/application/recipes/consumption.cpp",
};

TEST(StoredArithmetic, NoServiceAddsToAStoredColumnInSql) {
    std::vector<std::string> found;
    for (const auto& file : test_support::source_files("src")) {
        if (kChecked.contains(file.path)) continue;
        for (const auto& text : literals(file.text)) {
            const std::string sql = std::regex_replace(text, kCounted, "");
            if (std::regex_search(sql, kAddedInSql)) {
                found.push_back(file.path + ": " + sql);
                break;
            }
        }
    }
    EXPECT_EQ(found, std::vector<std::string>{});
}

TEST(StoredArithmetic, TheScanFindsAnAdditionInSql) {
    EXPECT_TRUE(std::regex_search(std::string("UPDATE products SET stock = stock + ?1 WHERE id"),
                                  kAddedInSql));
    EXPECT_TRUE(std::regex_search(std::string("SET current_stock_milli = current_stock_milli - ?2"),
                                  kAddedInSql));
    EXPECT_TRUE(std::regex_search(
        std::string("ON CONFLICT (promotion_id, product_id) DO UPDATE SET quantity = quantity + "
                    "excluded.quantity"),
        kAddedInSql));
    EXPECT_TRUE(
        std::regex_search(std::string("SET balance_cents = ?1 + balance_cents"), kAddedInSql));
    EXPECT_TRUE(std::regex_search(std::string("SET uses = uses + 1 WHERE"), kAddedInSql));
    EXPECT_EQ(std::regex_replace(std::string("SET uses = uses + 1 WHERE"), kCounted, ""),
              "SET  WHERE");
    EXPECT_NE(std::regex_replace(std::string("SET uses = uses + 10"), kCounted, ""), "SET ");
    EXPECT_FALSE(std::regex_search(std::string("SET stock = ?1 WHERE id = ?2"), kAddedInSql));
    EXPECT_FALSE(std::regex_search(std::string("SET stock = ?1, cost = ?2 - 1"), kAddedInSql));
    const auto found = literals("run(\"UPDATE t SET a = \"\n    \"a + ?1\");");
    ASSERT_EQ(found.size(), 1u);
    EXPECT_TRUE(std::regex_search(found[0], kAddedInSql));
}

}  // namespace stored_arithmetic
