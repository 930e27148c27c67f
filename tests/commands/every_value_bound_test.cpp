// Every value every command takes, listed by running each handler's own reads (its arguments
// and the field lists of its records), holds a bound from the one table or names why it has
// none; and every bound holds at its edges through the router: one past it refused with the
// bound's text and nothing written, the edge itself let through the door. And every edit form
// of a stored row holds its values against the row, so that one an older file holds beyond
// today's bound can still be kept as found or corrected.

#include <algorithm>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "application/auth/screens.hpp"
#include "application/auth/session_user.hpp"
#include "application/connector/intake.hpp"
#include "application/menu_import/file.hpp"
#include "application/purchase_import/file.hpp"
#include "application/recipe_import/file.hpp"
#include "commands/framework/args.hpp"
#include "commands/framework/call.hpp"
#include "commands/framework/envelope.hpp"
#include "core/app_error.hpp"
#include "core/bounds.hpp"
#include "core/field_shapes.hpp"
#include "infrastructure/connector/records.hpp"
#include "infrastructure/connector/wire.hpp"
#include "support/command_calls.hpp"
#include "support/file_rows.hpp"
#include "support/texts.hpp"

namespace every_value_bound {

using nlohmann::json;
using Kind = core::ValueShape::Kind;
using bounds::Shape;

// An id that names no record, so a call let through the door changes nothing it finds.
constexpr std::int64_t kNoSuchId = 900'000'001;

// A number's field shares its sentence with the service's rule for its characters, so its
// values are made of digits.
bool digits(const bounds::Bound& b) {
    return &b == &bounds::kSettingsPhone || &b == &bounds::kPhone;
}

// A value the door lets through for a shape (the bound's lowest, a plain text, a real day).
json sample(const core::ValueShape& s) {
    const bounds::Bound* b = s.bound;
    switch (s.kind) {
        case Kind::flag: return false;
        case Kind::fraction: return 1;
        case Kind::integer:
            if (b && b->shape == Shape::number) {
                return std::max<std::int64_t>(b->min, std::min<std::int64_t>(1, b->max));
            }
            if (b && b->shape == Shape::looked_up_id) return kNoSuchId;
            return std::max<std::int64_t>(s.lowest, 0);
        case Kind::text:
            if (!b) return "x";
            switch (b->shape) {
                case Shape::date:
                case Shape::moment: return "2026-01-15";
                case Shape::instant: return "2026-01-15T10:00:00Z";
                case Shape::clock_time: return "10:00";
                case Shape::month: return "2026-01";
                case Shape::name:
                case Shape::note:
                    return test_support::repeated(digits(*b) ? "1" : "ب",
                                                  std::max<std::int64_t>(b->min, 1));
                default: return "x";
            }
        case Kind::record: {
            json out = json::object();
            for (const auto& p : s.parts) out[p.key] = sample(p);
            return out;
        }
        case Kind::list: return json::array({sample(s.parts.front())});
        case Kind::other: return s.optional ? json(nullptr) : json::object();
    }
    return nullptr;
}

// A value reached from the arguments: the keys and list positions on the way.
struct Leaf {
    std::vector<json> path;  // keys (strings) and list positions (0)
    const core::ValueShape* shape;
    std::string_view record;  // the record that holds it; empty for an argument
    std::string name() const {
        std::string out;
        for (const auto& p : path) out += p.is_string() ? "." + p.get<std::string>() : "[]";
        return out.substr(1);
    }
};

void leaves(const core::ValueShape& s, std::vector<json> path, std::vector<Leaf>& out,
            std::string_view record = {}) {
    if (!s.key.empty()) path.emplace_back(s.key);
    if (s.kind == Kind::record) {
        for (const auto& p : s.parts) leaves(p, path, out, s.record);
    } else if (s.kind == Kind::list) {
        path.emplace_back(0);
        leaves(s.parts.front(), path, out, record);
    } else if (s.kind != Kind::flag) {
        out.push_back({std::move(path), &s, record});
    }
}

json& at(json& args, const std::vector<json>& path) {
    json* v = &args;
    for (const auto& p : path) v = p.is_string() ? &(*v)[p.get<std::string>()] : &(*v)[0];
    return *v;
}

// A value just inside or just past one of a bound's edges; `refused` is the error it meets.
struct Probe {
    json value;
    std::optional<core::AppError> refused;
};

std::vector<Probe> probes(const core::ValueShape& s) {
    const bounds::Bound& b = *s.bound;
    std::vector<Probe> out;
    const auto number = [&](std::int64_t v) { out.push_back({v, bounds::fault(b, v)}); };
    const auto text = [&](const std::string& v) { out.push_back({v, bounds::fault(b, v)}); };
    switch (b.shape) {
        case Shape::number:
            if (s.kind == Kind::fraction) {
                const auto fraction = [&](double v) { out.push_back({v, bounds::fault(b, v)}); };
                fraction(static_cast<double>(b.max));
                fraction(static_cast<double>(b.max) + 0.5);
                if (!b.low_text.empty()) {
                    fraction(static_cast<double>(b.min));
                    fraction(static_cast<double>(b.min) - 0.5);
                }
                break;
            }
            if (s.kind != Kind::integer) break;
            // A bound wider than the member's type leaves that edge to the type's own reader.
            if (b.max <= s.highest) number(b.max);
            if (b.max < s.highest) number(b.max + 1);
            if (!b.low_text.empty()) {
                number(b.min);
                if (b.min > s.lowest) number(b.min - 1);
            }
            break;
        case Shape::name:
        case Shape::note: {
            // A letter of two bytes, so that a length counted in bytes shows.
            const std::string unit = digits(b) ? "1" : "ب";
            // A link keeps the catalog's secure scheme, and its length.
            const std::string head = &b == &bounds::kLink ? "https://" : "";
            const auto length = static_cast<std::int64_t>(head.size());
            text(head + test_support::repeated(unit, b.max - length));
            text(head + test_support::repeated(unit, b.max + 1 - length));
            text(head + std::string("a\0b", 3));
            text(head +
                 "a\x01"
                 "b");
            // The text as sent: spaces that carry it past the bound (its writer stores them),
            // or that a writer which trims it takes off; white-space controls at its end (vertical
            // tab, form feed, next line), which trimming would have hidden from the count.
            if (b.max >= 2) {
                const std::int64_t inner = b.trimmed ? b.max - length : b.max - 1 - length;
                text(head + " " + test_support::repeated(unit, inner) + " ");
            }
            text(head + unit + "\v");
            text(head + unit + "\f");
            text(head + unit + "\xC2\x85");
            if (!b.low_text.empty() && b.min > 0) {
                text(test_support::repeated(unit, b.min));
                text(test_support::repeated(unit, b.min - 1));
            }
            break;
        }
        case Shape::date:
            text("2028-02-29");
            text("2026-02-30");
            break;
        case Shape::moment:
            text("2026-12-31T23:59:59Z");
            text("2026-13-01");
            break;
        case Shape::instant:
            text("2026-12-31T23:59:59+02:00");
            text("2026-12-31");
            text("2026-12-31T24:00:00Z");
            break;
        case Shape::clock_time:
            text("23:59");
            text("24:00");
            break;
        case Shape::month:
            text("2026-12");
            text("2026-13");
            break;
        default: break;
    }
    return out;
}

// Calls `each(leaf, probe, value)` for every probe of every bounded value of `shape`, `value`
// being `base` with the probe in the leaf's place.
template <class F>
void each_probe(const core::ValueShape& shape, const json& base, F&& each) {
    std::vector<Leaf> found;
    leaves(shape, {}, found);
    for (const auto& leaf : found) {
        if (!leaf.shape->bound || bounds::exempt(*leaf.shape->bound) ||
            leaf.shape->bound->shape == Shape::ids)
            continue;
        for (const auto& probe : probes(*leaf.shape)) {
            json value = base;
            at(value, leaf.path) = probe.value;
            each(leaf, probe, value);
        }
    }
}

// The refusal a value sent as JSON meets against a bound, or nothing.
std::optional<core::AppError> fault_of(const bounds::Bound& b, const json& v) {
    if (v.is_string()) return bounds::fault(b, std::string_view(v.get_ref<const std::string&>()));
    if (v.is_number_float()) return bounds::fault(b, v.get<double>());
    return bounds::fault(b, v.get<std::int64_t>());
}

// Whether a value may go unbounded: an exemption named beside its field, or a list of ids
// that the service looks up one by one.
bool exempt(const bounds::Bound* b) { return b && (bounds::exempt(*b) || b->shape == Shape::ids); }

// An import file and the command that takes it as its `json` text: the file's values pass the
// same bounds, refused with the bound's text after the label of the row that holds them.
struct ImportDoor {
    std::string command;
    core::ValueShape file;
    std::string_view format;
    // Values the file's own checks accept where a plain sample would not (its fixed choices),
    // by their place in the file.
    std::vector<std::pair<std::string, json>> accepted{};
};

std::vector<ImportDoor> import_doors() {
    return {
        {"catalog_import_menu",
         core::shape_of<menu_import::MenuImportFile>("", nullptr),
         menu_import::kFormat,
         {{"/categories/0/products/0/imageUrl", "https://img.example/p.png"}}},
        {"recipes_import",
         core::shape_of<recipe_import::RecipesImportFile>("", nullptr),
         recipe_import::kFormat,
         {{"/rawMaterials/0/unit", "G"}, {"/rawMaterials/0/category", nullptr}}},
        {"purchases_import",
         core::shape_of<purchase_import::PurchasesImportFile>("", nullptr),
         purchase_import::kFormat,
         {{"/rawMaterials/0/unit", "G"}, {"/rawMaterials/0/category", nullptr}}},
    };
}

// A record the platform sends, read by the desk's reader and stored where its fields are (the
// pull's orders, the pairing's and the catalog push's answers): its values pass the same bounds.
struct PeerRecord {
    std::string name;
    core::ValueShape shape;
    // The refusal the reader's check gives the record's JSON text, or nothing.
    std::function<std::optional<core::AppError>(const std::string&)> check;
};

template <class T, class Read>
PeerRecord peer(std::string name, Read read) {
    return {std::move(name), connector_json::wire_shape_of<T>("", nullptr),
            [read](const std::string& text) -> std::optional<core::AppError> {
                auto record = read(text);
                if (!record)
                    return core::AppError::Validation(core::texts::testing::kAnyWords,
                                                      "unread: " + record.error().describe());
                return connector_json::wire_bound_fault(*record);
            }};
}

std::vector<PeerRecord> peer_records() {
    return {
        peer<connector_json::InboundOrderPayloadDto>("inbound order",
                                                     &connector_json::read_inbound_order),
        peer<connector_json::PairResponseDto>("pairing answer",
                                              &connector_json::read_pair_response),
        peer<connector_json::PushCatalogResponseDto>("catalog answer",
                                                     &connector_json::read_catalog_response),
    };
}

class EveryValueBound : public test_support::CommandCalls {
protected:
    EveryValueBound() : owner_id(h.add_user("owner", "OWNER")) {}

