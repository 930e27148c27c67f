#include "application/owner_details/report_days.hpp"

#include <string>
#include <string_view>

#include "core/sqlite_time.hpp"
#include "core/time_text.hpp"
#include "infrastructure/persistence/sqlite.hpp"

namespace owner_details {

namespace {

// One statement per choice, each naming its times `t` with the record id as ?1.
constexpr std::string_view kShiftDays =
    "INSERT INTO connector_report_sync (day, hash, pushed_at) "
    "SELECT DISTINCT date(datetime(t), ?2), 'dirty', ?3 FROM ("
    "SELECT opened_at AS t FROM shifts WHERE id = ?1 UNION SELECT closed_at FROM shifts "
    "WHERE id = ?1"
    ") WHERE t IS NOT NULL AND date(datetime(t), ?2) IS NOT NULL ON CONFLICT(day) DO UPDATE SET hash = 'dirty', pushed_at = excluded.pushed_at";

constexpr std::string_view kOrderDay =
    "INSERT INTO connector_report_sync (day, hash, pushed_at) "
    "SELECT DISTINCT date(datetime(t), ?2), 'dirty', ?3 FROM ("
    "SELECT created_at AS t FROM orders WHERE id = ?1"
    ") WHERE t IS NOT NULL AND date(datetime(t), ?2) IS NOT NULL ON CONFLICT(day) DO UPDATE SET hash = 'dirty', pushed_at = excluded.pushed_at";

constexpr std::string_view kMaterialMovementDay =
    "INSERT INTO connector_report_sync (day, hash, pushed_at) "
    "SELECT DISTINCT date(datetime(t), ?2), 'dirty', ?3 FROM ("
    "SELECT created_at AS t FROM raw_material_movements WHERE id = ?1"
    ") WHERE t IS NOT NULL AND date(datetime(t), ?2) IS NOT NULL ON CONFLICT(day) DO UPDATE SET hash = 'dirty', pushed_at = excluded.pushed_at";

std::string_view statement_of(ReportDays::Of of) {
    switch (of) {
        case ReportDays::Of::shift: return kShiftDays;
        case ReportDays::Of::order: return kOrderDay;
        case ReportDays::Of::material_movement: return kMaterialMovementDay;
    }
    return kOrderDay;
}

}  // namespace

int mark_report_days_dirty(db::Connection& conn, ReportDays days) {
    return mark_report_days_dirty(conn, days, time_text::local_utc_offset_seconds());
}

// The local-day modifier of SQLite's date() is the offset, signed ("+0 seconds" at UTC). Every
// mark renews pushed_at, to the fraction of a second: the reports push replaces a row only
// while it holds what the push read, so a day marked during a request is sent again.
int mark_report_days_dirty(db::Connection& conn, ReportDays days, long utc_offset_seconds) {
    return db::run(conn, statement_of(days.of), days.id,
                   time_text::sqlite_offset_modifier(utc_offset_seconds),
                   time_text::now_utc_rfc3339());
}

}  // namespace owner_details
