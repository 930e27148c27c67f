#pragma once
// The texts the correction of stock losses raises.
#define TALVIK_TEXT_GROUP stock_corrections
#define TALVIK_TEXT_FILE "application/stock_corrections/texts.inc"
#include "core/text_group.inc"