    // The values the command takes, as its handler reads them.
    std::vector<core::ValueShape> reads(const app::CommandRow& row) {
        std::vector<core::ValueShape> out;
        if (!row.handler.read_only) {
            ADD_FAILURE() << row.name << ": its handler cannot list what it reads";
            return out;
        }
        app::Call call(row, app::Args::listing(row.name, out),
                       app::Shared{h.state, h.display, h.runtime, &h.app_slot}, app::Reply{});
        row.handler.read_only(call);
        return out;
    }

    // The envelope a call is answered with; a call rejected without one fails the test.
    std::optional<json> envelope_of(std::string_view command, const json& args,
                                    const std::string& what) {
        const auto answer = h.call(command, args);
        if (answer.rejected) {
            ADD_FAILURE() << what << ": " << answer.body;
            return std::nullopt;
        }
        return json::parse(answer.body);
    }

    // A door and every value it takes: a command's reads, an import file's, a record the
    // platform sends.
    struct Door {
        std::string name;
        std::vector<Leaf> leaves;
    };
    std::vector<Door> every_door() {
        std::vector<Door> out;
        const auto add = [&](std::string name, core::ValueShape shape) {
            held_.push_back(std::move(shape));
            Door door{std::move(name), {}};
            leaves(held_.back(), {}, door.leaves);
            out.push_back(std::move(door));
        };
        for (const auto& row : h.router.rows())
            for (auto& shape : reads(row)) add(std::string(row.name), std::move(shape));
        for (auto& door : import_doors()) add(door.command + " file", std::move(door.file));
        for (auto& record : peer_records()) add(record.name, std::move(record.shape));
        return out;
    }

