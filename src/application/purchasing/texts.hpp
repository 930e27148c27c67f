#pragma once
// The texts the suppliers, purchase invoices and supplier payments raise.
#define TALVIK_TEXT_GROUP purchasing
#define TALVIK_TEXT_FILE "application/purchasing/texts.inc"
#include "core/text_group.inc"
