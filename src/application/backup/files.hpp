#pragma once
// The backups folder and the files in it. The folder and the file names are the whole record of
// the backups: when a copy was taken, why (its label), and which automatic copies to let go.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "core/fields.hpp"

namespace backup {

using core::field;
using core::to_json;

struct BackupEntryDto {
    std::string file_name;
    std::string path;
    std::uint64_t size_bytes = 0;
    std::string created_at;  // the name's local stamp as "%Y-%m-%d %H:%M:%S"
    std::string kind;        // the label upper-cased, "-" as "_"
    // The file itself, whatever bytes its path holds: `path` is text with U+FFFD in place of
    // what is not UTF-8, so it names another file then. Not sent.
    std::filesystem::path location;

    bool operator==(const BackupEntryDto&) const = default;
    static constexpr auto fields = std::tuple{
        field("fileName", &BackupEntryDto::file_name), field("path", &BackupEntryDto::path),
        field("sizeBytes", &BackupEntryDto::size_bytes),
        field("createdAt", &BackupEntryDto::created_at), field("kind", &BackupEntryDto::kind)};
};

struct BackupListDto {
    std::string folder;
    std::vector<BackupEntryDto> backups;

    static constexpr auto fields = std::tuple{field("folder", &BackupListDto::folder),
                                              field("backups", &BackupListDto::backups)};
};

inline constexpr std::string_view kFilePrefix = "talvik-devu-";
// In the shared backups folder: the path of the data folder whose copies lie in it.
inline constexpr std::string_view kOwnerFile = "talvik-data-folder";
inline constexpr std::string_view kFileSuffix = ".db";

// This data folder's backups: the Documents folder's "TALVIK Backups", else "backups" beside
// the database file, else the same below the temporary-files folder; which every data folder of
// the user shares. The first data folder to find it (or make it) claims its copies, and keeps
// them there as before; any other keeps its own in a folder of its own inside, so that each
// data folder's list, today's copy, restore and upload are its own. Never creates a folder,
// never fails.
std::filesystem::path backups_dir();

// Creates the folder (and missing parents) private to the user, claiming the shared one for
// this data folder when nobody has, or checks the one that exists: a symbolic link, something other
// than a folder, or a folder of another user is refused, since backups hold every secret of the
// store. The text is the reason.
std::optional<std::string> prepare_folder(const std::filesystem::path& folder);
// The same checks without creating anything; a missing folder passes.
std::optional<std::string> refuse_folder(const std::filesystem::path& folder);

// The name of a backup taken at this local time ("%Y%m%d-%H%M%S") with this label.
std::string backup_file_name(const std::string& stamp, const std::string& label);

// The entry of one folder entry, or nothing when it is not a backup file.
std::optional<BackupEntryDto> parse_backup_file_name(const std::filesystem::path& path);

// The backups of the folder, newest first; a missing, unreadable or refused folder lists empty.
std::vector<BackupEntryDto> list_backups(const std::filesystem::path& folder);

// The automatic backups that retention lets go: all but the 7 newest and, after them, the
// newest of each of up to 4 further ISO weeks.
std::vector<BackupEntryDto> auto_backups_to_prune(const std::vector<BackupEntryDto>& listing);

}  // namespace backup
