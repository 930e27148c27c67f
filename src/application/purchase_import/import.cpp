/*
 * Writes a purchases file into the database as suppliers, raw materials and purchase invoices,
 * inside one transaction, and reports counts, invoices and warnings. run_import checks permission
 * and file, then drives a Run through suppliers, materials, invoices and finish. That order
 * matters: the materials step fills the key map that invoice lines consult first, and listed
 * suppliers must exist with their details before an invoice creates them by bare name. A refusal
 * leaves by exception before the commit. A dry run does the same inserts and then rolls them back,
 * so its figures come from the real path.
 */
#include "application/purchase_import/import.hpp"

#include <array>
#include <cstdlib>
#include <functional>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "application/auth/screens.hpp"
#include "application/auth/session_user.hpp"
#include "application/common/audit.hpp"
#include "application/common/helpers.hpp"
#include "application/common/import_reader.hpp"
#include "application/purchase_import/helpers.hpp"
#include "application/purchase_import/materials.hpp"
#include "application/purchase_import/texts.hpp"
#include "application/purchase_pricing/price_warnings.hpp"
#include "application/purchasing/invoices.hpp"
#include "application/purchasing/records.hpp"
#include "core/app_error.hpp"
#include "core/text.hpp"
#include "core/time_text.hpp"
#include "infrastructure/persistence/sqlite.hpp"

namespace purchase_import {

namespace {

using Kind = core::AppError::Kind;

using import_reader::reject;
using texts = core::texts::purchase_import;

// The view points into the string passed in, so that optional must outlive its use.
std::optional<std::string_view> view(const std::optional<std::string>& s) {
    return s ? std::optional<std::string_view>(*s) : std::nullopt;
}

// Brings units and categories to one form before they are compared or stored: " kg " becomes "KG",
// and a blank text counts as not given.
std::optional<std::string> upper_trimmed(const std::optional<std::string>& s) {
    auto t = trimmed_non_empty(s);
    if (t) *t = text::to_upper(*t);
    return t;
}

// Inactive materials are returned too, with their flag; refusing them is left to line_material.
// The statement is handed to stored_material, so the column order here has to match what that
// function reads.
std::optional<StoredMaterial> material_by_sku(db::Connection& conn, std::string_view sku) {
    auto st =
        conn.cached("SELECT id, base_unit, is_active, name FROM raw_materials WHERE sku = ?1");
    st.bind(1, sku);
    if (!st.step()) return std::nullopt;
    return stored_material(st);
}

// The columns an import may fill in on a stored supplier, in the order they are tried. The
// phone is part of the search key, so its statement writes the key again.
constexpr std::array<std::string_view, 4> kSupplierUpdates{
    "UPDATE suppliers SET phone = ?1, search_token = ?4, updated_at = ?2 WHERE id = ?3 AND "
    "COALESCE(phone, '') <> ?1",
    "UPDATE suppliers SET contact_person = ?1, updated_at = ?2 WHERE id = ?3 AND "
    "COALESCE(contact_person, '') <> ?1",
    "UPDATE suppliers SET address = ?1, updated_at = ?2 WHERE id = ?3 AND COALESCE(address, '') "
    "<> ?1",
    "UPDATE suppliers SET notes = ?1, updated_at = ?2 WHERE id = ?3 AND COALESCE(notes, '') <> ?1",
};

// The state of one import. It keeps references to the connection, file and user, which must
// outlive it. time_ is taken once, so the supplier, material and audit rows written here share one
// timestamp.
class Run {
public:
    Run(db::Connection& conn, const PurchasesImportFile& file, bool dry_run,
        const auth::SessionUser& user, MaterialsByName by_name)
        : conn_(conn),
          file_(file),
          user_(user),
          time_(time_text::now_utc_sql()),
          by_name_(std::move(by_name)) {
        result_.dry_run = dry_run;
        // For two entries with the same key try_emplace keeps the first pack size. An entry
        // without one counts as 1, the same as a material that is not listed.
        for (const auto& m : file_.raw_materials)
            pack_sizes_.try_emplace(normalize_name(m.name), m.pack_size.value_or(1));
        // A code made up for one material must not be one that a later material of the file
        // brings: that one would then be found by it, and its lines booked on the first.
        for (const auto& m : file_.raw_materials) {
            if (auto code = trimmed_non_empty(m.sku)) file_codes_.insert(std::move(*code));
        }
    }

