#pragma once
// The texts the catalog of categories, products and modifiers raises.
#define TALVIK_TEXT_GROUP catalog
#define TALVIK_TEXT_FILE "application/catalog/texts.inc"
#include "core/text_group.inc"
