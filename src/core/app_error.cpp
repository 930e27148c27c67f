#include "core/app_error.hpp"

#include <array>
#include <cstddef>
#include <exception>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include <fmt/format.h>

namespace core {

namespace {

struct KindInfo {
    std::string_view name;
    std::size_t hidden;
    std::string_view tmpl;
};

constexpr std::array kinds{
#define X(name, hidden, tmpl) KindInfo{#name, hidden, tmpl},
#include "core/app_error_kinds.inc"
#undef X
};

std::string field_text(const AppError::Field& f) {
    return std::visit(
        [](const auto& v) -> std::string {
            if constexpr (std::is_same_v<std::decay_t<decltype(v)>, std::string>) {
                return v;
            } else {
                return fmt::to_string(v);
            }
        },
        f);
}

std::string render(const KindInfo& info, const std::vector<AppError::Field>& fields) {
    std::string out;
    out.reserve(info.tmpl.size() + 16);
    std::size_t next = info.hidden;
    const auto t = info.tmpl;
    for (std::size_t i = 0; i < t.size(); ++i) {
        if (t[i] == '{' && i + 1 < t.size() && t[i + 1] == '}') {
            if (next < fields.size()) out += field_text(fields[next]);
            ++next;
            ++i;
        } else {
            out += t[i];
        }
    }
    return out;
}

}  // namespace

AppError::AppError(Kind kind, std::vector<Field> fields)
    : kind_(kind),
      fields_(std::move(fields)),
      display_(render(kinds[static_cast<std::size_t>(kind)], fields_)) {}

AppError AppError::from_sqlite(int primary_code, int extended_code, std::string message) {
    AppError e = Database(std::move(message));
    e.sqlite_code_ = primary_code;
    e.sqlite_extended_code_ = extended_code;
    return e;
}

AppError AppError::from_json(const std::exception& e) { return Database(std::string(e.what())); }

std::string_view AppError::kind_name() const noexcept {
    return kinds[static_cast<std::size_t>(kind_)].name;
}

std::string_view AppError::message() const noexcept {
    for (const auto& f : fields_) {
        if (const auto* s = std::get_if<std::string>(&f)) return *s;
    }
    return {};
}

}  // namespace core