    // Creates or completes the listed suppliers. The search runs on the connection that does the
    // inserts, so a supplier added earlier in this run is already found. An inactive one is still
    // updated here; only an invoice naming it is refused.
    void suppliers() {
        for (const auto& s : file_.suppliers) {
            const auto key = normalize_name(s.name);
            if (const auto stored = find_supplier_by_name(conn_, key)) {
                update_supplier(*stored, s);
            } else {
                insert_supplier(key, &s);
            }
        }
    }

    // Matches each listed material to a stored one or creates it, and records the outcome under
    // the file's name key for the invoice lines. The stored name and code of a matched material
    // stay as they are.
    void materials() {
        for (const auto& m : file_.raw_materials) {
            const auto key = normalize_name(m.name);
            const auto code = trimmed_non_empty(m.sku);
            const auto unit = upper_trimmed(m.unit);
            std::optional<StoredMaterial> stored;
            // The code outranks the name: if the code belongs to one material and the name to
            // another, the one with the code is taken. A code that is not stored falls back to the
            // name.
            if (code) stored = material_by_sku(conn_, *code);
            const bool by_code = stored.has_value();
            if (!stored) stored = by_name_.find(key);
            if (!stored) {
                // The row was just inserted as active, so the flag is true without reading it
                // back.
                file_materials_[key] = {insert_raw_material(key, &m), true};
                continue;
            }
            // Checked before the updates below. Stored quantities are thousandths of the base
            // unit, so another unit would give them a different meaning; a file that gives no unit
            // accepts the stored one.
            if (unit && *unit != stored->base_unit) {
                // Found by its code under another name: the message names both, since the
                // file's name is not what is stored.
                if (by_code && trimmed_spaces(stored->name) != key) {
                    reject(texts::kCodeUnitChanged, *code, stored->name, stored->base_unit, key,
                           *unit);
                }
                reject(texts::kUnitChanged, key, stored->base_unit, *unit);
            }
            int changed = 0;
            // The inequality in the WHERE clause makes an equal value change no row, so importing
            // the same file again neither moves updated_at nor counts the material as updated.
            if (const auto category = upper_trimmed(m.category)) {
                changed += db::run(conn_,
                                   "UPDATE raw_materials SET category = ?1, updated_at = ?2 WHERE "
                                   "id = ?3 AND category <> ?1",
                                   *category, time_, stored->id);
            }
            // Tests presence, not size, so a given 0 does reset the threshold. It is stored in
            // thousandths: 2.5 becomes 2500.
            if (m.minimum_stock) {
                changed +=
                    db::run(conn_,
                            "UPDATE raw_materials SET minimum_threshold_milli = ?1, "
                            "updated_at = ?2 WHERE id = ?3 AND minimum_threshold_milli <> ?1",
                            stored_integer(*m.minimum_stock * 1000), time_, stored->id);
            }
            // Counts materials, not columns: a new category and a new threshold together add one.
            if (changed > 0) ++result_.raw_materials_updated;
            file_materials_[key] = {stored->id, stored->active};
        }
    }

    void invoices() {
        for (const auto& invoice : file_.invoices) one_invoice(invoice);
    }

    // Must be the last call on a Run, and made once: it moves the result out and, in a dry run,
    // ends the transaction. run_import accordingly leaves out its commit for a dry run.
    PurchasesImportResultDto finish() {
        if (result_.dry_run) {
            conn_.exec("ROLLBACK");
            return std::move(result_);
        }
        const nlohmann::json details{{"invoicesCreated", result_.invoices_created},
                                     {"invoicesSkipped", result_.invoices_skipped},
                                     {"rawMaterialsCreated", result_.raw_materials_created},
                                     {"suppliersCreated", result_.suppliers_created}};
        // Written before run_import commits, so the summary entry and the imported rows are kept
        // or lost together.
        audit("PURCHASES_IMPORTED", "purchases", "import", details);
        return std::move(result_);
    }

private:
    void audit(std::string_view action, std::string_view entity, std::string_view entity_id,
               const nlohmann::json& details) {
        const auto text = helpers::compact_json(details);
        helpers::insert_audit(conn_, {user_.user_id, action, entity, entity_id, text, time_});
    }

