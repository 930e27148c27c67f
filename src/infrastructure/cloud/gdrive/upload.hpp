#pragma once
// Copies one backup file to the linked Drive: a fresh access token from the vault's refresh
// token, the backups folder (found again or made), one resumable upload of the whole file,
// then the folder trimmed to its 30 newest items. Each run records its outcome in the
// gdrive_settings row. The file goes up one range a PUT, so a file larger than memory uploads
// with one range held; a range that fails on the network or with a 5xx is followed by a
// question for the session's state after a growing wait (1, 2, 4 s), and the upload goes on
// after the bytes Google names. An upload counts only when Drive's final answer names the
// copy's size and MD5 checksum. Runs are synchronous and serialised by one process-wide lock, which
// is never taken while the database lock is held; the database lock is taken only around single
// statements, never across a request or the file read.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "infrastructure/cloud/gdrive/detail.hpp"
#include "infrastructure/cloud/gdrive/settings.hpp"
#include "infrastructure/persistence/sqlite.hpp"
#include "infrastructure/platform/vault/secret_store.hpp"

namespace gdrive {

inline constexpr std::string_view kFolderName = "TALVIK Café Backups";
inline constexpr std::size_t kKeptUploads = 30;

// The run itself; its failure is an AppError whose display text is what gets recorded.
void upload_backup(const GdriveOAuthClient& client, platform::SecretStore& store, const WithDb& db,
                   const std::filesystem::path& path);

// True with the OAuth client and a link: what an upload needs before a copy is made for it.
bool ready_to_upload(const WithDb& db);

// False without the OAuth client or without a link (no gdrive_settings row), before the vault
// or any request; true once uploaded; the run's AppError otherwise, also for a failure of
// another type ("فشل رفع النسخة ({})." with its description). The outcome is recorded.
bool upload_and_record(const WithDb& db, platform::SecretStore& store,
                       const std::filesystem::path& path);

// With a file name: the success (time, name, no error); without: `failure` as the last error.
// A failing statement is dropped.
void record_upload_result(db::Connection& conn, const std::optional<std::string>& file_name,
                          const std::string& failure);

// Runs before each range of the file is read. Tests throw from it what a machine can throw
// there (std::bad_alloc, a library's std::runtime_error); empty otherwise.
void set_read_hook(std::function<void()> hook);

std::optional<std::string> load_folder_id(db::Connection& conn);

// The local calendar day ("%Y-%m-%d") of the last successful upload; nothing when nothing
// usable is stored.
std::optional<std::string> last_upload_day(db::Connection& conn);

}  // namespace gdrive
