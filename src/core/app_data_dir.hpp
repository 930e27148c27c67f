#pragma once
// The per-user folders: the one that holds the database file and the structured log, and the
// user's Documents folder that backups and exported reports go to.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>

namespace persistence {

// The value of an environment variable naming a folder; a relative one is invalid by the XDG
// rules and counts as unset.
std::optional<std::filesystem::path> absolute_env(const char* name);
// $XDG_DATA_HOME, else ~/.local/share; nothing without either.
std::optional<std::filesystem::path> user_data_home();
// XDG_DOCUMENTS_DIR from the environment, else from user-dirs.dirs ("$HOME/…" or an absolute
// path), else ~/Documents; nothing without a home either. Creates nothing.
std::optional<std::filesystem::path> documents_dir();

// $XDG_DATA_HOME (else ~/.local/share) followed by "TALVIK"/"Devu", created with its parents
// when nothing exists there yet. The error is a plain text for the start-up message.
std::expected<std::filesystem::path, std::string> app_data_dir();

}  // namespace persistence
