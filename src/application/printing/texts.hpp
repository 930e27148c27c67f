#pragma once
// The texts the printers and their print jobs raise.
#define TALVIK_TEXT_GROUP printing
#define TALVIK_TEXT_FILE "application/printing/texts.inc"
#include "core/text_group.inc"