    // Stores the collapsed key as the name. A null s means the supplier is known only from an
    // invoice, which leaves contact person, phone, address and notes null.
    std::int64_t insert_supplier(const std::string& key, const ImportSupplier* s) {
        const auto given = [&](auto member) {
            return s ? trimmed_non_empty(s->*member) : std::nullopt;
        };
        const auto phone = given(&ImportSupplier::phone);
        db::run(conn_,
                "INSERT INTO suppliers (name, contact_person, phone, email, address, tax_number, "
                "notes, current_balance_cents, is_active, search_token, created_at, updated_at) "
                "VALUES (?1, ?2, ?3, NULL, ?4, NULL, ?5, 0, 1, ?6, ?7, ?7)",
                key, given(&ImportSupplier::contact_person), phone, given(&ImportSupplier::address),
                given(&ImportSupplier::notes), helpers::search_token(key, view(phone)), time_);
        // Read straight after the insert, since a later insert on this connection, such as an
        // audit row, would replace the value.
        const std::int64_t id = conn_.last_insert_rowid();
        audit("CREATE", "SUPPLIER", std::to_string(id), {{"name", key}, {"source", "import"}});
        ++result_.suppliers_created;
        return id;
    }

    void update_supplier(const StoredSupplier& stored, const ImportSupplier& s) {
        // The order must follow kSupplierUpdates, because one index picks both the value and its
        // statement.
        const std::array<std::optional<std::string>, 4> values{
            trimmed_non_empty(s.phone), trimmed_non_empty(s.contact_person),
            trimmed_non_empty(s.address), trimmed_non_empty(s.notes)};
        int changed = 0;
        for (std::size_t i = 0; i < values.size(); ++i) {
            if (!values[i]) continue;
            // Only the phone statement has a fourth parameter. The search key is built from the
            // stored name, which may differ in letter case from the file's, so that it keeps
            // matching the row.
            if (i == 0) {
                changed += db::run(conn_, kSupplierUpdates[i], *values[i], time_, stored.id,
                                   helpers::search_token(stored.name, *values[i]));
            } else {
                changed += db::run(conn_, kSupplierUpdates[i], *values[i], time_, stored.id);
            }
        }
        // One supplier counts once, however many of its columns changed.
        if (changed > 0) ++result_.suppliers_updated;
    }

    // Creates a material from a list entry, or from a bare name when m is null; the defaults are
    // then unit PCS, category FINISHED_GOODS, minimum 0 and a generated code. The id returned
    // belongs to an active material.
    std::int64_t insert_raw_material(const std::string& key, const ImportRawMaterial* m) {
        std::optional<std::string> code = m ? trimmed_non_empty(m->sku) : std::nullopt;
        // Passing file_codes_ keeps the generated code clear of codes that later entries bring but
        // that are not in the table yet.
        if (!code) code = next_raw_material_sku(conn_, file_codes_);
        const auto category = m ? upper_trimmed(m->category) : std::nullopt;
        const auto unit = m ? upper_trimmed(m->unit) : std::nullopt;
        const std::int64_t minimum =
            m && m->minimum_stock ? stored_integer(*m->minimum_stock * 1000) : 0;
        std::int64_t id = 0;
        const std::string base_unit = unit.value_or("PCS");
        try {
            id = insert_material_row(conn_, *code, key, category.value_or("FINISHED_GOODS"),
                                     base_unit, minimum, time_);
            // Enters the new material in the name index, so that a later line or entry with this
            // name finds it instead of creating a second one.
            by_name_.add({id, base_unit, true, key});
        } catch (const core::AppError& e) {
            // A uniqueness failure is reported as a code already taken, with the code named. Other
            // database errors go on unchanged.
            if (e.is(Kind::Database) && e.message().find("UNIQUE") != std::string_view::npos) {
                reject(texts::kCodeTaken, *code);
            }
            throw;
        }
        audit("CREATE", "RAW_MATERIAL", std::to_string(id),
              {{"name", key}, {"sku", *code}, {"source", "import"}});
        ++result_.raw_materials_created;
        return id;
    }

