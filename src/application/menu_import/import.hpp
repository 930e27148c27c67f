#pragma once
// Applying a checked menu file to the catalog in one transaction: categories and products
// found by name or created, sizes as a required single-choice group, and on request every
// category and product the file does not name archived. Audited; all or nothing.

#include <cstdint>
#include <tuple>

#include "application/menu_import/file.hpp"
#include "core/fields.hpp"

namespace auth {
struct SessionUser;
}  // namespace auth

namespace db {
class Connection;
}  // namespace db

namespace menu_import {

using core::to_json;

struct MenuImportResultDto {
    std::uint32_t categories_created = 0;
    std::uint32_t categories_updated = 0;
    std::uint32_t categories_archived = 0;
    std::uint32_t products_created = 0;
    std::uint32_t products_updated = 0;
    std::uint32_t products_archived = 0;

    static constexpr auto fields =
        std::tuple{field("categoriesCreated", &MenuImportResultDto::categories_created),
                   field("categoriesUpdated", &MenuImportResultDto::categories_updated),
                   field("categoriesArchived", &MenuImportResultDto::categories_archived),
                   field("productsCreated", &MenuImportResultDto::products_created),
                   field("productsUpdated", &MenuImportResultDto::products_updated),
                   field("productsArchived", &MenuImportResultDto::products_archived)};
};

// Screen "CATALOG", the file's checks again, then one BEGIN IMMEDIATE transaction. Throws
// core::AppError::AccessDenied, ImportRejected, Database.
MenuImportResultDto import_menu(db::Connection& conn, const MenuImportFile& file,
                                bool replace_existing, const auth::SessionUser& user);

}  // namespace menu_import
