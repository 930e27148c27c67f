#pragma once
// The texts the import of a recipes file raises.
#define TALVIK_TEXT_GROUP recipe_import
#define TALVIK_TEXT_FILE "application/recipe_import/texts.inc"
#include "core/text_group.inc"
