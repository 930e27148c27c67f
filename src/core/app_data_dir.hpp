#pragma once
// The per-user folder that holds the database file and the structured log.

#include <expected>
#include <filesystem>
#include <string>

namespace persistence {

// $XDG_DATA_HOME (else ~/.local/share) followed by "TALVIK"/"Devu", created with its parents
// when nothing exists there yet. The error is a plain text for the start-up message.
std::expected<std::filesystem::path, std::string> app_data_dir();

}  // namespace persistence
