#pragma once
// The per-user folder that holds the database file and the structured log.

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

// $XDG_DATA_HOME (else ~/.local/share) followed by "TALVIK"/"Devu", created with its parents
// when nothing exists there yet. The error is a plain text for the start-up message.
std::expected<std::filesystem::path, std::string> app_data_dir();

}  // namespace persistence
