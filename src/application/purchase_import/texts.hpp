#pragma once
// The texts the import of a purchases file raises.
#define TALVIK_TEXT_GROUP purchase_import
#define TALVIK_TEXT_FILE "application/purchase_import/texts.inc"
#include "core/text_group.inc"
