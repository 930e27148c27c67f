#pragma once
// The texts the expenses and their categories raise: mostly what the expenses screen shows for
// input it cannot file.
#define TALVIK_TEXT_GROUP expenses
#define TALVIK_TEXT_FILE "application/expenses/texts.inc"
#include "core/text_group.inc"