    std::int64_t owner_id;

private:
    std::deque<core::ValueShape> held_;  // what the doors' leaves point into
};

// A value as the failure messages show it.
std::string shown(const json& value) {
    return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

TEST_F(EveryValueBound, EveryValueACommandTakesHasABoundOrANamedExemption) {
    std::vector<std::string> unbounded;
    for (const auto& door : every_door()) {
        for (const auto& leaf : door.leaves) {
            if (leaf.shape->bound) continue;
            unbounded.push_back(door.name + " " + leaf.name() + " (" +
                                std::string(leaf.record.empty() ? "argument" : leaf.record) + ")");
        }
    }
    std::string list;
    for (const auto& u : unbounded) list += "\n  " + u;
    EXPECT_TRUE(unbounded.empty()) << unbounded.size() << " values without a bound:" << list;
}

// An exemption is of the kind it names: an id looked up is a whole number, a token compared whole
// a text, a choice from a fixed list one of a set of words, codes or flags. So a money amount, a
// count or a free text is never exempt but as one of these.
TEST_F(EveryValueBound, AnExemptValueIsOfTheKindItsExemptionNames) {
    std::vector<std::string> wrong;
    for (const auto& door : every_door()) {
        for (const auto& leaf : door.leaves) {
            const bounds::Bound* b = leaf.shape->bound;
            if (!b || !bounds::exempt(*b)) continue;
            const auto kind = leaf.shape->kind;
            const bool fits = b->shape == Shape::looked_up_id  ? kind == Kind::integer
                              : b->shape == Shape::whole_token ? kind == Kind::text
                                                               : kind != Kind::fraction;
            if (!fits)
                wrong.push_back(door.name + " " + leaf.name() + " (" + std::string(b->what) + ")");
        }
    }
    std::string list;
    for (const auto& w : wrong) list += "\n  " + w;
    EXPECT_TRUE(wrong.empty()) << wrong.size() << " exemptions of another kind:" << list;
}

TEST_F(EveryValueBound, EveryBoundOfTheTableIsNamedBySomeValue) {
    std::vector<const bounds::Bound*> named;
    for (const auto& door : every_door())
        for (const auto& leaf : door.leaves) named.push_back(leaf.shape->bound);
    for (const bounds::Bound* b : bounds::kAll) {
        EXPECT_NE(std::find(named.begin(), named.end(), b), named.end())
            << "no value names the bound " << b->what;
    }
}

// Fields whose own rules give their limit and refusal: the bound each names keeps them, where a
// generic bound would refuse what the rule accepts or say other words.
struct OwnRule {
    std::string command;
    std::string field;
    Shape shape;
    std::int64_t most;  // the most characters, or the highest number; 0 where neither applies
    std::string_view text;
    std::int64_t least = 0;  // the lowest number, where the rule refuses below it at the door
    std::string_view low_text = {};
};

const std::vector<OwnRule> kOwnRules = {
    {"set_display_settings", "settings.bar.monitor", Shape::name, 200, "اسم الشاشة طويل."},
    {"set_display_settings", "settings.call.monitor", Shape::name, 200, "اسم الشاشة طويل."},
    {"create_purchase_invoice", "input.items[].discountPercent", Shape::number, 100,
     "نسبة الخصم لازم تكون من 0 لـ 100%.", 0, "نسبة الخصم لازم تكون من 0 لـ 100%."},
    {"create_purchase_invoice", "input.discountPercent", Shape::number, 100,
     "نسبة الخصم لازم تكون من 0 لـ 100%.", 0, "نسبة الخصم لازم تكون من 0 لـ 100%."},
    {"update_purchase_invoice", "input.items[].discountPercent", Shape::number, 100,
     "نسبة الخصم لازم تكون من 0 لـ 100%.", 0, "نسبة الخصم لازم تكون من 0 لـ 100%."},
    {"update_purchase_invoice", "input.discountPercent", Shape::number, 100,
     "نسبة الخصم لازم تكون من 0 لـ 100%.", 0, "نسبة الخصم لازم تكون من 0 لـ 100%."},
    {"reports_profit", "from", Shape::date, 0, "التاريخ يجب أن يكون بصيغة YYYY-MM-DD."},
    {"reports_profit", "to", Shape::date, 0, "التاريخ يجب أن يكون بصيغة YYYY-MM-DD."},
    {"reports_export_csv", "from", Shape::date, 0, "التاريخ يجب أن يكون بصيغة YYYY-MM-DD."},
    {"reports_export_csv", "to", Shape::date, 0, "التاريخ يجب أن يكون بصيغة YYYY-MM-DD."},
    {"hr_upsert_profile", "input.hireDate", Shape::date, 0,
     "تاريخ التعيين يجب أن يكون بصيغة YYYY-MM-DD."},
    {"hr_save_attendance", "input.clockInAt", Shape::instant, 0, "صيغة الوقت غير صحيحة."},
    {"hr_save_attendance", "input.clockOutAt", Shape::instant, 0, "صيغة الوقت غير صحيحة."},
    {"hr_payroll", "period", Shape::month, 0, "الشهر يجب أن يكون بصيغة YYYY-MM."},
    {"connector_set_owner_account", "email", Shape::name, 254,
     "الإيميل يجب ألا يزيد عن 254 حرف وألا يحتوي على رموز تحكم."},
    // Sent to the platform as typed and never stored: its only rule, the least length, is the
    // command's own.
    {"connector_set_owner_account", "password", Shape::whole_token, 0, {}},
    {"update_store_settings", "input.cashierMaxDiscountPercent", Shape::number, 100,
     "Discount percentage must be between 0 and 100, received: {}", 0,
     "Discount percentage must be between 0 and 100, received: {}"},
    {"update_store_settings", "input.walletOwnerName", Shape::name, 40,
     "اسم صاحب المحفظة طويل (أقصى 40 حرف)."},
    {"update_store_settings", "input.receiptQrUrl", Shape::name, 300,
     "لينك الـ QR طويل (أقصى 300 حرف)."},
    {"update_store_settings", "input.receiptQrLabel", Shape::name, 40,
     "الكلام تحت الـ QR طويل (أقصى 40 حرف)."},
    {"update_store_settings", "input.itemNotePresets[]", Shape::name, 30,
     "الملاحظة الجاهزة طويلة (أقصى 30 حرف)."},
    {"update_store_settings", "input.whatsappNumber", Shape::name, 30,
     "الرقم لازم يكون أرقام بس (ممكن + أو مسافات)، ومش أطول من 30."},
    {"set_balance_settings", "settings.bonusPercent", Shape::number, 50,
     "البونص لازم يكون من 0 لـ 50%.", 0, "البونص لازم يكون من 0 لـ 50%."},
    {"promotion_save", "promotion.percent", Shape::number, 100,
     "نسبة الخصم لازم تكون من 1 لـ 100%."},
    {"promotion_save", "promotion.validFrom", Shape::date, 0,
     "التاريخ لازم يكون بالشكل 2025-03-01."},
    {"promotion_save", "promotion.validTo", Shape::date, 0, "التاريخ لازم يكون بالشكل 2025-03-01."},
    {"promotion_save", "promotion.startTime", Shape::clock_time, 0,
     "الوقت لازم يكون بالشكل 15:00."},
    {"drawer_owner_withdrawal", "input.takenBy", Shape::name, 100,
     "الكلام طويل (الاسم أقصى حد 100 حرف والملاحظة 300)."},
    {"drawer_owner_withdrawal", "input.notes", Shape::note, 300,
     "الكلام طويل (الاسم أقصى حد 100 حرف والملاحظة 300)."},
    {"drawer_pay_supplier", "input.supplierName", Shape::name, 100, "اسم المورد طويل."},
    {"drawer_pay_supplier", "input.notes", Shape::note, 300, "الملاحظة طويلة (أقصى حد 300 حرف)."},
};

TEST_F(EveryValueBound, AFieldWithItsOwnRuleKeepsItsLimitAndWords) {
    for (const auto& rule : kOwnRules) {
        const std::string what = rule.command + " " + rule.field;
        const app::CommandRow* row = nullptr;
        for (const auto& r : h.router.rows())
            if (r.name == rule.command) row = &r;
        if (!row) {
            ADD_FAILURE() << what << ": no such command";
            continue;
        }
        const auto shapes = reads(*row);
        std::vector<Leaf> found;
        for (const auto& s : shapes) leaves(s, {}, found);
        const auto leaf = std::find_if(found.begin(), found.end(),
                                       [&](const Leaf& l) { return l.name() == rule.field; });
        if (leaf == found.end() || !leaf->shape->bound) {
            ADD_FAILURE() << what << ": not read, or without a bound";
            continue;
        }
        const bounds::Bound& b = *leaf->shape->bound;
        EXPECT_EQ(b.shape, rule.shape) << what;
        EXPECT_EQ(b.text, rule.text) << what;
        if (rule.shape == Shape::name || rule.shape == Shape::note || rule.shape == Shape::number) {
            EXPECT_EQ(b.max, rule.most) << what;
        }
        if (rule.shape == Shape::number) {
            EXPECT_EQ(b.low_text, rule.low_text) << what;
            if (!rule.low_text.empty()) {
                EXPECT_EQ(b.min, rule.least) << what;
            }
        }
    }
}

TEST_F(EveryValueBound, EveryBoundRefusesOnePastItsEdgeAndLetsTheEdgeThrough) {
    for (const auto& row : h.router.rows()) {
        const auto shapes = reads(row);
        json base = json::object();
        for (const auto& s : shapes) base[s.key] = sample(s);
        std::vector<Leaf> found;
        for (const auto& s : shapes) leaves(s, {}, found);
        for (const auto& leaf : found) {
            if (!leaf.shape->bound || exempt(leaf.shape->bound)) continue;
            for (const auto& probe : probes(*leaf.shape)) {
                json args = base;
                args["sessionToken"] = h.open_session(owner_id);
                at(args, leaf.path) = probe.value;
                const std::string what =
                    std::string(row.name) + " " + leaf.name() + " = " + shown(probe.value);
                const std::string before = test_support::every_row(*h.conn);
                const auto answer = envelope_of(row.name, args, what);
                if (!answer) continue;
                const json& envelope = *answer;
                if (probe.refused) {
                    const auto expected = row.failure(row, *probe.refused);
                    EXPECT_EQ(envelope["success"], false) << what;
                    EXPECT_EQ(envelope["error"]["message"], expected.message()) << what;
                    EXPECT_EQ(envelope["error"]["code"], expected.code()) << what;
                    EXPECT_EQ(test_support::every_row(*h.conn), before) << what;
                } else {
                    const auto bound_text = row.failure(row, bounds::refusal(*leaf.shape->bound));
                    EXPECT_NE(envelope.value("error", json::object()).value("message", ""),
                              bound_text.message())
                        << what << " is at its edge";
                }
            }
        }
    }
}

// Every value of the platform's records that holds a bound is refused one past its edges, as
// sent (padded, with a control character) as well: by the check the reader runs before the
// record is stored, and the order through the intake itself, which answers the platform the
// bound's reason and stores nothing.
TEST_F(EveryValueBound, EveryBoundOfAPlatformRecordRefusesItAndStoresNothing) {
    for (const auto& record : peer_records()) {
        const auto check = [&](const Leaf& leaf, const Probe& probe, const json& value) {
            const std::string text = value.dump(-1, ' ', false, json::error_handler_t::strict);
            const std::string what = record.name + " " + leaf.name() + " = " + shown(probe.value);
            const auto fault = record.check(text);
            if (!probe.refused) {
                EXPECT_FALSE(fault) << what << " is at its edge: " << fault->fmt();
                return;
            }
            ASSERT_TRUE(fault) << what;
            EXPECT_EQ(fault->fmt(), probe.refused->fmt()) << what;
            if (record.name != "inbound order") return;
            const std::string before = test_support::every_row(*h.conn);
            std::optional<core::AppError> refused;
            try {
                integration::ingest_inbound_order(*h.conn, text);
            } catch (const core::AppError& e) {
                refused = e;
            }
            ASSERT_TRUE(refused) << what;
            EXPECT_EQ(refused->fmt(),
                      core::AppError::InvalidInboundPayload(core::texts::testing::kAnyPayloadWords,
                                                            probe.refused->fmt())
                          .fmt())
                << what;
            EXPECT_EQ(integration::rejection_code_for(*refused).code, "INVALID_PAYLOAD") << what;
            EXPECT_EQ(test_support::every_row(*h.conn), before) << what;
        };
        each_probe(record.shape, sample(record.shape), check);
    }
}

// A command whose service refuses a cashier, known by calling it as a cashier with every value
// inside its bound, refuses that cashier (and a manager, where only the owner may) with the same
// words when a value leaves its bound; a signed-out caller meets the session first. A service
// that admits the roles given a screen (known by giving the cashier and the manager every screen
// the owner may give) names that screen: a role given it meets the bound's own text, as the owner
// does, and a role without it the service's refusal. Every other row names no least role.
// Commands whose service asks for a screen only for some of the values sent, which the door
// cannot know before it reads them, each with the reason.
const std::map<std::string, std::string> kScreenByValue = {
    {"manual_reprint_order", "a receipt's reprint needs no screen, a ticket's the printers'"},
};

TEST_F(EveryValueBound, TheSessionAndTheRoleAnswerBeforeABound) {
    const auto cashier_id = h.add_user("cashier", "CASHIER");
    const auto manager_id = h.add_user("manager", "MANAGER");
    const auto refused_with = [](const json& envelope, const envelope::CommandError& e) {
        return envelope.value("success", true) == false && envelope["error"]["code"] == e.code() &&
               envelope["error"]["message"] == e.message();
    };
    const std::string owner = h.open_session(owner_id);
    std::vector<std::string> grantable;
    for (const auto& tab : data("list_role_permissions", {{"sessionToken", owner}}))
        if (!tab["ownerOnly"].get<bool>()) grantable.push_back(tab["tab"].get<std::string>());
    ASSERT_FALSE(grantable.empty());
    // Gives (or takes) the screens to both lesser roles, as the owner does.
    const auto grant = [&](const std::vector<std::string>& tabs, bool allowed) {
        for (const auto& tab : tabs)
            for (const char* role : {"MANAGER", "CASHIER"})
                h.call("set_role_permission",
                       {{"sessionToken", owner},
                        {"input", {{"role", role}, {"tab", tab}, {"allowed", allowed}}}});
    };
    const auto reset_screens = [&] { h.conn->exec("DELETE FROM role_permissions"); };
    std::vector<std::string> role_first;
    std::vector<std::string> by_screen;
    for (const auto& row : h.router.rows()) {
        if (row.check != app::CallerCheck::body) continue;
        const auto shapes = reads(row);
        json base = json::object();
        for (const auto& s : shapes) base[s.key] = sample(s);
        std::vector<Leaf> found;
        for (const auto& s : shapes) leaves(s, {}, found);
        std::optional<std::pair<const Leaf*, json>> past;
        for (const auto& leaf : found) {
            if (past || !leaf.shape->bound || exempt(leaf.shape->bound)) continue;
            for (const auto& probe : probes(*leaf.shape)) {
                if (probe.refused && !past) past.emplace(&leaf, probe.value);
            }
        }
        if (!past) continue;
        const auto owner_only =
            row.failure(row, core::AppError::AccessDenied(auth::kOwnerRequired));
        const auto managers =
            row.failure(row, core::AppError::AccessDenied(auth::kManagerRequired));
        const auto screen_refused = [&] {
            auth::SessionUser nobody;
            nobody.role = auth::Role::Cashier;
            try {
                permissions::require_screen(nobody, "HR");
            } catch (const core::AppError& e) {
                return row.failure(row, e);
            }
            return envelope::CommandError{};
        }();

        // Whether the service refuses a caller of this role for it, every value within its
        // bound, for the role or for a screen.
        const auto refuses = [&](std::int64_t user_id) {
            json within = base;
            within["sessionToken"] = h.open_session(user_id);
            const auto envelope = envelope_of(row.name, within, std::string(row.name));
            return envelope &&
                   (refused_with(*envelope, owner_only) || refused_with(*envelope, managers) ||
                    refused_with(*envelope, screen_refused));
        };
        // The least role the service admits shows once both lesser roles hold every screen the
        // owner may give; a service admits by screen when a role it then lets in is refused
        // without any screen.
        grant(grantable, true);
        const bool cashier_in = !refuses(cashier_id);
        const bool manager_in = !refuses(manager_id);
        grant(grantable, false);
        const bool screened =
            (cashier_in && refuses(cashier_id)) || (manager_in && refuses(manager_id));
        reset_screens();
        const auth::Role least = cashier_in   ? auth::Role::Cashier
                                 : manager_in ? auth::Role::Manager
                                              : auth::Role::Owner;
        if (screened && kScreenByValue.contains(std::string(row.name))) continue;
        if (screened) {
            by_screen.emplace_back(row.name);
            EXPECT_FALSE(row.service_screen.empty())
                << row.name << " admits the roles given a screen, and names none";
        } else {
            EXPECT_TRUE(row.service_screen.empty()) << row.name << " admits by role alone";
        }
        EXPECT_EQ(row.least_role.text(), least.text()) << row.name;

        struct Caller {
            std::string token;
            std::optional<envelope::CommandError> refusal;  // none: the session's "AUTH_ERROR"
            // Given the screen: the refusal of its role, or none for the bound's own text.
            std::optional<envelope::CommandError> given_refusal = std::nullopt;
        };
        const auto role_refusal = [&](auth::Role role) -> std::optional<envelope::CommandError> {
            if (least == auth::Role::Owner && role != auth::Role::Owner) return owner_only;
            if (least == auth::Role::Manager && role == auth::Role::Cashier) return managers;
            return std::nullopt;
        };
        std::vector<Caller> callers{{"signed-out", std::nullopt}};
        if (screened) {
            role_first.emplace_back(row.name);
            // Without the screen both lesser roles meet its refusal first.
            grant({std::string(row.service_screen)}, false);
            callers.push_back(
                {h.open_session(cashier_id), screen_refused, role_refusal(auth::Role::Cashier)});
            callers.push_back(
                {h.open_session(manager_id), screen_refused, role_refusal(auth::Role::Manager)});
        } else if (least != auth::Role::Cashier) {
            role_first.emplace_back(row.name);
            callers.push_back({h.open_session(cashier_id), role_refusal(auth::Role::Cashier)});
            if (least == auth::Role::Owner)
                callers.push_back({h.open_session(manager_id), role_refusal(auth::Role::Manager)});
        }
        const auto expected_bound = [&] {
            return row.failure(row, *fault_of(*past->first->shape->bound, past->second));
        };
        const auto call_as = [&](const Caller& caller, bool given) {
            json args = base;
            args["sessionToken"] = caller.token;
            at(args, past->first->path) = past->second;
            const std::string what = std::string(row.name) + " " + past->first->name() + " = " +
                                     shown(past->second) +
                                     (given            ? " by a role given the screen"
                                      : caller.refusal ? " by a lesser role"
                                                       : " signed out");
            const std::string before = test_support::every_row(*h.conn);
            const auto envelope = envelope_of(row.name, args, what);
            if (!envelope) return;
            if (given) {
                const auto expected = caller.given_refusal.value_or(expected_bound());
                EXPECT_TRUE(refused_with(*envelope, expected)) << what << ": " << *envelope;
            } else if (caller.refusal) {
                EXPECT_TRUE(refused_with(*envelope, *caller.refusal)) << what << ": " << *envelope;
            } else {
                EXPECT_EQ((*envelope)["error"]["code"], "AUTH_ERROR") << what << ": " << *envelope;
            }
            EXPECT_EQ(test_support::every_row(*h.conn), before) << what;
        };
        for (const auto& caller : callers) call_as(caller, false);
        if (screened) {
            grant({std::string(row.service_screen)}, true);
            for (std::size_t i = 1; i < callers.size(); ++i) call_as(callers[i], true);
            reset_screens();
        }
    }
    // The table holds owner-only commands at all (a role check the door cannot see would leave
    // it empty), and commands that admit by screen.
    std::string list;
    for (const auto& name : role_first) list += " " + name;
    EXPECT_FALSE(role_first.empty());
    EXPECT_FALSE(by_screen.empty());
    RecordProperty("role_first", list);
}

TEST_F(EveryValueBound, EveryBoundOfAnImportFileRefusesItsRowAndImportsNothing) {
    for (const auto& door : import_doors()) {
        json base = sample(door.file);
        base["format"] = door.format;
        for (const auto& [place, value] : door.accepted) base[json::json_pointer(place)] = value;
        each_probe(door.file, base, [&](const Leaf& leaf, const Probe& probe, const json& file) {
            const std::string what =
                door.command + " file " + leaf.name() + " = " + shown(probe.value);
            const json args{{"sessionToken", h.open_session(owner_id)},
                            {"json", file.dump(-1, ' ', true, json::error_handler_t::strict)},
                            {"replaceExisting", false},
                            {"dryRun", false}};
            const std::string before = test_support::every_row(*h.conn);
            const auto answer = envelope_of(door.command, args, what);
            if (!answer) return;
            const json& envelope = *answer;
            const std::string message =
                envelope.value("error", json::object()).value("message", "");
            const std::string text(leaf.shape->bound->text);
            if (probe.refused) {
                // A value of a row is named by the row's place in the file. A number or date
                // the file format checks itself meets that check's own sentence first.
                const bool in_row = leaf.path.size() > 1;
                const auto shape = leaf.shape->bound->shape;
                const bool own_check = shape != Shape::name && shape != Shape::note;
                EXPECT_EQ(envelope["success"], false) << what;
                if (own_check) {
                    EXPECT_FALSE(message.empty()) << what;
                } else if (in_row) {
                    EXPECT_TRUE(message.ends_with(": " + text) &&
                                message.find(" 1 ") != std::string::npos)
                        << what << ": " << message;
                } else {
                    EXPECT_EQ(message, text) << what;
                }
                EXPECT_EQ(test_support::every_row(*h.conn), before) << what;
            } else {
                EXPECT_FALSE(message.ends_with(text)) << what << " is at its edge";
            }
        });
    }
}

// ---- values stored beyond today's bounds ----

// An edit form of a stored row: how to make the row through its own commands, and the form as
// the page finds it (its arguments but the session) with the key of its row.
struct FoundForm {
    json args;
    json key;
};

struct EditForm {
    std::string command;
    std::function<FoundForm()> make;
    // Values the form's own rules need where the plain new one would not do.
    std::vector<std::pair<std::string, json>> fresh{};
    // Kept fields the found form leaves out of play, with the reason.
    std::vector<std::pair<std::string, std::string>> idle{};
};

// Commands whose names read as an edit and that hold no value against a stored one, each with
// the reason.
const std::vector<std::pair<std::string, std::string>> kNotHeld = {
    {"update_order_status", "a fixed choice of state"},
    {"update_payment_status", "a fixed choice of state"},
    {"update_table_status", "a fixed choice of state"},
    {"set_product_active", "a flag"},
    {"set_table_active", "a flag"},
    {"set_role_permission", "a fixed choice"},
    {"set_initial_business_type", "a fixed choice"},
    {"set_material_count_at_close", "a flag"},
    {"set_product_recipe", "the recipe is written anew, each line a new row"},
    {"set_modifier_option_recipe", "the recipe is written anew, each line a new row"},
    {"set_loyalty_settings", "its own rule (2 to 50) is narrower than the bound"},
    {"set_balance_settings", "its own rules (to 50%, to 100,000 ج) are narrower than the bound"},
    {"set_display_settings", "two flags and fixed choices, as key and value rows"},
    {"held_orders_save", "the held carts are written anew"},
    {"hr_save_attendance", "the reason of an edit is typed anew each time; its times are moments"},
    {"bar_set_status", "a fixed choice of state"},
    {"connector_set_owner_account", "a link to the platform, written anew"},
};

// Whether a command reads as the edit of a stored row.
bool reads_as_edit(std::string_view command) {
    static const std::regex edit(
        "^(update|set|edit|rename)_.*|.*_(update|save|upsert.*)$|"
        "^hr_upsert_.*");
    return std::regex_match(std::string(command), edit);
}

// A value past the bound's top, made from the found one where there is one (so that the form's
// own rules for its shape, an address's scheme, still hold), `further` more past it.
json past_value(const core::ValueShape& s, const json& found, std::int64_t further = 0) {
    const bounds::Bound& b = *s.bound;
    if (s.kind == Kind::integer) return b.max + 7 + further;
    const std::string head = found.is_string() ? found.get<std::string>() : "";
    return head + test_support::repeated(
                      "ن", b.max + 7 + further - static_cast<std::int64_t>(head.size() / 2));
}

// A new value within the bound, unlike the found one.
json fresh_value(const core::ValueShape& s) {
    if (s.kind == Kind::integer) return 3;
    return "تعديل";
}

void bind_json(db::Statement& st, int index, const json& v) {
    if (v.is_null()) {
        st.bind(index, db::null);
    } else if (v.is_string()) {
        st.bind(index, v.get<std::string>());
    } else {
        st.bind(index, v.get<std::int64_t>());
    }
}

// Where a kept value is stored: its column of the row `key` finds, or for settings kept one row
// per key, the value of the row its column names.
struct Place {
    std::string column;
    std::string where;
    json key;
};

Place place_of(const core::ValueShape& s, const json& key) {
    if (!s.stored_value.empty())
        return {std::string(s.stored_value), std::string(s.stored_key), std::string(s.column)};
    return {std::string(s.column), std::string(s.stored_key), key};
}

// A kept value as its row holds it.
json stored_value(db::Connection& conn, const core::ValueShape& s, const json& key) {
    const Place p = place_of(s, key);
    auto st = conn.prepare("SELECT " + p.column + " FROM " + std::string(s.stored_in) + " WHERE " +
                           p.where + " = ?1");
    bind_json(st, 1, p.key);
    if (!st.step()) return "(no row)";
    if (st.is_null(0)) return nullptr;
    if (s.kind == Kind::integer) return st.get_int(0);
    return st.get_text(0);
}

void store_value(db::Connection& conn, const core::ValueShape& s, const json& key,
                 const json& value) {
    const Place p = place_of(s, key);
    auto st = conn.prepare("UPDATE " + std::string(s.stored_in) + " SET " + p.column +
                           " = ?1 WHERE " + p.where + " = ?2");
    bind_json(st, 1, value);
    bind_json(st, 2, p.key);
    ASSERT_EQ(st.run(), 1) << s.stored_in << "." << s.column;
}

// Every edit form of a stored row, known from the commands themselves (a command whose name
// reads as an edit and takes a bounded value, or one that holds a value against its row), holds
// its values against the row: each kept value, stored past its bound as an older file holds it,
// is stored when sent back as found with another value edited, and when moved toward its bound;
// moved further away it is refused with the bound's text and nothing is written.
TEST_F(EveryValueBound, AValueStoredBeyondItsBoundIsKeptOrCorrectedThroughItsForm) {
    const std::string owner = h.open_session(owner_id);
    const auto made = [&](std::string_view command, json args) {
        args["sessionToken"] = owner;
        return data(command, std::move(args));
    };
    int categories = 0;
    const auto new_category = [&] {
        const std::string name = "قسم " + std::to_string(++categories);
        return made("create_category", {{"input", {{"name", name}}}})["id"].get<std::int64_t>();
    };
    const std::vector<EditForm> forms = {
        {"update_product",
         [&] {
             const auto cat = new_category();
             const json id = made("create_product", {{"input",
                                                      {{"categoryId", cat},
                                                       {"name", "شاي"},
                                                       {"costPriceCents", 100},
                                                       {"sellingPriceCents", 500},
                                                       {"stock", 10}}}})["id"];
             return FoundForm{{{"input",
                                {{"id", id},
                                 {"categoryId", cat},
                                 {"name", "شاي"},
                                 {"barcode", "622001"},
                                 {"costPriceCents", 100},
                                 {"sellingPriceCents", 500},
                                 {"stock", 10},
                                 {"trackInventory", true},
                                 {"isActive", true},
                                 {"isAvailableOnline", true},
                                 {"onlineDescription", "شاي بالنعناع"},
                                 {"onlineImageUrl", "https://img.example/tea.png"}}}},
                              id};
         },
         {{"input.onlineImageUrl", "https://img.example/new.png"}}},
        {"update_category",
         [&] {
             const json id = new_category();
             return FoundForm{{{"input",
                                {{"id", id},
                                 {"name", "مشروبات"},
                                 {"sortOrder", 2},
                                 {"isActive", true},
                                 {"isAvailableOnline", true}}}},
                              id};
         }},
        {"update_raw_material",
         [&] {
             const json id = made("create_raw_material", {{"input",
                                                           {{"sku", "RM-1"},
                                                            {"name", "لبن"},
                                                            {"category", "DAIRY"},
                                                            {"baseUnit", "ML"}}}})["id"];
             return FoundForm{{{"input",
                                {{"id", id},
                                 {"sku", "RM-1"},
                                 {"name", "لبن"},
                                 {"category", "DAIRY"},
                                 {"baseUnit", "ML"},
                                 {"minimumThresholdMilli", 1000},
                                 {"costPerBaseUnitMilliCents", 50}}}},
                              id};
         }},
        {"update_supplier",
         [&] {
             const json id = made("create_supplier", {{"input", {{"name", "مورد"}}}})["id"];
             return FoundForm{{{"input",
                                {{"id", id},
                                 {"name", "مورد"},
                                 {"contactPerson", "سامي"},
                                 {"phone", "0100 555"},
                                 {"email", "nile@dairy.example"},
                                 {"address", "شارع النيل"},
                                 {"taxNumber", "123-456"},
                                 {"notes", "يورد الصبح"}}}},
                              id};
         }},
        {"customer_save",
         [&] {
             made("customer_save", {{"phone", "01001234567"}, {"name", "منى"}});
             return FoundForm{{{"phone", "01001234567"}, {"name", "منى"}, {"notes", "ملاحظة"}},
                              "01001234567"};
         }},
        {"customer_update",
         [&] {
             const json id =
                 made("customer_save", {{"phone", "01007654321"}, {"name", "هدى"}})["id"];
             return FoundForm{{{"customerId", id}, {"name", "هدى"}, {"notes", "ملاحظة"}}, id};
         }},
        {"update_modifier_option",
         [&] {
             const json group = made(
                 "create_modifier_group",
                 {{"input", {{"name", "الحجم"}, {"isRequired", false}, {"allowMultiple", false}}}});
             const json id = made(
                 "create_modifier_option",
                 {{"input", {{"groupId", group}, {"name", "كبير"}, {"priceDeltaCents", 500}}}});
             return FoundForm{{{"optionId", id}, {"name", "كبير"}, {"priceDeltaCents", 500}}, id};
         }},
        {"update_table",
         [&] {
             const json id = made("create_table", {{"input", {{"tableNumber", "7"}}}})["id"];
             return FoundForm{
                 {{"tableId", id}, {"input", {{"tableNumber", "7"}, {"displayLabel", "الجنينة"}}}},
                 id};
         }},
        {"update_printer",
         [&] {
             const json id = made(
                 "create_printer",
                 {{"input", {{"name", "كاشير"}, {"role", "RECEIPT"}, {"endpoint", "Q"}}}})["id"];
             return FoundForm{{{"input",
                                {{"id", id},
                                 {"name", "كاشير"},
                                 {"role", "RECEIPT"},
                                 {"connectionType", "WINDOWS_SPOOLER"},
                                 {"endpoint", "Q"},
                                 {"paperWidthMm", 80},
                                 {"isEnabled", true},
                                 {"autoPrintOnSale", false},
                                 {"autoPrintOnAccept", false},
                                 {"drawerKick", false}}}},
                              id};
         }},
        {"update_user",
         [&] {
             const json id = made("create_user", {{"input",
                                                   {{"username", "sara"},
                                                    {"fullName", "سارة"},
                                                    {"role", "CASHIER"},
                                                    {"pin", "2468"}}}})["id"];
             return FoundForm{
                 {{"input", {{"userId", id}, {"fullName", "سارة"}, {"role", "CASHIER"}}}}, id};
         }},
        {"hr_upsert_profile",
         [&] {
             const json form{{"input",
                              {{"userId", owner_id},
                               {"jobTitle", "مدير"},
                               {"phone", "0100 111"},
                               {"payType", "MONTHLY"},
                               {"monthlySalaryCents", 500'000},
                               {"hourlyRateCents", 3'000},
                               {"notes", "من الأول"}}}};
             made("hr_upsert_profile", form);
             return FoundForm{form, owner_id};
         }},
        {"update_purchase_invoice",
         [&] {
             const json supplier =
                 made("create_supplier", {{"input", {{"name", "مورد ألبان"}}}})["id"];
             const json material = made("create_raw_material", {{"input",
                                                                 {{"sku", "RM-2"},
                                                                  {"name", "سكر"},
                                                                  {"category", "DAIRY"},
                                                                  {"baseUnit", "G"}}}})["id"];
             const json items = json::array({{{"rawMaterialId", material},
                                              {"quantityMilli", 1000},
                                              {"unitCostMilliCents", 5000}}});
             const json id = made("create_purchase_invoice", {{"input",
                                                               {{"supplierId", supplier},
                                                                {"invoiceDate", "2026-01-15"},
                                                                {"items", items}}}})["id"];
             return FoundForm{{{"input",
                                {{"id", id},
                                 {"supplierInvoiceRef", "INV-1"},
                                 {"invoiceDate", "2026-01-15"},
                                 {"taxCents", 100},
                                 {"notes", "توريد الأسبوع"},
                                 {"items", items}}}},
                              id};
         }},
        {"update_store_settings",
         [&] {
             const json form{{"input",
                              {{"storeName", "كافيه النيل"},
                               {"storePhone", "0100 222"},
                               {"storeAddress", "شارع النيل"},
                               {"receiptHeader", "أهلًا بيك"},
                               {"receiptFooter", "نورتنا"},
                               {"walletOwnerName", "منى"},
                               {"receiptQrUrl", "https://menu.example/"},
                               {"receiptQrLabel", "المنيو"}}}};
             made("update_store_settings", form);
             return FoundForm{form, nullptr};
         }},
        {"promotion_save",
         [&] {
             json form{{"name", "خصم"},
                       {"kind", "AMOUNT"},
                       {"amountCents", 500},
                       {"couponCode", "SAVE"},
                       {"minSubtotalCents", 1000}};
             form["id"] = made("promotion_save", {{"promotion", form}})["id"];
             form["comboPriceCents"] = nullptr;
             return FoundForm{{{"promotion", form}}, form["id"]};
         },
         {},
         {{"promotion.comboPriceCents", "an amount promotion stores no combo price"}}},
    };

    const auto named = [](const auto& list, std::string_view command) {
        return std::find_if(list.begin(), list.end(),
                            [&](const auto& e) { return e.first == command; }) != list.end();
    };
    std::vector<std::string> untested;
    for (const auto& row : h.router.rows()) {
        const auto shapes = reads(row);
        std::vector<Leaf> found;
        for (const auto& s : shapes) leaves(s, {}, found);
        const auto holds =
            std::any_of(found.begin(), found.end(), [](const Leaf& l) { return l.shape->kept; });
        const auto bounded = std::any_of(found.begin(), found.end(), [](const Leaf& l) {
            return l.shape->bound && !exempt(l.shape->bound);
        });
        const bool tested = std::any_of(forms.begin(), forms.end(),
                                        [&](const EditForm& f) { return f.command == row.name; });
        const std::string name(row.name);
        if (holds && !tested) untested.push_back(name + " holds values but has no form below");
        if (!holds && bounded && reads_as_edit(row.name) && !named(kNotHeld, row.name))
            untested.push_back(name + " reads as an edit and holds nothing against its row");
        if (holds && named(kNotHeld, row.name))
            untested.push_back(name + " is named as holding nothing");
        for (const auto& leaf : found) {
            if (leaf.shape->kept && (leaf.shape->stored_in.empty() || leaf.shape->column.empty()))
                untested.push_back(name + " " + leaf.name() + " names no stored column");
        }
    }
    for (const auto& [command, reason] : kNotHeld) {
        const auto rows = h.router.rows();
        if (std::none_of(rows.begin(), rows.end(),
                         [&](const auto& r) { return r.name == command; }))
            untested.push_back(command + " is named as holding nothing but is no command");
    }
    std::string list;
    for (const auto& u : untested) list += "\n  " + u;
    EXPECT_TRUE(untested.empty()) << list;

    for (const auto& form : forms) {
        const auto row = std::find_if(h.router.rows().begin(), h.router.rows().end(),
                                      [&](const auto& r) { return r.name == form.command; });
        ASSERT_NE(row, h.router.rows().end()) << form.command;
        const auto shapes = reads(*row);
        std::vector<Leaf> found;
        for (const auto& s : shapes) leaves(s, {}, found);
        std::vector<const Leaf*> held;
        for (const auto& leaf : found) {
            if (leaf.shape->kept && !named(form.idle, leaf.name())) held.push_back(&leaf);
        }
        ASSERT_FALSE(held.empty()) << form.command << " holds nothing";
        FoundForm f = form.make();
        const auto fresh = [&](const Leaf& l) {
            for (const auto& [key, value] : form.fresh) {
                if (key == l.name()) return value;
            }
            return fresh_value(*l.shape);
        };
        for (const Leaf* leaf : held) {
            const json as_found = at(f.args, leaf->path);
            const json past = past_value(*leaf->shape, as_found);
            const auto next =
                std::find_if(held.begin(), held.end(), [&](const Leaf* l) { return l != leaf; });
            const Leaf* other = next == held.end() ? nullptr : *next;
            const bool number = leaf->shape->kind == Kind::integer;
            struct Case {
                std::string what;
                json value;
                bool stored;
            };
            const std::vector<Case> cases = {
                {"sent back as found, another value edited", past, true},
                {number ? "moved toward its bound" : "corrected within its bound",
                 number ? json(past.get<std::int64_t>() - 1) : fresh(*leaf), true},
                {"moved further away", past_value(*leaf->shape, as_found, 1), false},
            };
            for (const auto& c : cases) {
                const std::string what = form.command + " " + leaf->name() + " " + c.what;
                // The row as an older file holds it: each value as the form found it, this one
                // past its bound.
                for (const Leaf* l : held) {
                    store_value(*h.conn, *l->shape, f.key, at(f.args, l->path));
                }
                store_value(*h.conn, *leaf->shape, f.key, past);
                json args = f.args;
                args["sessionToken"] = owner;
                at(args, leaf->path) = c.value;
                const bool edits_other = c.stored && other && &c == &cases.front();
                if (edits_other) at(args, other->path) = fresh(*other);
                const std::string before = test_support::every_row(*h.conn);
                const auto envelope = envelope_of(form.command, args, what);
                if (!envelope) continue;
                if (c.stored) {
                    EXPECT_EQ((*envelope)["success"], true) << what << ": " << *envelope;
                    EXPECT_EQ(stored_value(*h.conn, *leaf->shape, f.key), c.value) << what;
                    if (edits_other) {
                        EXPECT_EQ(stored_value(*h.conn, *other->shape, f.key), fresh(*other))
                            << what << ": " << other->name();
                    }
                } else {
                    const auto refusal = row->failure(*row, bounds::refusal(*leaf->shape->bound));
                    EXPECT_EQ(envelope->value("error", json::object()).value("message", ""),
                              refusal.message())
                        << what << ": " << *envelope;
                    EXPECT_EQ(test_support::every_row(*h.conn), before) << what;
                }
            }
        }
    }
}

}  // namespace every_value_bound
