#pragma once
// The texts the store's settings and its business type raise.
#define TALVIK_TEXT_GROUP store_settings
#define TALVIK_TEXT_FILE "application/store_settings/texts.inc"
#include "core/text_group.inc"
