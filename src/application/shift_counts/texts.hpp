#pragma once
// The texts the counts of a shift's materials raise.
#define TALVIK_TEXT_GROUP shift_counts
#define TALVIK_TEXT_FILE "application/shift_counts/texts.inc"
#include "core/text_group.inc"
