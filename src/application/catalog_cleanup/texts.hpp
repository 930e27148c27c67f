#pragma once
// The texts the removal of suppliers and raw materials raises.
#define TALVIK_TEXT_GROUP catalog_cleanup
#define TALVIK_TEXT_FILE "application/catalog_cleanup/texts.inc"
#include "core/text_group.inc"
