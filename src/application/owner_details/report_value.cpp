/*
 * Converts a profit report to JSON, then removes `menuClass` from product rows where it is empty,
 * so absence means none.
 */
#include "application/owner_details/report_value.hpp"

#include <nlohmann/json.hpp>

#include "application/reports/records.hpp"

namespace connector_json {

nlohmann::json serialize_profit_report(const reports::ProfitReportDto& report) {
    nlohmann::json value = report;
    for (auto& row : value["products"])
        if (row["menuClass"] == "") row.erase("menuClass");
    return value;
}

}  // namespace connector_json
