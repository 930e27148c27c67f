#pragma once
// The owner's detail records on the platform: each record of the day window built as a JSON
// value, hashed, and posted to "owner-details" by kind in batches when its hash differs from
// the one remembered in connector_detail_sync; stocktake and waste records that vanished
// locally are posted as removed first.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "application/connector/connection.hpp"
#include "application/connector/owner_reports.hpp"

namespace connector::transport {
class ConnectorTransport;
}

namespace connector::worker {

// The last full pass of the details push (its own, apart from the reports push's).
extern Instant LAST_FULL_DETAIL_SCAN;

// The remembered hashes, looked up one (kind, ref) at a time on its key: the table holds a row
// for every record ever pushed, and reading all of it into memory under the database lock
// stalled the counter on every pass.
class StoredDetails {
public:
    explicit StoredDetails(db::Connection& conn) : conn_(conn) {}
    std::optional<std::string> hash(std::string_view kind, std::string_view ref) const;
    bool contains(std::string_view kind, std::string_view ref) const {
        return hash(kind, ref).has_value();
    }

private:
    db::Connection& conn_;
};
std::string detail_key(std::string_view kind, std::string_view ref);

struct PendingDetailItem {
    std::string ref;
    std::string hash;  // empty for a removal
    std::string kind;
    nlohmann::json value;  // null for a removal
};

// Queues the record unless the stored hash of (kind, ref) is exactly the value's hash.
void queue_detail_if_changed(const StoredDetails& stored, std::vector<PendingDetailItem>& pending,
                             std::string_view kind, std::string ref, nlohmann::json value);

// The body member of a kind ("itemsDays", "invoices" …); any other kind gives "shifts".
std::string detail_json_key(std::string_view kind);

// Whether the local record behind a stored stocktake or waste ref still exists; a ref without
// a number after its two-character prefix counts as gone, an unknown prefix or a failed query
// as existing.
bool detail_ref_exists(db::Connection& conn, std::string_view kind, std::string_view ref);

// One run; the records the platform accepted in kind batches (removals not counted), 0 when
// not paired. A 404 from the platform ends the run quietly.
std::uint64_t push_owner_details(const integration::WithDb& with_db,
                                 transport::ConnectorTransport& transport,
                                 platform::SecretStore& vault, std::int32_t utc_offset_seconds);

}  // namespace connector::worker