    // The pack size of a line: its own, else that of the file's material of its key, else 1.
    double pack_size(const ImportInvoiceItem& line, const std::string& key) const {
        // A line's own size wins: with 6 on the line and 12 in the materials list, 6 is used. The
        // key must already be normalized, as the map was filled with normalized names.
        if (line.pack_size) return *line.pack_size;
        const auto it = pack_sizes_.find(key);
        return it == pack_sizes_.end() ? 1 : it->second;
    }

    // A line's material: the one the materials list matched or created for its key, so that a
    // material found by its code under another stored name is found again; else the stored
    // name; else a new material.
    std::int64_t line_material(const std::string& key, const std::string& label) {
        std::optional<std::pair<std::int64_t, bool>> found;
        if (const auto it = file_materials_.find(key); it != file_materials_.end()) {
            found = it->second;
        } else if (const auto stored = by_name_.find(key)) {
            found = {{stored->id, stored->active}};
        }
        if (!found) return insert_raw_material(key, nullptr);
        // The active flag is checked here and not in materials(), so a file may list an inactive
        // material as long as no line buys it.
        if (!found->second) reject(texts::kMaterialInactive, key, label);
        return found->first;
    }

    // Imports one invoice: settles the supplier, skips the invoice if it is already stored, builds
    // the dto line by line, has it inserted and compares the outcome with the paper. New suppliers
    // and materials are created on the way, within the same transaction.
    void one_invoice(const ImportInvoice& invoice) {
        const auto supplier_key = normalize_name(invoice.supplier);
        const auto reference = trimmed_non_empty(invoice.ref);
        const std::string date(helpers::trim_white_space(invoice.date));
        // Names the invoice in messages: by its reference when it has one, else by its date.
        const auto label = reference ? fmt::format("«{}»", *reference) : "بتاريخ " + date;

        std::int64_t supplier_id = 0;
        if (const auto stored = find_supplier_by_name(conn_, supplier_key)) {
            if (!stored->active) {
                reject(texts::kSupplierInactive, supplier_key, label);
            }
            supplier_id = stored->id;
        } else {
            supplier_id = insert_supplier(supplier_key, nullptr);
        }

        ImportedInvoiceDto row;
        row.supplier = supplier_key;
        row.reference = reference;
        row.date = date;
        row.items = static_cast<std::uint32_t>(invoice.items.size());
        // The supplier and its reference together identify an invoice, so a repeated import skips
        // it. The stored figures are reported, and the file's lines are not compared with them.
        // Without a reference there is nothing to match by, and the invoice is treated as new each
        // time.
        if (reference) {
            auto st = conn_.cached(
                "SELECT id, invoice_number, subtotal_cents, discount_cents, total_cost_cents FROM "
                "purchase_invoices WHERE supplier_id = ?1 AND supplier_invoice_ref = ?2");
            st.bind_all(supplier_id, *reference);
            if (st.step()) {
                row.invoice_id = st.get_int(0);
                row.invoice_number = st.get_text(1);
                row.subtotal_cents = st.get_int(2);
                row.discount_cents = st.get_int(3);
                row.total_cents = st.get_int(4);
                row.skipped = true;
                result_.invoices.push_back(std::move(row));
                ++result_.invoices_skipped;
                return;
            }
        }

        purchasing::CreatePurchaseInvoiceDto dto;
        dto.supplier_id = supplier_id;
        dto.supplier_invoice_ref = reference;
        dto.invoice_date = date;
        dto.due_date = trimmed_non_empty(invoice.due_date);
        dto.notes = trimmed_non_empty(invoice.notes);
        if (invoice.discount_percent.value_or(0) > 0)
            dto.discount_percent = invoice.discount_percent;
        // Rounding matters here: 0.29 * 100 is slightly below 29 as a double, and a plain cast
        // would give 28. A result of 0 leaves the member unset, as if the amount had not been
        // given.
        if (const auto d = stored_integer(invoice.discount_amount_egp.value_or(0) * 100); d > 0) {
            dto.discount_amount_cents = d;
        }
        if (const auto t = stored_integer(invoice.tax_egp.value_or(0) * 100); t > 0) {
            dto.tax_cents = t;
        }
        // Two lines of other names can still land on one material (a file material found
        // by its code under a stored name, and a line naming that stored name).
        std::unordered_map<std::int64_t, std::string> line_names;
        for (const auto& line : invoice.items) {
            const auto key = normalize_name(line.raw_material);
            const double pack = pack_size(line, key);
            purchasing::CreatePurchaseInvoiceItemDto item;
            item.raw_material_id = line_material(key, label);
            // try_emplace inserts nothing when the material id is already present, and then
            // returns the earlier entry, whose name goes into the message beside this line's.
            if (const auto [earlier, fresh] = line_names.try_emplace(item.raw_material_id, key);
                !fresh) {
                reject(texts::kLinesOneMaterial, label, earlier->second, key);
            }
            // Packs to thousandths of a base unit: 2.5 packs of 12 give 30000. With a pack of 1, a
            // quantity of 0.0004 rounds to 0 and is refused, while 0.0006 rounds to 1 and passes.
            item.quantity_milli = stored_integer(line.quantity * pack * 1000);
            // Stock is kept in thousandths of the base unit: less than one of them would be
            // stored as nothing at all.
            if (item.quantity_milli < 1) {
                reject(texts::kLineQuantityTooSmall, label, key, line.quantity, pack);
            }
            // The price is for a pack, so it is divided by the pack size and then scaled to
            // thousandths of a cent: 30 pounds for a pack of 12 is 2.5 each, stored as 250000.
            // Rounding comes last, which keeps fractions of a cent.
            item.unit_cost_milli_cents = stored_integer(line.unit_price_egp / pack * 100000);
            if (line.discount_percent.value_or(0) > 0)
                item.discount_percent = line.discount_percent;
            item.notes = trimmed_non_empty(line.notes);
            dto.items.push_back(std::move(item));
        }

        std::int64_t id = 0;
        try {
            id = purchasing::insert_purchase_invoice(conn_, dto, user_);
        } catch (const core::AppError& e) {
            // Database errors and finished import refusals pass through as they are. Other
            // refusals are wrapped with the label, so the user learns which invoice of the file
            // caused them.
            if (e.is(Kind::Database) || e.is(Kind::ImportRejected)) throw;
            reject(texts::kInvoiceRefused, label, e.fmt());
        }
        {
            // Reads the totals back from the stored row, so the report and the comparison below
            // use the figures the insert arrived at and do not repeat its arithmetic.
            auto st = conn_.cached(
                "SELECT invoice_number, subtotal_cents, discount_cents, total_cost_cents FROM "
                "purchase_invoices WHERE id = ?1");
            st.bind(1, id);
            if (!st.step()) throw core::AppError::PurchaseInvoiceNotFound(id);
            row.invoice_id = id;
            row.invoice_number = st.get_text(0);
            row.subtotal_cents = st.get_int(1);
            row.discount_cents = st.get_int(2);
            row.total_cents = st.get_int(3);
        }
        for (const auto& w : purchase_pricing::price_warnings(conn_, id)) {
            result_.warnings.push_back(
                fmt::format("الفاتورة {} ({}): {}", label, supplier_key, w.message));
        }
        if (invoice.stated_total_egp) {
            // Positive when the paper states more than was computed. A gap of exactly one pound is
            // tolerated: 1500.00 on paper against 1499.00 gives 100 and no warning, against
            // 1498.99 it gives 101 and warns. A stated total of 0 is compared as well.
            const std::int64_t difference =
                stored_integer(*invoice.stated_total_egp * 100) - row.total_cents;
            if (difference >= 101 || difference <= -101) {
                result_.warnings.push_back(fmt::format(
                    "الفاتورة {} ({}): الإجمالي المحسوب {:.2f} ج.م والمكتوب على الورقة {:.2f} ج.م "
                    "(فرق {:.2f}). راجع الأسعار والكميات قبل الاستلام.",
                    label, supplier_key, static_cast<double>(row.total_cents) / 100,
                    *invoice.stated_total_egp, static_cast<double>(difference) / 100));
            }
        }
        result_.invoices.push_back(std::move(row));
        ++result_.invoices_created;
    }

