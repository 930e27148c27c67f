#pragma once
// The texts the products' stock raises.
#define TALVIK_TEXT_GROUP inventory
#define TALVIK_TEXT_FILE "application/inventory/texts.inc"
#include "core/text_group.inc"
