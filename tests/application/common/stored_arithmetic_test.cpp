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

// "col = col + ?1" (and "- ?"), the shape of an update that adds inside SQL.
const std::regex kAddedInSql(R"(\b([a-z_]+)\s*=\s*\1\s*[-+]\s*\?)");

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
        // Adjacent literals read as the one text the compiler joins them into.
        const std::string joined = std::regex_replace(file.text, std::regex(R"("\s*")"), "");
        if (std::regex_search(joined, kAddedInSql)) found.push_back(file.path);
    }
    EXPECT_EQ(found, std::vector<std::string>{});
}

TEST(StoredArithmetic, TheScanFindsAnAdditionInSql) {
    EXPECT_TRUE(std::regex_search(std::string("UPDATE products SET stock = stock + ?1 WHERE id"),
                                  kAddedInSql));
    EXPECT_TRUE(std::regex_search(std::string("SET current_stock_milli = current_stock_milli - ?2"),
                                  kAddedInSql));
    EXPECT_FALSE(std::regex_search(std::string("SET stock = ?1 WHERE id = ?2"), kAddedInSql));
}

}  // namespace stored_arithmetic
