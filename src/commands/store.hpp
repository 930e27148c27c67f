#pragma once
// The store settings commands: every signed-in user reads the settings; the owner saves them,
// and the main window follows the saved business type.

#include <span>

#include <nlohmann/json.hpp>

#include "application/store_settings/records.hpp"
#include "commands/framework/args.hpp"
#include "commands/framework/call.hpp"

namespace app {
// The `input` argument, by the record's own reading rules.
template <>
struct ArgReader<store_settings::UpdateStoreSettingsDto> {
    static store_settings::UpdateStoreSettingsDto read(const nlohmann::json& v);
};
}  // namespace app

namespace commands::store {

std::span<const app::CommandRow> rows();

}  // namespace commands::store