    db::Connection& conn_;
    const PurchasesImportFile& file_;
    const auth::SessionUser& user_;
    std::string time_;
    PurchasesImportResultDto result_;
    // Name key of a material of the file's list → the material it was matched to or created
    // as, with its active flag.
    std::unordered_map<std::string, std::pair<std::int64_t, bool>> file_materials_;
    std::set<std::string, std::less<>> file_codes_;  // the codes the file's materials give
    MaterialsByName by_name_;
    std::unordered_map<std::string, double> pack_sizes_;  // name key → the file's pack size
};

}  // namespace

// The key must be normalized first, as the query does not collapse white space. NOCASE in SQLite
// folds only ASCII letters, so "ACME" finds "Acme" but other scripts must match exactly. Inactive
// suppliers are returned with their flag for the caller to judge.
std::optional<StoredSupplier> find_supplier_by_name(db::Connection& conn, std::string_view key) {
    auto st =
        conn.cached("SELECT id, is_active, name FROM suppliers WHERE name = ?1 COLLATE NOCASE");
    st.bind(1, key);
    if (!st.step()) return std::nullopt;
    return StoredSupplier{st.get_int(0), st.get_int(1) != 0, st.get_text(2)};
}

// The new material starts active with no stock and no cost. The code is not checked beforehand: a
// clash surfaces as a database error, which insert_raw_material turns into a refusal.
std::int64_t insert_material_row(db::Connection& conn, std::string_view sku, std::string_view name,
                                 std::string_view category, std::string_view unit,
                                 std::int64_t minimum_milli, std::string_view time) {
    db::run(conn,
            "INSERT INTO raw_materials (sku, name, category, base_unit, current_stock_milli, "
            "minimum_threshold_milli, cost_per_base_unit_milli_cents, is_active, search_token, "
            "created_at, updated_at) VALUES (?1, ?2, ?3, ?4, 0, ?5, 0, 1, ?6, ?7, ?7)",
            sku, name, category, unit, minimum_milli, helpers::search_token(name, sku), time);
    return conn.last_insert_rowid();
}

namespace {

// Permission and file checks come before the transaction, so a refusal there writes nothing. The
// materials callback runs after the transaction has begun, so the name index is built or brought
// up to date in the same transaction that uses it.
PurchasesImportResultDto run_import(db::Connection& conn, const PurchasesImportFile& file,
                                    bool dry_run, const auth::SessionUser& user,
                                    const std::function<MaterialsByName()>& materials) {
    permissions::require_screen(user, "PURCHASES");
    validate_purchases_file(file);
    db::Transaction tx(conn);
    Run run(conn, file, dry_run, user, materials());
    run.suppliers();
    run.materials();
    run.invoices();
    auto result = run.finish();
    if (!dry_run) tx.commit();
    return result;
}

}  // namespace

// Builds the name index from the database inside the transaction; the overload below takes one
// read in advance.
PurchasesImportResultDto import_purchases(db::Connection& conn, const PurchasesImportFile& file,
                                          bool dry_run, const auth::SessionUser& user) {
    return run_import(conn, file, dry_run, user, [&] { return MaterialsByName(conn); });
}

// Parses before reading materials, so a file that fails its checks costs no database work. The
// index may be out of date by the time of the import, which is why the import calls catch_up on
// it.
PreparedPurchases prepare_purchases(std::string_view text, const db::WithDb& with_db) {
    auto file = parse_purchases_file(text);
    return {std::move(file), MaterialsByName::read_ahead(with_db)};
}

// Uses up the prepared name index: it is moved into the run, so another import, even the real one
// after a dry run, needs a fresh prepare_purchases.
PurchasesImportResultDto import_purchases(db::Connection& conn, PreparedPurchases& prepared,
                                          bool dry_run, const auth::SessionUser& user) {
    return run_import(conn, prepared.file, dry_run, user, [&] {
        prepared.materials.catch_up(conn);
        return std::move(prepared.materials);
    });
}

}  // namespace purchase_import
