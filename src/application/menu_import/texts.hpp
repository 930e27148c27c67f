#pragma once
// The texts the import of a menu file raises.
#define TALVIK_TEXT_GROUP menu_import
#define TALVIK_TEXT_FILE "application/menu_import/texts.inc"
#include "core/text_group.inc"
