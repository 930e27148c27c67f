#pragma once
// The backup commands: the owner lists, takes and restores backups and opens their folder;
// the owner wipes the practice data; the Google Drive link, its status and uploads on demand.

#include <functional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>

#include "commands/framework/app_state.hpp"
#include "commands/framework/call.hpp"

namespace commands::backup {

std::span<const app::CommandRow> rows();

// Uploads today's automatic copy (made when missing) when a Drive is linked and today's upload
// is not done yet, or regardless of that when forced (right after a link). True once
// uploaded; the upload's or the copy's AppError. Takes the database lock itself, so the
// caller must not hold it.
bool gdrive_auto_upload_check(const app::DbHandle& db, bool force);

// One turn of the daily loop: the check unforced, its failure as one line on `err`.
void gdrive_daily_check(const app::DbHandle& db, std::ostream& err);

// The upload of a copy just taken by hand, its failure as one line on `err`.
void drive_upload_after_backup(const app::DbHandle& db, const std::string& path, std::ostream& err);

// Blocks until every background upload that backup_create started so far has ended.
void wait_for_background_uploads();

}  // namespace commands::backup
