#pragma once
// One business day's profit report as the owner reports push writes, hashes and sends it: a
// JSON value whose objects keep their keys in ascending byte order, so that equal reports give
// the same bytes. Product rows carry a menu class only when they have one.

#include <nlohmann/json_fwd.hpp>

namespace reports {
struct ProfitReportDto;
}

namespace connector_json {

nlohmann::json serialize_profit_report(const reports::ProfitReportDto& report);

}  // namespace connector_json
