#pragma once
// The purchasing commands: suppliers and their statements, purchase invoices from draft to
// receipt, supplier payments and payables, price warnings, and cash paid to suppliers from a
// shift's drawer.

#include <span>
#include <string>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "application/purchasing/records.hpp"
#include "commands/framework/args.hpp"
#include "commands/framework/call.hpp"
#include "core/short_text.hpp"

// The cash source is one of two exact texts; any other spelling refuses the call.
template <>
struct app::ArgReader<purchasing::CashDrawerSource> {
    static purchasing::CashDrawerSource read(const nlohmann::json& v) {
        if (!v.is_string()) throw_type_mismatch(v, "variant identifier");
        const auto& text = v.get_ref<const std::string&>();
        if (text != purchasing::kCashierDrawer && text != purchasing::kExternalSafe) {
            throw ArgTypeError(
                fmt::format("unknown variant `{}`, expected `CASHIER_DRAWER` or `EXTERNAL_SAFE`",
                            text::shortened(text, text::kEchoedChars)));
        }
        return {text};
    }
};

namespace commands::purchasing {

std::span<const app::CommandRow> rows();

}  // namespace commands::purchasing
