/*
 * Produces a set of message templates in which none is blank. Loading parses the stored JSON
 * record and then fills the gaps from the built-in texts, template by template, so an owner who
 * edits one template keeps the defaults for the others. Validation is separate and is not run on
 * loading. Both walk the templates through the same fixed list of pointers.
 */
#include "application/customers/whatsapp.hpp"

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

#include "application/common/helpers.hpp"
#include "application/customers/texts.hpp"
#include "application/store_settings/records.hpp"
#include "core/app_error.hpp"
#include "core/strict_json.hpp"
#include "infrastructure/persistence/columns.hpp"
#include "infrastructure/persistence/sqlite.hpp"

namespace whatsapp {

namespace {

constexpr std::size_t kMaxTemplateChars = 600;

std::array<std::string*, 5> fields(WaTemplatesDto& t) {
    return {&t.receipt, &t.winback, &t.reward, &t.delivery, &t.balance};
}

// Both overloads must list the members in the same order: load_templates pairs the two arrays by
// index, so a swap in one of them would put the wrong built-in text in place of a blank template.
std::array<const std::string*, 5> fields(const WaTemplatesDto& t) {
    return {&t.receipt, &t.winback, &t.reward, &t.delivery, &t.balance};
}

// Text that is not valid JSON and a record that does not read both end as an all-blank record,
// which load_templates then fills completely.
WaTemplatesDto read_stored(std::string_view text) {
    const auto value = strict_json::parse_unique(text);
    if (!value) return {};
    auto record = store_settings::read_wa_templates(*value);
    return record ? std::move(*record) : WaTemplatesDto{};
}

}  // namespace

WaTemplatesDto default_templates() {
    return {
        .receipt =
            "أهلاً {الاسم} 👋\nشكراً لزيارتك {المحل}\nطلب رقم {رقم_الطلب}\n{الأصناف}\n"
            "الإجمالي: {الإجمالي} ج.م",
        .winback = "أهلاً {الاسم} 👋\nوحشتنا في {المحل}! مستنيينك قريب ☕",
        .reward =
            "أهلاً {الاسم} 🎁\nجمعت {الطوابع} طابع في {المحل}، وليك صنف مجانًا في زيارتك "
            "الجاية!",
        .delivery =
            "أهلاً {الاسم} 🛵\nطلبك رقم {رقم_الطلب} من {المحل} خرج للتوصيل.\n"
            "الإجمالي: {الإجمالي} ج.م",
        .balance = "أهلاً {الاسم} 💳\nرصيدك في {المحل} دلوقتي {الرصيد} ج.م",
    };
}

WaTemplatesDto load_templates(db::Connection& conn) {
    auto st = conn.cached("SELECT value FROM store_settings WHERE key = 'wa_templates'");
    WaTemplatesDto t;
    if (st.step()) t = read_stored(db::column_text(st, 0));
    const auto defaults = default_templates();
    auto own = fields(t);
    const auto builtin = fields(defaults);
    for (std::size_t i = 0; i < own.size(); ++i) {
        // White space alone counts as blank, but a template that has visible text is kept exactly
        // as stored, outer spaces included.
        if (helpers::trim_white_space(*own[i]).empty()) *own[i] = *builtin[i];
    }
    return t;
}

void validate_templates(const WaTemplatesDto& templates) {
    for (const auto* text : fields(templates)) {
        if (helpers::char_count(*text) > kMaxTemplateChars) {
            throw core::AppError::Validation(core::texts::customers::kTemplateTooLong);
        }
    }
}

}  // namespace whatsapp
