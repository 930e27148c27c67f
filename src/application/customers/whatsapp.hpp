#pragma once
// The five WhatsApp message templates that the owner edits in the store settings: the
// built-in texts that stand in for blank ones, the effective templates and the length limit.

#include "application/store_settings/records.hpp"
#include "infrastructure/persistence/sqlite.hpp"

namespace whatsapp {

using store_settings::WaTemplatesDto;

// The built-in texts.
WaTemplatesDto default_templates();

// The effective templates: the stored "wa_templates" record, each blank template replaced by
// its built-in text. A stored text that cannot be read counts as five blank templates. Throws
// core::AppError::Database when the query fails. The caller holds the database lock.
WaTemplatesDto load_templates(db::Connection& conn);

// Refuses a template of more than 600 characters, counted as sent (before any trimming).
// Throws core::AppError::Validation.
void validate_templates(const WaTemplatesDto& templates);

}  // namespace whatsapp
